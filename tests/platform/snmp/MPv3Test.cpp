// The SNMPv3 message processing model on its own: the messages it sends (discovery probe,
// secured request, context engine ID), the answers it takes and drops, and what REPORTs teach.
#include <gtest/gtest.h>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/V3Fixture.h"
#include "platform/snmp/security/Hex.h"
#include "platform/snmp/security/UsmSecurityParameters.h"
#include "platform/snmp/security/UsmStats.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Counter32.h"

namespace platform::snmp {
namespace {

using namespace test;
using security::UsmSecurityParameters;
using security::UsmStats;
using security::test::fromHex;
using security::test::toHex;

// A v3 message taken apart.
struct Message {
    std::int32_t messageID;
    std::int32_t maxSize;
    std::uint8_t flags;
    std::int32_t securityModel;
    UsmSecurityParameters security;
    std::uint8_t dataTag;
    std::shared_ptr<ScopedPDU> plaintext;  // when not encrypted
};

Message parse(std::span<const std::uint8_t> bytes) {
    smi::BerReader in(bytes);
    smi::BerReader seq = in.readConstructed(smi::ber::SEQUENCE);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(seq.readInt32(smi::ber::INTEGER), 3);
    Message m{};
    smi::BerReader global = seq.readConstructed(smi::ber::SEQUENCE);
    m.messageID = global.readInt32(smi::ber::INTEGER);
    m.maxSize = global.readInt32(smi::ber::INTEGER);
    m.flags = global.readPrimitive(smi::ber::OCTET_STRING)[0];
    m.securityModel = global.readInt32(smi::ber::INTEGER);
    m.security =
        UsmSecurityParameters::decode(seq.readPrimitive(smi::ber::OCTET_STRING)).parameters;
    m.dataTag = seq.peekTag();
    if (m.dataTag == smi::ber::SEQUENCE) m.plaintext = ScopedPDU::decodeScoped(seq);
    return m;
}

// An unauthenticated answer as an authoritative engine sends it.
std::vector<std::uint8_t> answer(std::int32_t messageID, const smi::OctetString& engineID,
                                 const PDU& pdu, std::uint8_t flags = 0) {
    UsmSecurityParameters p;
    p.authoritativeEngineID = engineID;
    p.authoritativeEngineBoots = 3;
    p.authoritativeEngineTime = 100;
    smi::BerWriter out;
    const auto mark = out.begin(smi::ber::SEQUENCE);
    out.writeSigned(smi::ber::INTEGER, 3);
    const auto global = out.begin(smi::ber::SEQUENCE);
    out.writeSigned(smi::ber::INTEGER, messageID);
    out.writeSigned(smi::ber::INTEGER, 1500);
    out.writePrimitive(smi::ber::OCTET_STRING, std::span(&flags, 1));
    out.writeSigned(smi::ber::INTEGER, 3);
    out.end(global);
    out.writePrimitive(smi::ber::OCTET_STRING, p.encode().bytes);
    ScopedPDU scoped;
    static_cast<PDU&>(scoped) = pdu;
    scoped.setContextEngineID(engineID);
    scoped.encodeBER(out);
    out.end(mark);
    return out.take();
}

PDU report(const smi::OID& counter, std::int32_t requestID) {
    PDU pdu(PDU::REPORT);
    pdu.setRequestID(requestID);
    pdu.add(smi::VariableBinding(counter, std::make_shared<smi::Counter32>(7)));
    return pdu;
}

class MPv3Test : public ::testing::Test {
  protected:
    MPv3Test() {
        registeredUsm();
        get.setRequestID(4242);
        get.addOID(smi::OID::parse("1.3.6.1.2.1.1.5.0"));
    }
    const V3User user{"user", "SHA", "authpass1", "AES", "privpass1"};
    const UdpAddress address{{127, 0, 0, 1}, 161};
    const smi::OctetString engineID{fromHex("80001f8880aabbccdd")};
    MPv3 model;
    ScopedPDU get{PDU::GET};
};

TEST_F(MPv3Test, UnknownEngineIDMeansADiscoveryProbeFirst) {
    const auto out = model.prepareOutgoingMessage(userTarget(address, user), get);
    const Message m = parse(out.bytes);
    EXPECT_EQ(m.messageID, out.matchKey);
    EXPECT_GT(m.messageID, 0);
    EXPECT_EQ(m.maxSize, 65507);
    EXPECT_EQ(m.flags, 0x04);  // reportable, noAuthNoPriv
    EXPECT_EQ(m.securityModel, 3);
    EXPECT_EQ(m.security.authoritativeEngineID.size(), 0u);
    EXPECT_EQ(m.security.userName.size(), 0u);
    EXPECT_TRUE(m.security.authenticationParameters.empty());
    ASSERT_TRUE(m.plaintext);
    EXPECT_EQ(m.plaintext->size(), 0u);
    EXPECT_EQ(m.plaintext->getRequestID(), 4242);
    EXPECT_EQ(m.plaintext->getType(), PDU::GET);
}

TEST_F(MPv3Test, KnownEngineIDSecuresTheRequestItself) {
    UserTarget target = userTarget(address, user);
    target.setAuthoritativeEngineID(engineID);
    const Message m = parse(model.prepareOutgoingMessage(target, get).bytes);
    EXPECT_EQ(m.flags, 0x07);
    EXPECT_EQ(toHex(m.security.authoritativeEngineID.value()), toHex(engineID.value()));
    EXPECT_EQ(m.security.userName.asChars(), "user");
    EXPECT_EQ(m.security.authenticationParameters.size(), 12u);
    EXPECT_EQ(m.security.privacyParameters.size(), 8u);
    EXPECT_EQ(m.dataTag, smi::ber::OCTET_STRING);

    // In clear at noAuthNoPriv: an empty context engine ID becomes the peer's, a given one stays.
    const V3User plain{"plain", nullptr, nullptr, nullptr, nullptr};
    UserTarget open = userTarget(address, plain);
    open.setAuthoritativeEngineID(engineID);
    const Message defaulted = parse(model.prepareOutgoingMessage(open, get).bytes);
    EXPECT_EQ(defaulted.flags, 0x04);
    ASSERT_TRUE(defaulted.plaintext);
    EXPECT_EQ(toHex(defaulted.plaintext->getContextEngineID().value()), toHex(engineID.value()));
    EXPECT_EQ(defaulted.plaintext->size(), 1u);
    ScopedPDU withContext = get;
    withContext.setContextEngineID(*smi::OctetString::fromString("ctxid"));
    withContext.setContextName(*smi::OctetString::fromString("ctxname"));
    const Message given = parse(model.prepareOutgoingMessage(open, withContext).bytes);
    EXPECT_EQ(given.plaintext->getContextEngineID().asChars(), "ctxid");
    EXPECT_EQ(given.plaintext->getContextName().asChars(), "ctxname");
}

TEST_F(MPv3Test, DiscoveryReportTeachesTheEngineIDOfItsTarget) {
    const UserTarget target = userTarget(address, user);
    const auto out = model.prepareOutgoingMessage(target, get);
    const PDU reportPdu = report(UsmStats::UNKNOWN_ENGINE_IDS, 4242);

    // From another address the REPORT is taken but teaches nothing.
    const auto elsewhere = model.prepareDataElements(answer(out.matchKey, engineID, reportPdu),
                                                     UdpAddress({127, 0, 0, 9}, 161));
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(model.getEngineID(address));
    EXPECT_FALSE(model.resendAfterReport(reportPdu, target, 0));

    const auto incoming =
        model.prepareDataElements(answer(out.matchKey, engineID, reportPdu), address);
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->matchKey, out.matchKey);
    EXPECT_EQ(incoming->pdu->getType(), PDU::REPORT);
    EXPECT_EQ(incoming->securityLevel, 1);
    ASSERT_TRUE(model.getEngineID(address));
    EXPECT_EQ(toHex(model.getEngineID(address)->value()), toHex(engineID.value()));
    EXPECT_TRUE(model.resendAfterReport(reportPdu, target, 0));
    // The unauthenticated boots and time only fill in the next request.
    EXPECT_EQ(registeredUsm()->getTimeTable().getEngineTime(engineID)->engineBoots, 3);

    // The next message goes to the learned engine, secured.
    const Message next = parse(model.prepareOutgoingMessage(target, get).bytes);
    EXPECT_EQ(next.flags, 0x07);
    EXPECT_EQ(next.security.authoritativeEngineBoots, 3);
    EXPECT_EQ(toHex(next.security.authoritativeEngineID.value()), toHex(engineID.value()));

    // A target with its own engine ID is not resent on unknownEngineIDs; other REPORTs end
    // the request, notInTimeWindows is resent.
    UserTarget pinned = target;
    pinned.setAuthoritativeEngineID(engineID);
    EXPECT_FALSE(model.resendAfterReport(reportPdu, pinned, 0));
    EXPECT_TRUE(model.resendAfterReport(report(UsmStats::NOT_IN_TIME_WINDOWS, 1), target, 0));
    EXPECT_FALSE(model.resendAfterReport(report(UsmStats::WRONG_DIGESTS, 1), target, 0));
    model.removeEngineID(address);
    EXPECT_FALSE(model.getEngineID(address));
}

TEST_F(MPv3Test, TakesOnlyAnswersToOutstandingRequests) {
    const auto out = model.prepareOutgoingMessage(userTarget(address, user), get);
    PDU response(PDU::RESPONSE);
    response.setRequestID(4242);
    // A RESPONSE cannot answer a discovery probe.
    EXPECT_FALSE(model.prepareDataElements(answer(out.matchKey, engineID, response), address));
    // Nothing answers a message ID never sent or already released.
    const PDU reportPdu = report(UsmStats::UNKNOWN_ENGINE_IDS, 4242);
    EXPECT_FALSE(model.prepareDataElements(answer(out.matchKey + 1, engineID, reportPdu), address));
    model.releaseStateReference(out.matchKey);
    EXPECT_FALSE(model.prepareDataElements(answer(out.matchKey, engineID, reportPdu), address));

    // An unauthenticated RESPONSE to a secured request is dropped: it could come from anyone.
    UserTarget target = userTarget(address, user);
    target.setAuthoritativeEngineID(engineID);
    const auto secured = model.prepareOutgoingMessage(target, get);
    EXPECT_FALSE(model.prepareDataElements(answer(secured.matchKey, engineID, response), address));
}

TEST_F(MPv3Test, MalformedMessagesAreIoErrors) {
    const auto out = model.prepareOutgoingMessage(userTarget(address, user), get);
    const PDU reportPdu = report(UsmStats::UNKNOWN_ENGINE_IDS, 4242);
    auto trailing = answer(out.matchKey, engineID, reportPdu);
    trailing.push_back(0);
    EXPECT_THROW(model.prepareDataElements(trailing, address), lang::IOException);
    EXPECT_THROW(
        model.prepareDataElements(answer(out.matchKey, engineID, reportPdu, 0x02), address),
        lang::IOException);
    const auto whole = answer(out.matchKey, engineID, reportPdu);
    ASSERT_GT(whole.size(), 3u);
    const decltype(whole) truncated(whole.begin(), whole.end() - 3);
    EXPECT_THROW(model.prepareDataElements(truncated, address), lang::IOException);
}

TEST_F(MPv3Test, RefusesTargetsAndPdusSnmpv3CannotCarry) {
    CommunityTarget community(address, *smi::OctetString::fromString("public"));
    community.setVersion(3);
    EXPECT_THROW(model.prepareOutgoingMessage(community, get), lang::IllegalArgumentException);
    PDU trap(PDU::V1TRAP);
    EXPECT_THROW(model.prepareOutgoingMessage(userTarget(address, user), trap),
                 lang::IllegalArgumentException);
    EXPECT_THROW(model.prepareOutgoingMessage(userTarget(address, user, 4), get),
                 lang::IllegalArgumentException);
}

TEST(MPv3EngineIdTest, LocalEngineIdHasTheRfc3411Form) {
    const auto a = MPv3::createLocalEngineID({192, 168, 1, 20});
    const auto b = MPv3::createLocalEngineID({192, 168, 1, 20});
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(toHex(std::span(a.value()).first(9)), "80007ed905c0a80114");
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(MPv3::createLocalEngineID().value()[0] & 0x80, 0x80);
}

}  // namespace
}  // namespace platform::snmp
