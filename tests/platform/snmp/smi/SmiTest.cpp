// OID text format, BER encodings of every variable against known bytes, hostile BER input, and
// the value semantics (exact-class equality, hashes, text forms).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/IpAddress.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/SmiExceptions.h"
#include "platform/snmp/smi/TimeTicks.h"
#include "platform/snmp/smi/VariableBinding.h"

namespace platform::snmp::smi {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes withHeader(Bytes header, std::size_t fill, std::uint8_t value) {
    header.insert(header.end(), fill, value);
    return header;
}

std::string hex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        out += buf;
    }
    return out;
}

struct EncodingCase {
    const char* name;
    VariableRef variable;
    Bytes ber;
};

TEST(BerEncoding, VariablesEncodeToKnownBytesAndDecodeBackToEqualValues) {
    const EncodingCase cases[] = {
        {"int 5", Integer32::of(5), {0x02, 0x01, 0x05}},
        {"int 0", Integer32::of(0), {0x02, 0x01, 0x00}},
        {"int 127", Integer32::of(127), {0x02, 0x01, 0x7f}},
        {"int 128", Integer32::of(128), {0x02, 0x02, 0x00, 0x80}},
        {"int -1", Integer32::of(-1), {0x02, 0x01, 0xff}},
        {"int -128", Integer32::of(-128), {0x02, 0x01, 0x80}},
        {"int -129", Integer32::of(-129), {0x02, 0x02, 0xff, 0x7f}},
        {"int min", Integer32::of(INT32_MIN), {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
        {"int max", Integer32::of(INT32_MAX), {0x02, 0x04, 0x7f, 0xff, 0xff, 0xff}},
        {"abc", OctetString::fromString("abc"), {0x04, 0x03, 0x61, 0x62, 0x63}},
        {"empty string", OctetString::fromString(""), {0x04, 0x00}},
        {"127 bytes", OctetString::of(Bytes(127, 'x')), withHeader({0x04, 0x7f}, 127, 'x')},
        {"200 bytes", OctetString::of(Bytes(200, 'x')), withHeader({0x04, 0x81, 0xc8}, 200, 'x')},
        {"300 bytes", OctetString::of(Bytes(300, 'y')),
         withHeader({0x04, 0x82, 0x01, 0x2c}, 300, 'y')},
        {"70000 bytes", OctetString::of(Bytes(70000, 0)),
         withHeader({0x04, 0x83, 0x01, 0x11, 0x70}, 70000, 0)},
        {"null", Null::instance(), {0x05, 0x00}},
        {"noSuchObject", Null::noSuchObject(), {0x80, 0x00}},
        {"noSuchInstance", Null::noSuchInstance(), {0x81, 0x00}},
        {"endOfMibView", Null::endOfMibView(), {0x82, 0x00}},
        {"sysName.0",
         OID::of({1, 3, 6, 1, 2, 1, 1, 5, 0}),
         {0x06, 0x08, 0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00}},
        {"largest sub-identifier",
         OID::of({1, 3, 6, 1, 4, 1, 4294967295u}),
         {0x06, 0x0a, 0x2b, 0x06, 0x01, 0x04, 0x01, 0x8f, 0xff, 0xff, 0xff, 0x7f}},
        {"arc 2.999", OID::of({2, 999, 3}), {0x06, 0x03, 0x88, 0x37, 0x03}},
        {"ip", IpAddress::parse("192.168.1.2"), {0x40, 0x04, 0xc0, 0xa8, 0x01, 0x02}},
        {"counter 0", Counter32::of(0), {0x41, 0x01, 0x00}},
        {"counter max", Counter32::of(4294967295u), {0x41, 0x05, 0x00, 0xff, 0xff, 0xff, 0xff}},
        {"gauge 128", Gauge32::of(128), {0x42, 0x02, 0x00, 0x80}},
        {"timeticks 100", TimeTicks::of(100), {0x43, 0x01, 0x64}},
        {"opaque", Opaque::of({0xab, 0xcd}), {0x44, 0x02, 0xab, 0xcd}},
        {"counter64 max",
         Counter64::of(UINT64_MAX),
         {0x46, 0x09, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        {"counter64 2^32", Counter64::of(1ULL << 32), {0x46, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.variable->encodeBER()), hex(c.ber));
        const VariableRef decoded = Variable::decodeBER(c.ber);
        EXPECT_TRUE(decoded->equals(*c.variable)) << decoded->toString();
        EXPECT_EQ(decoded->javaClassName(), c.variable->javaClassName());
        EXPECT_EQ(decoded->hashCode(), c.variable->hashCode());
    }
}

struct LenientCase {
    const char* name;
    Bytes ber;
    VariableRef expected;
};

TEST(BerDecoding, AcceptsRedundantButValidFormsThatAgentsSend) {
    const LenientCase cases[] = {
        {"padded integer", {0x02, 0x03, 0x00, 0x00, 0x05}, Integer32::of(5)},
        {"padded negative", {0x02, 0x02, 0xff, 0xff}, Integer32::of(-1)},
        {"counter sent signed", {0x41, 0x04, 0xff, 0xff, 0xff, 0xff}, Counter32::of(4294967295u)},
        {"gauge sent as -1", {0x42, 0x01, 0xff}, Gauge32::of(4294967295u)},
        {"counter64 sent signed", {0x46, 0x01, 0xff}, Counter64::of(UINT64_MAX)},
        {"non-minimal long length",
         {0x04, 0x81, 0x03, 'a', 'b', 'c'},
         OctetString::fromString("abc")},
        {"four length octets", {0x04, 0x84, 0, 0, 0, 1, 'z'}, OctetString::fromString("z")},
        {"empty OID", {0x06, 0x00}, std::make_shared<const OID>()},
        {"padded sub-identifier", {0x06, 0x03, 0x2b, 0x80, 0x06}, OID::of({1, 3, 6})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VariableRef decoded = Variable::decodeBER(c.ber);
        EXPECT_TRUE(decoded->equals(*c.expected)) << decoded->toString();
    }
}

struct RejectCase {
    const char* name;
    Bytes ber;
    const char* message;  // a part of the failure's text
};

TEST(BerDecoding, RefusesMalformedInputWithAClearIOException) {
    const RejectCase cases[] = {
        {"empty input", {}, "Truncated BER header"},
        {"tag only", {0x02}, "Truncated BER header"},
        {"length beyond input", {0x02, 0x02, 0x05}, "exceeds the 1 bytes left"},
        {"huge length", {0x04, 0x84, 0xff, 0xff, 0xff, 0xff, 0x00}, "exceeds"},
        {"truncated long length", {0x04, 0x82, 0x01}, "Truncated BER length"},
        {"indefinite length", {0x04, 0x80, 0x61, 0x00, 0x00}, "Indefinite"},
        {"five length octets", {0x04, 0x85, 0, 0, 0, 0, 1, 0x61}, "5 octets"},
        {"empty integer", {0x02, 0x00}, "Empty BER integer"},
        {"integer beyond 32 bits", {0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, "32-bit"},
        {"counter beyond 32 bits", {0x41, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}, "32 bits"},
        {"counter64 beyond 64 bits", {0x46, 0x0a, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "64 bits"},
        {"sub-identifier 2^32", {0x06, 0x06, 0x2b, 0x90, 0x80, 0x80, 0x80, 0x00}, "4294967295"},
        {"endless sub-identifier",
         {0x06, 0x0c, 0x2b, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01},
         "4294967295"},
        {"truncated sub-identifier", {0x06, 0x02, 0x2b, 0x86}, "Truncated OID sub-identifier"},
        {"sequence", {0x30, 0x00}, "Unsupported variable syntax: 48"},
        {"UInteger32", {0x47, 0x01, 0x00}, "Unsupported variable syntax: 71"},
        {"NsapAddress", {0x45, 0x00}, "Unsupported variable syntax: 69"},
        {"multi-byte tag", {0x1f, 0x81, 0x00, 0x00}, "Multi-byte"},
        {"short ip address", {0x40, 0x03, 1, 2, 3}, "IpAddress of 3 octets"},
        {"null with contents", {0x05, 0x01, 0x00}, "NULL value with contents"},
        {"trailing bytes", {0x02, 0x01, 0x05, 0x00}, "Trailing bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Variable::decodeBER(c.ber);
            ADD_FAILURE() << "decoded";
        } catch (const lang::IOException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.javaClassName(), "java.io.IOException");
        }
    }
}

TEST(BerDecoding, UnsupportedSyntaxTextIsExact) {
    const Bytes ber = {0x30, 0x00};
    try {
        Variable::decodeBER(ber);
        FAIL();
    } catch (const lang::IOException& e) {
        EXPECT_STREQ(e.what(), "Unsupported variable syntax: 48");
    }
}

TEST(BerWriter, NestedConstructedValuesGetTheirLengthsIncludingLongForms) {
    BerWriter out;
    const auto outer = out.begin(0x30);
    const auto inner = out.begin(0x30);
    out.writePrimitive(0x04, Bytes(130, 'q'));
    out.end(inner);
    out.writeSigned(0x02, 7);
    out.end(outer);
    const Bytes& b = out.bytes();
    ASSERT_EQ(b.size(), 3u + 3u + 3u + 130u + 3u);
    EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 10)), "30 81 8b 30 81 85 04 81 82 71 ");

    BerReader in(b);
    BerReader seq = in.readConstructed(0x30);
    BerReader nested = seq.readConstructed(0x30);
    EXPECT_EQ(nested.readPrimitive(0x04).size(), 130u);
    EXPECT_EQ(seq.readInt32(0x02), 7);
    EXPECT_TRUE(seq.atEnd());
    EXPECT_TRUE(in.atEnd());
}

TEST(VariableBindingBer, RoundTripsAndRefusesExtraContents) {
    const VariableBinding vb(OID::parse("1.3.6.1.2.1.1.5.0"), OctetString::fromString("abc"));
    BerWriter out;
    vb.encodeBER(out);
    EXPECT_EQ(hex(out.bytes()), "30 0f 06 08 2b 06 01 02 01 01 05 00 04 03 61 62 63 ");
    BerReader in(out.bytes());
    EXPECT_TRUE(VariableBinding::decodeBER(in).equals(vb));

    const Bytes extra = {0x30, 0x07, 0x06, 0x01, 0x2b, 0x05, 0x00, 0x05, 0x00};
    BerReader bad(extra);
    EXPECT_THROW(VariableBinding::decodeBER(bad), lang::IOException);
    EXPECT_EQ(vb.toString(), "1.3.6.1.2.1.1.5.0 = abc");
}

struct ParseCase {
    const char* text;
    std::vector<std::uint32_t> expected;
};

TEST(OidText, ParsesDottedDecimalWithOptionalLeadingDot) {
    const ParseCase cases[] = {
        {"1.3.6", {1, 3, 6}},
        {".1.3.6", {1, 3, 6}},
        {"", {}},
        {".", {}},
        {"0", {0}},
        {"1.3.6.1.4.1.4294967295", {1, 3, 6, 1, 4, 1, 4294967295u}},
        {"1.3.000017", {1, 3, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OID::parse(c.text).value(), c.expected);
    }
    EXPECT_EQ(OID::parse(".1.3.6.1.2.1").toString(), "1.3.6.1.2.1");
}

TEST(OidText, MalformedTextIsAParseErrorAndANonNumberIsANumberFormatError) {
    for (const char* text : {"1..3", "1.3.", "..", "1.4294967296", "99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(OID::parse(text), ParseException);
    }
    for (const char* text : {"1.a.3", "-1", " 1", "1.3.6 ", "iso.3", "1,3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(OID::parse(text), NumberFormatException);
        // Distinct from a parse error, so callers can treat the two differently.
        try {
            OID::parse(text);
        } catch (const ParseException&) {
            ADD_FAILURE() << "parse error";
        } catch (const NumberFormatException&) {
        }
    }
}

TEST(OidOperations, OrderPrefixesAndSubRanges) {
    const OID a = OID::parse("1.3.6.1.2");
    EXPECT_LT(OID::parse("1.3.6"), a);
    EXPECT_LT(a, OID::parse("1.3.6.1.10"));
    EXPECT_LT(OID::parse("1.3.6.1.2"), OID::parse("1.3.6.1.4294967295"));
    EXPECT_TRUE(a.startsWith(OID::parse("1.3.6")));
    EXPECT_TRUE(a.startsWith(OID()));
    EXPECT_FALSE(OID::parse("1.3.60").startsWith(OID::parse("1.3.6.1")));
    EXPECT_EQ(a.sub(2, 5), OID::parse("6.1.2"));
    EXPECT_EQ(a.sub(3, 5), OID::parse("1.2"));
    EXPECT_EQ(OID::parse("1.3").append(OID::parse("6.1")), OID::parse("1.3.6.1"));
    EXPECT_EQ(OID::parse("1.3").append(6u), OID::parse("1.3.6"));
    EXPECT_THROW(a.sub(2, 6), lang::IndexOutOfBoundsException);
    EXPECT_THROW(a.get(5), lang::IndexOutOfBoundsException);
    EXPECT_EQ(a.get(4), 2u);
}

TEST(VariableValues, EqualityIsByExactClassAndValue) {
    const std::vector<VariableRef> distinct = {
        std::make_shared<const UnsignedInteger32>(5),
        Counter32::of(5),
        Gauge32::of(5),
        TimeTicks::of(5),
        Integer32::of(5),
        Counter64::of(5),
        OctetString::fromString("5"),
        Opaque::of({'5'}),
        Null::instance(),
        Null::noSuchObject(),
        Null::noSuchInstance(),
        Null::endOfMibView(),
        OID::of({5}),
        IpAddress::parse("0.0.0.5"),
    };
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i]->equals(*distinct[j]), i == j) << i << " vs " << j;
        }
    }
    EXPECT_TRUE(Counter32::of(7)->equals(Counter32(7)));
    EXPECT_EQ(Counter32::of(7)->hashCode(), Counter32(7).hashCode());
    EXPECT_EQ(OID::parse("1.3.6.1").hashCode(), OID::parse(".1.3.6.1").hashCode());
    EXPECT_EQ(OctetString::fromString("abc")->hashCode(),
              OctetString::fromString("abc")->hashCode());
    EXPECT_EQ(Null(128).equals(*Null::noSuchObject()), true);
    EXPECT_THROW(Null(6), lang::IllegalArgumentException);
}

TEST(VariableValues, StreamClassNames) {
    const std::pair<VariableRef, const char*> cases[] = {
        {OID::of({1}), "org.snmp4j.smi.OID"},
        {Integer32::of(1), "org.snmp4j.smi.Integer32"},
        {std::make_shared<const UnsignedInteger32>(1), "org.snmp4j.smi.UnsignedInteger32"},
        {Counter32::of(1), "org.snmp4j.smi.Counter32"},
        {Gauge32::of(1), "org.snmp4j.smi.Gauge32"},
        {TimeTicks::of(1), "org.snmp4j.smi.TimeTicks"},
        {Counter64::of(1), "org.snmp4j.smi.Counter64"},
        {OctetString::fromString("a"), "org.snmp4j.smi.OctetString"},
        {Opaque::of({1}), "org.snmp4j.smi.Opaque"},
        {IpAddress::parse("1.2.3.4"), "org.snmp4j.smi.IpAddress"},
        {Null::endOfMibView(), "org.snmp4j.smi.Null"},
    };
    for (const auto& [variable, name] : cases) EXPECT_EQ(variable->javaClassName(), name);
}

TEST(VariableValues, TextForms) {
    const std::pair<VariableRef, const char*> cases[] = {
        {OID::of({1, 3, 6, 1, 2, 1, 1, 5, 0}), "1.3.6.1.2.1.1.5.0"},
        {std::make_shared<const OID>(), ""},
        {Integer32::of(-42), "-42"},
        {Counter32::of(4294967295u), "4294967295"},
        {Counter64::of(UINT64_MAX), "18446744073709551615"},
        {OctetString::fromString("Printer 1\r\n"), "Printer 1\r\n"},
        {OctetString::of({0x0a, 0x1b}), "0a:1b"},
        {OctetString::of({'a', 0x00}), "61:00"},
        {OctetString::of({0xc3, 0xa9}), "c3:a9"},
        {Opaque::of({'a', 'b'}), "61:62"},
        {TimeTicks::of(100), "0:00:01.00"},
        {TimeTicks::of(0), "0:00:00.00"},
        {TimeTicks::of(8640000 + 360000 + 6000 + 100 + 1), "1 day, 1:01:01.01"},
        {TimeTicks::of(4294967295u), "497 days, 2:27:52.95"},
        {IpAddress::parse("10.0.0.255"), "10.0.0.255"},
        {Null::instance(), "Null"},
        {Null::noSuchObject(), "noSuchObject"},
        {Null::noSuchInstance(), "noSuchInstance"},
        {Null::endOfMibView(), "endOfMibView"},
    };
    for (const auto& [variable, text] : cases) EXPECT_EQ(variable->toString(), text);
}

TEST(IpAddressText, RefusesWhatIsNotADottedQuad) {
    for (const char* text :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.x", "1..2.3", "1.2.3.0004"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(IpAddress::parse(text), lang::IllegalArgumentException);
    }
}

}  // namespace
}  // namespace platform::snmp::smi
