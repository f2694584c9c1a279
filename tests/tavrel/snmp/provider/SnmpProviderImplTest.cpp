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
#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/SnmpConstants.h"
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
