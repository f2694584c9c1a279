// The session provider: targets from device configurations, the one session with the REPORT
// responder ahead of it, REPORT listeners per device (against a scripted agent on port 161 in a
// private network namespace), and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/UserTarget.h"
#include "platform/snmp/security/UsmUser.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"
#include "tavrel/snmp/SnmpTestSupport.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::snmp::provider {
namespace {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::common::ConfigParam;
using api::common::SnmpVersion;
using support::snmp::TestAgent;
using test::config;
using test::text;

const smi::OID WRONG_DIGESTS{1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};
const SnmpProvider::InetAddress DEVICE{127, 0, 0, 10};

TEST(SnmpProviderTest, DefaultsArePinned) {
    EXPECT_EQ(SnmpProvider::DEFAULT_TIMEOUT, 2000);
    EXPECT_EQ(SnmpProvider::DEFAULT_RETRIES, 1);
    EXPECT_EQ(SnmpProviderImpl::DEFAULT_SNMP_PORT, 161);
    EXPECT_EQ(&SnmpProviderImpl::get(), &SnmpProviderImpl::get());
}

TEST(SnmpProviderTest, CommunityTargetsFromTheConfiguration) {
    SnmpProviderImpl provider;
    engine::Snmp& snmp = provider.getSnmp();
    const struct {
        const char* name;
        SnmpVersion::Ptr version;
        std::shared_ptr<const lang::Map> config;
        int wireVersion;
        const char* community;
    } cases[] = {
        {"v1 without community", SnmpVersion::SNMP_V1(), config({}), 0, "public"},
        {"v2c with community", SnmpVersion::SNMP_V2C(),
         config({{ConfigParam::SNMP_COMMUNITY(), text("private")}}), 1, "private"},
        {"single-PDU v2c is v2c", SnmpVersion::SNMP_V2C_SINGLE_PDU(),
         config({{ConfigParam::SNMP_COMMUNITY(), text("private")}}), 1, "private"},
        {"absent community value", SnmpVersion::SNMP_V2C(),
         config({{ConfigParam::SNMP_COMMUNITY(), nullptr}}), 1, "public"},
        // The port never follows the configuration; no setting names one.
        {"unrelated settings", SnmpVersion::SNMP_V1(),
         config({{ConfigParam::IP_ADDRESS(), text("10.0.0.5")},
                 {ConfigParam::SNMP_SECURITY_NAME(), text("someone")},
                 {ConfigParam::SNMP_COMMUNITY(), text("p\xc3\xa4ss")}}),
         0, "p\xc3\xa4ss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target =
            provider.createTarget(snmp, {10, 0, 0, 5}, c.version, 1234, 3, *c.config);
        const auto* community = dynamic_cast<const engine::CommunityTarget*>(target.get());
        ASSERT_NE(community, nullptr);
        EXPECT_EQ(community->getVersion(), c.wireVersion);
        EXPECT_EQ(community->getCommunity().asChars(), c.community);
        EXPECT_EQ(community->getSecurityModel(), engine::SecurityModel::SECURITY_MODEL_SNMPv1);
        EXPECT_EQ(community->getSecurityLevel(), engine::SecurityLevel::NOAUTH_NOPRIV);
        EXPECT_EQ(community->getAddress(), engine::UdpAddress({10, 0, 0, 5}, 161));
        EXPECT_EQ(community->getTimeout(), 1234);
        EXPECT_EQ(community->getRetries(), 3);
    }
    EXPECT_THROW(
        provider.createTarget(snmp, {10, 0, 0, 5}, SnmpVersion::SNMP_V2C(), 1, 0,
                              *config({{ConfigParam::SNMP_COMMUNITY(), test::integer(1)}})),
        lang::ClassCastException);
    EXPECT_THROW(provider.createTarget(snmp, {10, 0, 0, 5}, nullptr, 1, 0, *config({})),
                 lang::NullPointerException);
}

TEST(SnmpProviderTest, OneSessionWithTheReportResponderAheadOfIt) {
    SnmpProviderImpl provider;
    engine::Snmp& snmp = provider.getSnmp();
    EXPECT_EQ(&provider.getSnmp(), &snmp);
    const auto responders = snmp.getMessageDispatcher().getCommandResponders();
    ASSERT_EQ(responders.size(), 2u);
    EXPECT_NE(responders[0], snmp.getCommandResponder());
    EXPECT_EQ(responders[1], snmp.getCommandResponder());
    ASSERT_TRUE(provider.getListenAddress());
    EXPECT_NE(provider.getListenAddress()->getPort(), 0);
}

TEST(SnmpProviderTest, ShutdownClosesTheTransportForGood) {
    SnmpProviderImpl provider;
    engine::Snmp& snmp = provider.getSnmp();
    provider.shutdown();
    provider.shutdown();  // closing again changes nothing
    engine::PDU pdu(engine::PDU::GET);
    pdu.addOID(smi::OID{1, 3, 6, 1, 2, 1, 1, 5, 0});
    const auto target =
        provider.createTarget(snmp, DEVICE, SnmpVersion::SNMP_V2C(), 100, 0, *config({}));
    EXPECT_THROW(snmp.send(pdu, *target), lang::IOException);
    EXPECT_EQ(&provider.getSnmp(), &snmp);
}

// The USM user table of the provider's session and the users in it, by engine ID.
class UserTableTest : public ::testing::Test {
  protected:
    engine::security::UsmUserTable& table() { return SnmpProviderImpl::getUSM()->getUserTable(); }
    std::size_t rows(std::string_view engineID) {
        std::size_t count = 0;
        for (const auto& entry : table().getUserEntries())
            if (entry->engineID.asChars() == engineID) ++count;
        return count;
    }
    std::shared_ptr<const engine::UserTarget> userTarget(
        std::initializer_list<test::ConfigEntry> entries) {
        auto target = provider.createTarget(provider.getSnmp(), DEVICE, SnmpVersion::SNMP_V3(), 700,
                                            2, *config(entries));
        return std::dynamic_pointer_cast<const engine::UserTarget>(
            std::shared_ptr<engine::Target>(std::move(target)));
    }

    SnmpProviderImpl provider;  // the latest made: its USM is the registered one
};

lang::Ref oid(const smi::OID& id) {
    return std::make_shared<const smi::OID>(id);
}

// usmHMACSHAAuthProtocol and usmAesCfb128Protocol.
const smi::OID SHA{1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
const smi::OID AES{1, 3, 6, 1, 6, 3, 10, 1, 2, 4};

TEST_F(UserTableTest, UserTargetsAndTheUsersTheyAdd) {
    ASSERT_EQ(SnmpProviderImpl::getUSM()->getLocalEngineID().size(), 13u);  // RFC 3411 form, IPv4
    const auto anonymous = userTarget({});
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->getVersion(), engine::SnmpConstants::VERSION_3);
    EXPECT_EQ(anonymous->getSecurityModel(), engine::SecurityModel::SECURITY_MODEL_USM);
    EXPECT_EQ(anonymous->getSecurityLevel(), engine::SecurityLevel::NOAUTH_NOPRIV);
    EXPECT_EQ(anonymous->getSecurityName().size(), 0u);
    EXPECT_EQ(anonymous->getAuthoritativeEngineID().size(), 0u);
    EXPECT_EQ(anonymous->getAddress(), engine::UdpAddress({127, 0, 0, 10}, 161));
    EXPECT_EQ(anonymous->getTimeout(), 700);
    EXPECT_EQ(anonymous->getRetries(), 2);
    EXPECT_EQ(
        userTarget({{ConfigParam::SNMP_SECURITY_LEVEL(), test::integer(3)}})->getSecurityLevel(),
        3);
    EXPECT_EQ(userTarget({{ConfigParam::SNMP_SECURITY_NAME(), nullptr}})->getSecurityName().size(),
              0u);
    EXPECT_TRUE(table().getUserEntries().empty());

    const struct {
        const char* name;
        std::vector<test::ConfigEntry> config;
        bool auth;
        bool priv;
    } cases[] = {
        {"no authentication pass phrase drops privacy too",
         {{ConfigParam::SNMP_AUTH_ALGORITHM(), oid(SHA)},
          {ConfigParam::SNMP_PRIV_ALGORITHM(), oid(AES)},
          {ConfigParam::SNMP_PRIV_PASSWORD(), text("privpassword")}},
         false,
         false},
        {"a pass phrase without protocol",
         {{ConfigParam::SNMP_AUTH_PASSWORD(), text("authpassword")}},
         false,
         false},
        {"privacy protocol without pass phrase",
         {{ConfigParam::SNMP_AUTH_ALGORITHM(), oid(SHA)},
          {ConfigParam::SNMP_AUTH_PASSWORD(), text("authpassword")},
          {ConfigParam::SNMP_PRIV_ALGORITHM(), oid(AES)}},
         true,
         false},
        {"everything",
         {{ConfigParam::SNMP_AUTH_ALGORITHM(), oid(SHA)},
          {ConfigParam::SNMP_AUTH_PASSWORD(), text("authpassword")},
          {ConfigParam::SNMP_PRIV_ALGORITHM(), oid(AES)},
          {ConfigParam::SNMP_PRIV_PASSWORD(), text("privpassword")},
          {ConfigParam::SNMP_SECURITY_LEVEL(), test::integer(3)}},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Map::Builder builder;
        builder.put(ConfigParam::SNMP_SECURITY_NAME(),
                    ConfigParam::SNMP_SECURITY_NAME()->getValidValue(text("alice")));
        for (const auto& [param, value] : c.config) builder.put(param, param->getValidValue(value));
        auto target = provider.createTarget(provider.getSnmp(), DEVICE, SnmpVersion::SNMP_V3(), 700,
                                            2, *builder.build());
        const auto* user = dynamic_cast<const engine::UserTarget*>(target.get());
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->getSecurityName().asChars(), "alice");
        // The template of the name now holds exactly this configuration, and so does the
        // request's own copy.
        const auto entry = table().getUser(*smi::OctetString::fromString("alice"));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(user->getUser());
        for (const auto* added : {entry->user.get(), user->getUser().get()}) {
            EXPECT_EQ(added->getAuthenticationProtocol().has_value(), c.auth);
            EXPECT_EQ(added->getPrivacyProtocol().has_value(), c.priv);
            if (c.auth) {
                EXPECT_EQ(added->getAuthenticationPassphrase().asChars(), "authpassword");
            }
            if (c.priv) {
                EXPECT_EQ(added->getPrivacyPassphrase().asChars(), "privpassword");
            }
        }
        EXPECT_EQ(table().getUserEntries().size(), 1u);
    }

    // What the USM refuses, and settings of the wrong type, reach the caller; no user is added.
    EXPECT_THROW(userTarget({{ConfigParam::SNMP_SECURITY_NAME(), text("bob")},
                             {ConfigParam::SNMP_AUTH_ALGORITHM(), oid(SHA)},
                             {ConfigParam::SNMP_AUTH_PASSWORD(), text("short")}}),
                 lang::IllegalArgumentException);
    EXPECT_THROW(userTarget({{ConfigParam::SNMP_SECURITY_NAME(), text(std::string(33, 'u'))}}),
                 lang::IllegalArgumentException);
    EXPECT_THROW(userTarget({{ConfigParam::SNMP_SECURITY_NAME(), text("bob")},
                             {ConfigParam::SNMP_AUTH_ALGORITHM(), oid(smi::OID{1, 3, 6, 1, 9})},
                             {ConfigParam::SNMP_AUTH_PASSWORD(), text("authpassword")}}),
                 lang::IllegalArgumentException);
    EXPECT_FALSE(table().getUser(*smi::OctetString::fromString("bob")));
    EXPECT_THROW(userTarget({{ConfigParam::SNMP_SECURITY_LEVEL(), test::millis(3)}}),
                 lang::ClassCastException);
    EXPECT_THROW(userTarget({{ConfigParam::SNMP_SECURITY_NAME(), text("bob")},
                             {ConfigParam::SNMP_AUTH_ALGORITHM(), text("1.3.6.1.6.3.10.1.1.3")},
                             {ConfigParam::SNMP_AUTH_PASSWORD(), text("authpassword")}}),
                 lang::ClassCastException);
}

TEST_F(UserTableTest, AWrongDigestReportDropsOnlyTheUsersLocalizedForItsEngine) {
    // The responder ahead of the session, fed REPORTs as the dispatcher hands them on.
    const auto responder = provider.getSnmp().getMessageDispatcher().getCommandResponders().at(0);
    const auto alice = std::make_shared<const engine::security::UsmUser>(
        *smi::OctetString::fromString("alice"), SHA, *smi::OctetString::fromString("authpassword"));
    const auto bob = std::make_shared<const engine::security::UsmUser>(
        *smi::OctetString::fromString("bob"), SHA, *smi::OctetString::fromString("bobpassword"));
    const auto fill = [&] {
        for (const auto& user : {alice, bob}) {
            table().addUser(user);
            table().getLocalizedUser(*smi::OctetString::fromString("engine-A"), user);
        }
        table().getLocalizedUser(*smi::OctetString::fromString("engine-B"), alice);
    };
    const auto report = [&](int type, std::string_view contextEngineID, const smi::OID& counter,
                            engine::UdpAddress from, bool scoped = true) {
        std::shared_ptr<engine::PDU> pdu;
        if (scoped) {
            auto s = std::make_shared<engine::ScopedPDU>(type);
            s->setContextEngineID(*smi::OctetString::fromString(contextEngineID));
            pdu = s;
        } else {
            pdu = std::make_shared<engine::PDU>(type);
        }
        pdu->add(smi::VariableBinding(counter, smi::Counter32::of(4)));
        engine::CommandResponderEvent event(nullptr, from, pdu, 3, 3,
                                            *smi::OctetString::fromString("alice"), 1, 0);
        responder->processPdu(event);
        EXPECT_FALSE(event.isProcessed());
    };
    const smi::OID UNKNOWN_USER_NAMES{1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0};
    const engine::UdpAddress device = engine::UdpAddress(DEVICE, 161);

    const struct {
        const char* name;
        int type;
        const char* contextEngineID;
        const smi::OID& counter;
        engine::UdpAddress from;
        bool scoped;
        std::size_t engineARowsAfter;
    } cases[] = {
        {"wrong digest of engine A", engine::PDU::REPORT, "engine-A", WRONG_DIGESTS, device, true,
         0},
        {"also from another port", engine::PDU::REPORT, "engine-A", WRONG_DIGESTS,
         engine::UdpAddress(DEVICE, 1161), true, 0},
        {"an engine without users", engine::PDU::REPORT, "engine-C", WRONG_DIGESTS, device, true,
         2},
        {"no engine ID at all", engine::PDU::REPORT, "", WRONG_DIGESTS, device, true, 2},
        {"another counter", engine::PDU::REPORT, "engine-A", UNKNOWN_USER_NAMES, device, true, 2},
        {"not a REPORT", engine::PDU::RESPONSE, "engine-A", WRONG_DIGESTS, device, true, 2},
        {"not a scoped PDU", engine::PDU::REPORT, "engine-A", WRONG_DIGESTS, device, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        ASSERT_EQ(rows("engine-A"), 2u);
        report(c.type, c.contextEngineID, c.counter, c.from, c.scoped);
        EXPECT_EQ(rows("engine-A"), c.engineARowsAfter);
        EXPECT_EQ(rows("engine-B"), 1u);
        EXPECT_EQ(rows(""), 2u);  // the templates always stay
    }
}

// Keeps what it was given.
class RecordingListener final : public listener::ReportListener {
  public:
    void onReportPDU(const engine::UdpAddress& address, const engine::PDU& pdu) override {
        std::lock_guard lock(mutex_);
        seen_.emplace_back(address, pdu);
    }
    std::vector<std::pair<engine::UdpAddress, engine::PDU>> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<engine::UdpAddress, engine::PDU>> seen_;
};

class ThrowingListener final : public listener::ReportListener {
  public:
    void onReportPDU(const engine::UdpAddress&, const engine::PDU&) override {
        throw lang::IllegalStateException("listener broke");
    }
};

// A scripted agent on 127.0.0.10:161 that answers every request with a REPORT whose counter
// grows, and a provider whose session asks it.
class ReportListenerTest : public test::PeerTest {
  protected:
    void SetUp() override {
        test::PeerTest::SetUp();
        if (IsSkipped()) return;
        agent = std::make_unique<TestAgent>(test::device(10));
        agent->setHandler([this](const TestAgent::Request& request, const TestAgent&) {
            engine::PDU report(engine::PDU::REPORT);
            report.setRequestID(request.pdu.getRequestID());
            report.add(smi::VariableBinding(WRONG_DIGESTS, smi::Counter32::of(++counter)));
            return std::optional<engine::PDU>(report);
        });
    }

    engine::ResponseEvent ask() {
        engine::Snmp& snmp = provider.getSnmp();
        engine::PDU pdu(engine::PDU::GET);
        pdu.addOID(smi::OID{1, 3, 6, 1, 2, 1, 1, 5, 0});
        return snmp.send(pdu, *provider.createTarget(snmp, DEVICE, SnmpVersion::SNMP_V2C(), 2000, 0,
                                                     *config({})));
    }

    SnmpProviderImpl provider;
    std::unique_ptr<TestAgent> agent;
    std::atomic<std::uint32_t> counter{0};
};

TEST_F(ReportListenerTest, EveryListenerOfTheDeviceSeesItsReportsUntilCancelled) {
    auto first = std::make_shared<RecordingListener>();
    auto second = std::make_shared<RecordingListener>();
    auto other = std::make_shared<RecordingListener>();
    auto firstRegistration = provider.registerListener(DEVICE, first);
    auto secondRegistration = provider.registerListener(DEVICE, second);
    auto again = provider.registerListener(DEVICE, second);  // held once
    auto otherRegistration = provider.registerListener({127, 0, 0, 11}, other);
    EXPECT_EQ(provider.getListenerCount(DEVICE), 2u);

    const engine::ResponseEvent answer = ask();
    ASSERT_TRUE(answer.getResponse());
    EXPECT_EQ(answer.getResponse()->getType(), engine::PDU::REPORT);
    // Delivered before the request returned.
    ASSERT_EQ(first->seen().size(), 1u);
    ASSERT_EQ(second->seen().size(), 1u);
    EXPECT_EQ(first->seen()[0].first, test::device(10));
    EXPECT_EQ(first->seen()[0].second.get(0).toString(), WRONG_DIGESTS.toString() + " = 1");
    EXPECT_TRUE(other->seen().empty());

    firstRegistration->cancel();
    firstRegistration->cancel();  // harmless
    ask();
    EXPECT_EQ(first->seen().size(), 1u);
    EXPECT_EQ(second->seen().size(), 2u);
    EXPECT_EQ(provider.getListenerCount(DEVICE), 1u);

    secondRegistration->cancel();
    again->cancel();
    otherRegistration->cancel();
    EXPECT_EQ(provider.getListenerCount(DEVICE), 0u);
    EXPECT_EQ(provider.getListenerCount({127, 0, 0, 11}), 0u);
    // Without listeners the REPORT still reaches the session unchanged.
    const engine::ResponseEvent unheard = ask();
    ASSERT_TRUE(unheard.getResponse());
    EXPECT_EQ(unheard.getResponse()->get(0).toString(), WRONG_DIGESTS.toString() + " = 3");
    EXPECT_EQ(second->seen().size(), 2u);
}

TEST_F(ReportListenerTest, AReportFromAnotherPortReachesNoListener) {
    const engine::UdpAddress from = agent->answerFrom(engine::UdpAddress({127, 0, 0, 10}, 0));
    auto listener = std::make_shared<RecordingListener>();
    auto registration = provider.registerListener(DEVICE, listener);
    const engine::ResponseEvent answer = ask();
    ASSERT_TRUE(answer.getResponse());
    EXPECT_EQ(answer.getPeerAddress(), from);
    EXPECT_TRUE(listener->seen().empty());
    registration->cancel();
}

TEST_F(ReportListenerTest, AFailingListenerIsLoggedAndTheSessionStillGetsTheReport) {
    platform::logging::LogCapture capture(SnmpProviderImpl::LOGGER_NAME);
    auto registration = provider.registerListener(DEVICE, std::make_shared<ThrowingListener>());
    const engine::ResponseEvent answer = ask();
    ASSERT_TRUE(answer.getResponse());
    EXPECT_EQ(answer.getResponse()->getType(), engine::PDU::REPORT);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, platform::logging::Level::SEVERE);
    EXPECT_EQ(entries[0].message, "Exception during PDU processing");
    EXPECT_EQ(entries[0].failure, "java.lang.IllegalStateException: listener broke");
    registration->cancel();
}

}  // namespace
}  // namespace tavrel::snmp::provider
