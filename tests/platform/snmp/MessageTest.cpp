// The community message formats against known bytes, and hostile datagrams.
#include <gtest/gtest.h>

#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/MPv1.h"
#include "platform/snmp/MPv2c.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes V2C_GET_SYSNAME = {0x30, 0x26, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',
                               'l',  'i',  'c',  0xa0, 0x19, 0x02, 0x01, 0x01, 0x02, 0x01,
                               0x00, 0x02, 0x01, 0x00, 0x30, 0x0e, 0x30, 0x0c, 0x06, 0x08,
                               0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};

CommunityTarget target(int version) {
    CommunityTarget t;
    t.setVersion(version);
    return t;
}

TEST(CommunityMessages, RequestEncodesToKnownBytes) {
    PDU pdu(PDU::GET);
    pdu.setRequestID(1);
    pdu.addOID(smi::OID::parse("1.3.6.1.2.1.1.5.0"));
    MPv2c v2c;
    const OutgoingMessage message = v2c.prepareOutgoingMessage(target(1), pdu);
    EXPECT_EQ(message.bytes, V2C_GET_SYSNAME);
    EXPECT_EQ(message.matchKey, 1);

    MPv1 v1;
    Bytes v1Bytes = V2C_GET_SYSNAME;
    v1Bytes[4] = 0x00;
    EXPECT_EQ(v1.prepareOutgoingMessage(target(0), pdu).bytes, v1Bytes);
}

TEST(CommunityMessages, GetBulkCarriesRepetitionsInTheErrorFieldsAndIsRefusedInV1) {
    PDU pdu(PDU::GETBULK);
    pdu.setRequestID(0x1234);
    pdu.setNonRepeaters(0);
    pdu.setMaxRepetitions(10);
    pdu.addOID(smi::OID::parse("1.3.6.1"));
    MPv2c v2c;
    const Bytes bytes = v2c.prepareOutgoingMessage(target(1), pdu).bytes;
    const Bytes expectedPdu = {0xa5, 0x15, 0x02, 0x02, 0x12, 0x34, 0x02, 0x01,
                               0x00, 0x02, 0x01, 0x0a, 0x30, 0x09, 0x30, 0x07,
                               0x06, 0x03, 0x2b, 0x06, 0x01, 0x05, 0x00};
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(expectedPdu.size()), bytes.end()), expectedPdu);

    MPv1 v1;
    EXPECT_THROW(v1.prepareOutgoingMessage(target(0), pdu), lang::IllegalArgumentException);
}

TEST(CommunityMessages, DecodesAResponseWithItsCommunityAndRequestId) {
    PDU response(PDU::RESPONSE);
    response.setRequestID(77);
    response.setErrorStatus(PDU::NO_SUCH_NAME);
    response.setErrorIndex(1);
    response.add(smi::VariableBinding(smi::OID::parse("1.3.6.1.2.1.1.5.0"),
                                      smi::OctetString::fromString("name")));
    MPv2c v2c;
    CommunityTarget t = target(1);
    t.setCommunity(*smi::OctetString::fromString("secret"));
    const Bytes bytes = v2c.prepareOutgoingMessage(t, response).bytes;
    const auto incoming = v2c.prepareDataElements(bytes, UdpAddress::parse("127.0.0.1/161"));
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->matchKey, 77);
    EXPECT_EQ(incoming->securityName.asChars(), "secret");
    EXPECT_EQ(incoming->pdu->toString(), response.toString());
}

TEST(CommunityMessages, ScopedPduRoundTrips) {
    ScopedPDU pdu(PDU::GET);
    pdu.setRequestID(5);
    pdu.setContextName(*smi::OctetString::fromString("ctx"));
    pdu.setContextEngineID(*smi::OctetString::fromString("engine"));
    pdu.addOID(smi::OID::parse("1.3.6"));
    smi::BerWriter out;
    pdu.encodeBER(out);
    smi::BerReader in(out.bytes());
    const auto decoded = ScopedPDU::decodeScoped(in);
    EXPECT_EQ(decoded->toString(), pdu.toString());
    EXPECT_TRUE(in.atEnd());
}

struct HostileCase {
    const char* name;
    Bytes datagram;
};

TEST(CommunityMessages, MalformedMessagesAreRefusedAndTrapsDropped) {
    const Bytes truncated(V2C_GET_SYSNAME.begin(), V2C_GET_SYSNAME.end() - 1);
    Bytes trailing = V2C_GET_SYSNAME;
    trailing.push_back(0);
    Bytes wrongVersion = V2C_GET_SYSNAME;
    wrongVersion[4] = 0x03;
    Bytes unknownPdu = V2C_GET_SYSNAME;
    unknownPdu[13] = 0xa9;
    Bytes bigLength = V2C_GET_SYSNAME;
    bigLength[1] = 0x7f;
    const HostileCase refused[] = {
        {"empty", {}},
        {"truncated", truncated},
        {"trailing byte", trailing},
        {"other version", wrongVersion},
        {"length beyond datagram", bigLength},
        {"not a sequence", {0x04, 0x00}},
        {"indefinite length", {0x30, 0x80, 0x02, 0x01, 0x01, 0x00, 0x00}},
    };
    MPv2c v2c;
    const UdpAddress from = UdpAddress::parse("127.0.0.1/161");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(v2c.prepareDataElements(c.datagram, from), lang::IOException);
    }

    // A PDU type the version does not carry, and a v1 trap, are dropped without being decoded.
    EXPECT_FALSE(v2c.prepareDataElements(unknownPdu, from).has_value());
    const Bytes trap = {0x30, 0x0d, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',
                        'u',  'b',  'l',  'i',  'c',  0xa4, 0x00};
    MPv1 v1;
    EXPECT_FALSE(v1.prepareDataElements(trap, from).has_value());
}

}  // namespace
}  // namespace platform::snmp
