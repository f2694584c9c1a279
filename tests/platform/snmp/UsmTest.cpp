// The user-based security model on encoded messages: every protocol pair secured and opened
// again, the refusals of RFC 3414 3.2, the local errors of requests that cannot be sent at the
// level asked, and the time window.
#include <gtest/gtest.h>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/DesPrivacyProtocol.h"
#include "platform/snmp/security/Hex.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/security/UsmSecurityParameters.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

using namespace security;
namespace {

using security::test::fromHex;
using security::test::toHex;
using Clock = std::chrono::steady_clock;

smi::OctetString text(std::string_view s) {
    return *smi::OctetString::fromString(s);
}

std::vector<std::uint8_t> header(int flags) {
    smi::BerWriter out;
    out.writeSigned(smi::ber::INTEGER, 3);
    const auto mark = out.begin(smi::ber::SEQUENCE);
    out.writeSigned(smi::ber::INTEGER, 4711);
    out.writeSigned(smi::ber::INTEGER, 65507);
    const std::uint8_t flagOctet = static_cast<std::uint8_t>(flags);
    out.writePrimitive(smi::ber::OCTET_STRING, std::span(&flagOctet, 1));
    out.writeSigned(smi::ber::INTEGER, 3);
    out.end(mark);
    return out.take();
}

std::vector<std::uint8_t> scopedPdu() {
    smi::BerWriter out;
    const auto mark = out.begin(smi::ber::SEQUENCE);
    out.writePrimitive(smi::ber::OCTET_STRING, fromHex("80001f8880aabbccdd"));
    out.writePrimitive(smi::ber::OCTET_STRING, std::vector<std::uint8_t>{});
    out.writeBytes(
        fromHex("a01c02010102010002010030113011060d2b06010201010500000000000005"
                "00"));
    out.end(mark);
    return out.take();
}

// Where the USM's parts lie in a whole message.
struct Parts {
    std::size_t securityOffset;
    std::size_t securityLength;
    std::span<const std::uint8_t> data;
};

Parts split(std::span<const std::uint8_t> whole) {
    smi::BerReader outer(whole);
    const auto h = outer.readHeader();
    const std::size_t base = outer.position();
    smi::BerReader in(outer.readBytes(h.length));
    in.readPrimitive(smi::ber::INTEGER);
    in.readConstructed(smi::ber::SEQUENCE);
    const auto sh = in.readHeader();
    Parts parts{base + in.position(), sh.length, {}};
    in.readBytes(sh.length);
    parts.data = whole.subspan(base + in.position());
    return parts;
}

struct Pair {
    const smi::OID* auth;
    const smi::OID* priv;
};

class UsmTest : public ::testing::Test {
  protected:
    UsmTest() { protocols.addDefaultProtocols(); }

    std::shared_ptr<const UsmUser> user(std::string_view name, const smi::OID* auth,
                                        const smi::OID* priv,
                                        std::string_view authPass = "authpass1",
                                        std::string_view privPass = "privpass1") {
        return std::make_shared<const UsmUser>(
            text(name), auth ? std::optional(*auth) : std::nullopt, text(authPass),
            priv ? std::optional(*priv) : std::nullopt, text(privPass));
    }

    std::vector<std::uint8_t> request(int level, const std::shared_ptr<const UsmUser>& u,
                                      const smi::OctetString& engine) {
        const auto h = header(level == 3 ? 7 : level == 2 ? 5 : 4);
        const auto pdu = scopedPdu();
        return usm.generateRequestMessage({h, engine, u->getSecurityName(), level, pdu, u});
    }

    USM::Result open(std::span<const std::uint8_t> whole, int level,
                     std::shared_ptr<const UsmUser> expected) {
        const Parts parts = split(whole);
        return usm.processIncomingMessage({whole,
                                           parts.securityOffset,
                                           parts.securityLength,
                                           level,
                                           parts.data,
                                           std::move(expected),
                                           {}});
    }

    // A message as an authoritative engine would make it, with the given parameters and
    // message data, authenticated with `u`'s key for `engine` when it has one.
    std::vector<std::uint8_t> craft(int level, const std::shared_ptr<const UsmUser>& u,
                                    UsmSecurityParameters p, std::span<const std::uint8_t> data) {
        const auto entry = usm.getUserTable().getLocalizedUser(p.authoritativeEngineID, u);
        if (level >= 2) {
            p.authenticationParameters.assign(
                entry->authenticationProtocol->getAuthenticationCodeLength(), 0);
        }
        const auto security = p.encode();
        const auto h = header(level == 3 ? 3 : level == 2 ? 1 : 0);
        smi::BerWriter out;
        const auto mark = out.begin(smi::ber::SEQUENCE);
        out.writeBytes(h);
        out.writePrimitive(smi::ber::OCTET_STRING, security.bytes);
        out.writeBytes(data);
        out.end(mark);
        auto whole = out.take();
        if (level >= 2) {
            const Parts parts = split(whole);
            entry->authenticationProtocol->authenticate(
                entry->authenticationKey, whole,
                parts.securityOffset + security.authenticationOffset);
        }
        return whole;
    }

    SecurityProtocols protocols;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    USM usm{protocols, smi::OctetString(fromHex("8000808904c0a800010a0b0c0d")), 0,
            [this] { return now; }};
    const smi::OctetString engine{fromHex("80001f8880aabbccdd")};
};

TEST_F(UsmTest, EveryProtocolPairRoundTrips) {
    const std::vector<Pair> pairs = {
        {&HmacAuthenticationProtocol::MD5_ID, nullptr},
        {&HmacAuthenticationProtocol::MD5_ID, &DesPrivacyProtocol::ID},
        {&HmacAuthenticationProtocol::SHA_ID, nullptr},
        {&HmacAuthenticationProtocol::SHA_ID, &AesPrivacyProtocol::AES128_ID},
        {&HmacAuthenticationProtocol::SHA_ID, &AesPrivacyProtocol::AES256_ID},
        {&HmacAuthenticationProtocol::MD5_ID, &AesPrivacyProtocol::AES192_ALTERNATE_ID},
        {&HmacAuthenticationProtocol::SHA224_ID, &AesPrivacyProtocol::AES256_ALTERNATE_ID},
        {&HmacAuthenticationProtocol::SHA256_ID, &AesPrivacyProtocol::AES256_ID},
        {&HmacAuthenticationProtocol::SHA384_ID, &DesPrivacyProtocol::ID},
        {&HmacAuthenticationProtocol::SHA512_ID, &AesPrivacyProtocol::AES192_ID},
    };
    ASSERT_TRUE(usm.getTimeTable().checkTime(engine, 5, 1000));
    now += std::chrono::seconds(7);
    for (const auto& pair : pairs) {
        const auto u = user("user", pair.auth, pair.priv);
        const int level = pair.priv ? 3 : 2;
        SCOPED_TRACE(pair.auth->toString() + " " + (pair.priv ? pair.priv->toString() : "-"));
        const auto whole = request(level, u, engine);

        const Parts parts = split(whole);
        const auto p = UsmSecurityParameters::decode(
                           std::span(whole).subspan(parts.securityOffset, parts.securityLength))
                           .parameters;
        EXPECT_EQ(toHex(p.authoritativeEngineID.value()), toHex(engine.value()));
        EXPECT_EQ(p.authoritativeEngineBoots, 5);
        EXPECT_EQ(p.authoritativeEngineTime, 1007);
        EXPECT_EQ(p.userName.asChars(), "user");
        EXPECT_EQ(p.privacyParameters.size(), pair.priv ? 8u : 0u);
        // The plaintext never travels under privacy.
        const auto pdu = scopedPdu();
        EXPECT_EQ(std::search(whole.begin(), whole.end(), pdu.begin(), pdu.end()) == whole.end(),
                  pair.priv != nullptr);

        const auto result = open(whole, level, u);
        ASSERT_EQ(result.status, UsmStatus::OK) << toString(result.status);
        EXPECT_EQ(toHex(result.scopedPdu), toHex(pdu));
        EXPECT_EQ(result.securityName.asChars(), "user");
        ASSERT_TRUE(result.user);
        EXPECT_TRUE(result.user->user->sameAs(*u));
        // Without the request's credentials the table's rows for the name are tried.
        EXPECT_EQ(open(whole, level, nullptr).status, UsmStatus::OK);
    }
}

TEST_F(UsmTest, UnauthenticatedMessagesNeedNoUserAndOnlyHintTheTime) {
    const smi::OctetString other(fromHex("80001f8880010203"));
    const auto nobody = user("nobody", nullptr, nullptr);
    UsmSecurityParameters p;
    p.authoritativeEngineID = other;
    p.authoritativeEngineBoots = 9;
    p.authoritativeEngineTime = 99;
    const auto pdu = scopedPdu();
    const auto whole = craft(1, nobody, p, pdu);
    const auto result = open(whole, 1, nullptr);
    ASSERT_EQ(result.status, UsmStatus::OK);
    EXPECT_EQ(toHex(result.scopedPdu), toHex(pdu));
    EXPECT_FALSE(result.user);
    ASSERT_TRUE(usm.getTimeTable().getEngineTime(other));
    EXPECT_EQ(usm.getTimeTable().getEngineTime(other)->engineBoots, 9);

    // The discovery request itself: empty engine ID and user name.
    const auto h = header(4);
    const auto discovery =
        usm.generateRequestMessage({h, smi::OctetString(), smi::OctetString(), 1, pdu, nullptr});
    const Parts parts = split(discovery);
    const auto dp = UsmSecurityParameters::decode(
                        std::span(discovery).subspan(parts.securityOffset, parts.securityLength))
                        .parameters;
    EXPECT_EQ(dp.authoritativeEngineID.size(), 0u);
    EXPECT_EQ(dp.authoritativeEngineBoots, 0);
    EXPECT_EQ(dp.userName.size(), 0u);
    EXPECT_TRUE(dp.authenticationParameters.empty());
}

TEST_F(UsmTest, RefusesWhatDoesNotAuthenticate) {
    const auto shaAes =
        user("user", &HmacAuthenticationProtocol::SHA_ID, &AesPrivacyProtocol::AES128_ID);
    ASSERT_TRUE(usm.getTimeTable().checkTime(engine, 5, 1000));
    const auto whole = request(3, shaAes, engine);

    auto changed = whole;
    changed.back() ^= 0x40;
    EXPECT_EQ(open(changed, 3, shaAes).status, UsmStatus::WRONG_DIGEST);
    const auto otherPass = user("user", &HmacAuthenticationProtocol::SHA_ID,
                                &AesPrivacyProtocol::AES128_ID, "authpass2");
    EXPECT_EQ(open(whole, 3, otherPass).status, UsmStatus::WRONG_DIGEST);
    const auto otherName =
        user("someone", &HmacAuthenticationProtocol::SHA_ID, &AesPrivacyProtocol::AES128_ID);
    EXPECT_EQ(open(whole, 3, otherName).status, UsmStatus::UNKNOWN_USER_NAME);
    const auto authOnly = user("user", &HmacAuthenticationProtocol::SHA_ID, nullptr);
    EXPECT_EQ(open(whole, 3, authOnly).status, UsmStatus::UNSUPPORTED_SEC_LEVEL);
    // From an engine other than the one asked, nothing is looked at (nor localized).
    const Parts parts0 = split(whole);
    const auto rows = usm.getUserTable().getUserEntries().size();
    EXPECT_EQ(usm.processIncomingMessage({whole, parts0.securityOffset, parts0.securityLength, 3,
                                          parts0.data, shaAes,
                                          smi::OctetString(fromHex("80001f8880000000"))})
                  .status,
              UsmStatus::UNKNOWN_ENGINE_ID);
    EXPECT_EQ(usm.getUserTable().getUserEntries().size(), rows);

    USM fresh(protocols, usm.getLocalEngineID(), 0);
    const Parts parts = split(whole);
    EXPECT_EQ(
        fresh
            .processIncomingMessage(
                {whole, parts.securityOffset, parts.securityLength, 3, parts.data, nullptr, {}})
            .status,
        UsmStatus::UNKNOWN_USER_NAME);
}

TEST_F(UsmTest, RefusesWhatCannotBeDecrypted) {
    const auto u = user("user", &HmacAuthenticationProtocol::SHA_ID, &DesPrivacyProtocol::ID);
    ASSERT_TRUE(usm.getTimeTable().checkTime(engine, 5, 1000));
    UsmSecurityParameters p;
    p.authoritativeEngineID = engine;
    p.authoritativeEngineBoots = 5;
    p.authoritativeEngineTime = 1000;
    p.userName = text("user");

    smi::BerWriter data;
    data.writePrimitive(smi::ber::OCTET_STRING, std::vector<std::uint8_t>(16, 0x11));
    p.privacyParameters = fromHex("01020304050607");  // one octet short
    EXPECT_EQ(open(craft(3, u, p, data.bytes()), 3, u).status, UsmStatus::DECRYPTION_ERROR);

    // Decrypts, but not to a ScopedPDU: the wrong key or a damaged message.
    const auto entry = usm.getUserTable().getLocalizedUser(engine, u);
    const auto notScoped =
        entry->privacyProtocol->encrypt(fromHex("0400"), entry->privacyKey, 5, 1000);
    p.privacyParameters = notScoped.privacyParameters;
    smi::BerWriter bad;
    bad.writePrimitive(smi::ber::OCTET_STRING, notScoped.ciphertext);
    EXPECT_EQ(open(craft(3, u, p, bad.bytes()), 3, u).status, UsmStatus::DECRYPTION_ERROR);

    // A whole ScopedPDU is handed on without the cipher's padding.
    const auto good = entry->privacyProtocol->encrypt(scopedPdu(), entry->privacyKey, 5, 1000);
    p.privacyParameters = good.privacyParameters;
    smi::BerWriter fine;
    fine.writePrimitive(smi::ber::OCTET_STRING, good.ciphertext);
    const auto result = open(craft(3, u, p, fine.bytes()), 3, u);
    ASSERT_EQ(result.status, UsmStatus::OK);
    EXPECT_EQ(toHex(result.scopedPdu), toHex(scopedPdu()));
}

TEST_F(UsmTest, AuthenticatedTimesMoveTheWindow) {
    const auto u = user("user", &HmacAuthenticationProtocol::MD5_ID, nullptr);
    ASSERT_TRUE(usm.getTimeTable().checkTime(engine, 5, 1000));
    const auto old = request(2, u, engine);
    EXPECT_EQ(open(old, 2, u).status, UsmStatus::OK);
    // The engine rebooted: what was sent before now lies outside the window.
    UsmSecurityParameters p;
    p.authoritativeEngineID = engine;
    p.authoritativeEngineBoots = 6;
    p.authoritativeEngineTime = 3;
    p.userName = text("user");
    EXPECT_EQ(open(craft(2, u, p, scopedPdu()), 2, u).status, UsmStatus::OK);
    EXPECT_EQ(open(old, 2, u).status, UsmStatus::NOT_IN_TIME_WINDOW);
    EXPECT_EQ(usm.getTimeTable().getEngineTime(engine)->engineBoots, 6);
    // A refused message has not moved the window.
    p.authoritativeEngineBoots = 7;
    auto forged = craft(2, u, p, scopedPdu());
    forged.back() ^= 1;
    EXPECT_EQ(open(forged, 2, u).status, UsmStatus::WRONG_DIGEST);
    EXPECT_EQ(usm.getTimeTable().getEngineTime(engine)->engineBoots, 6);
}

TEST_F(UsmTest, RequestsThatCannotBeSentAtTheirLevelAreLocalErrors) {
    const auto none = user("plain", nullptr, nullptr);
    const auto authOnly = user("auth", &HmacAuthenticationProtocol::SHA_ID, nullptr);
    const auto full =
        user("full", &HmacAuthenticationProtocol::SHA_ID, &AesPrivacyProtocol::AES128_ID);
    usm.addUser(authOnly);
    const auto h = header(0);
    const auto pdu = scopedPdu();
    struct Case {
        const char* what;
        int level;
        smi::OctetString name;
        std::shared_ptr<const UsmUser> user;
        smi::OctetString engineID;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"level 0", 0, text("full"), full, engine, "Unsupported security level: 0"},
        {"level 4", 4, text("full"), full, engine, "Unsupported security level: 4"},
        {"no engine ID", 2, text("full"), full, smi::OctetString(),
         "The authoritative engine ID is not known, so no authNoPriv message can be made"},
        {"unknown user", 2, text("ghost"), nullptr, engine, "Unknown USM user: ghost"},
        {"no authentication", 2, text("plain"), none, engine,
         "Security level authNoPriv needs authentication, and USM user plain has none"},
        {"no privacy", 3, text("auth"), nullptr, engine,
         "Security level authPriv needs privacy, and USM user auth has none"},
        {"other name", 2, text("auth"), full, engine,
         "USM user full does not match security name auth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            usm.generateRequestMessage({h, c.engineID, c.name, c.level, pdu, c.user});
            ADD_FAILURE() << "sent";
        } catch (const lang::IllegalArgumentException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The template of the name serves when the request brings no credentials.
    EXPECT_NO_THROW(usm.generateRequestMessage({h, engine, text("auth"), 2, pdu, nullptr}));
}

TEST_F(UsmTest, MalformedSecurityParametersAreIoErrors) {
    const auto u = user("user", &HmacAuthenticationProtocol::MD5_ID, nullptr);
    ASSERT_TRUE(usm.getTimeTable().checkTime(engine, 5, 1000));
    const auto whole = request(2, u, engine);
    const Parts parts = split(whole);
    const auto process = [&](std::size_t offset, std::size_t length, int level,
                             std::span<const std::uint8_t> data) {
        return usm.processIncomingMessage({whole, offset, length, level, data, u, {}});
    };
    EXPECT_THROW(process(parts.securityOffset, parts.securityLength - 1, 2, parts.data),
                 lang::IOException);
    EXPECT_THROW(process(parts.securityOffset + 1, parts.securityLength, 2, parts.data),
                 lang::IOException);
    EXPECT_THROW(process(whole.size(), 10, 2, parts.data), lang::IOException);
    EXPECT_THROW(process(parts.securityOffset, parts.securityLength, 0, parts.data),
                 lang::IOException);
    EXPECT_THROW(process(parts.securityOffset, parts.securityLength, 2, parts.data.first(5)),
                 lang::IOException);
    // An authPriv claim for plaintext data.
    const auto authPriv = user("user", &HmacAuthenticationProtocol::MD5_ID,
                               &AesPrivacyProtocol::AES128_ID, "authpass1");
    EXPECT_THROW(
        usm.processIncomingMessage(
            {whole, parts.securityOffset, parts.securityLength, 3, parts.data, authPriv, {}}),
        lang::IOException);

    UsmSecurityParameters p;
    p.authoritativeEngineID = smi::OctetString(std::vector<std::uint8_t>(33, 1));
    const auto tooLong = p.encode();
    EXPECT_THROW(UsmSecurityParameters::decode(tooLong.bytes), lang::IOException);
    p.authoritativeEngineID = engine;
    p.authoritativeEngineBoots = -1;
    EXPECT_THROW(UsmSecurityParameters::decode(p.encode().bytes), lang::IOException);
}

TEST(UsmTimeTableTest, FollowsRfc3414TimelinessRules) {
    auto now = Clock::time_point() + std::chrono::hours(5);
    UsmTimeTable table([&] { return now; });
    const smi::OctetString engine(fromHex("80000001"));
    EXPECT_FALSE(table.getEngineTime(engine));

    EXPECT_TRUE(table.checkTime(engine, 5, 1000));
    now += std::chrono::seconds(10);
    EXPECT_EQ(table.getEngineTime(engine)->engineTime, 1010);
    EXPECT_TRUE(table.checkTime(engine, 5, 860));    // 150 s behind: still inside
    EXPECT_FALSE(table.checkTime(engine, 5, 859));   // more: outside
    EXPECT_FALSE(table.checkTime(engine, 4, 5000));  // older boots
    EXPECT_EQ(table.getEngineTime(engine)->engineTime, 1010);

    // Unauthenticated values never override authenticated ones.
    table.updateUnauthenticated(engine, 100, 100);
    EXPECT_EQ(table.getEngineTime(engine)->engineBoots, 5);

    EXPECT_TRUE(table.checkTime(engine, 6, 3));
    EXPECT_EQ(table.getEngineTime(engine)->engineBoots, 6);
    EXPECT_EQ(table.getEngineTime(engine)->engineTime, 3);
    EXPECT_FALSE(table.checkTime(engine, UsmTimeTable::MAX_ENGINE_BOOTS, 0));

    // A discovery hint is replaced by the first authenticated message, whatever it says.
    const smi::OctetString other(fromHex("80000002"));
    table.updateUnauthenticated(other, 2000000000, 5);
    EXPECT_EQ(table.getEngineTime(other)->engineBoots, 2000000000);
    EXPECT_TRUE(table.checkTime(other, 3, 40));
    EXPECT_EQ(table.getEngineTime(other)->engineBoots, 3);
    table.removeEngine(other);
    EXPECT_FALSE(table.getEngineTime(other));
}

}  // namespace
}  // namespace platform::snmp
