#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OctetString.h"
#include "tavrel/api/common/exception/SerializationException.h"
#include "tavrel/api/common/exception/SnmpException.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/api/common/util/OidUtil.h"

namespace tavrel::api::common::snmp {
namespace {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
using exception::SerializationException;
using util::OidUtil;
using Bytes = std::vector<std::uint8_t>;
using GetValue = SnmpGetParam::SnmpGetParamValue;
using WalkValue = SnmpWalkParam::SnmpWalkParamValue;

GetValue::SerializedFormV1::Bytes bytes(Bytes b) {
    return lang::ByteArray::of(std::move(b));
}

std::shared_ptr<const GetValue::SerializedFormV1> getForm(const ParamValue::Ptr& value) {
    return lang::cast<GetValue::SerializedFormV1>(value->writeReplace(value));
}
std::shared_ptr<const WalkValue::SerializedFormV1> walkForm(const ParamValue::Ptr& value) {
    return lang::cast<WalkValue::SerializedFormV1>(value->writeReplace(value));
}

TEST(SnmpGetParam, ConstructionEqualityAndText) {
    auto base = OidUtil::oid("1.3.6.1.2.1.1.5");
    SnmpGetParam withSuffix(base, {0});
    EXPECT_TRUE(withSuffix.equals(SnmpGetParam(OidUtil::oid(base, {0}))));
    EXPECT_TRUE(withSuffix.equals(SnmpGetParam(".1.3.6.1.2.1.1.5.0")));
    EXPECT_EQ(withSuffix.hashCode(), SnmpGetParam("1.3.6.1.2.1.1.5.0").hashCode());
    EXPECT_EQ(withSuffix.hashCode(), 31 + OidUtil::oid("1.3.6.1.2.1.1.5.0")->hashCode());
    EXPECT_EQ(base->toString(), "1.3.6.1.2.1.1.5");  // the prefix was copied
    EXPECT_FALSE(withSuffix.equals(SnmpGetParam("1.3.6.1.2.1.1.5")));
    EXPECT_FALSE(withSuffix.equals(SnmpWalkParam("1.3.6.1.2.1.1.5.0")));
    EXPECT_FALSE(SnmpWalkParam("1.3.6.1.2.1.1.5.0").equals(withSuffix));

    EXPECT_EQ(withSuffix.toString(), "SnmpGetParam.1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(SnmpGetParam(SnmpGetParam::OIDRef()).toString(), "SnmpGetParam.null");
    EXPECT_EQ(SnmpWalkParam("1.3.6.1.2.1.43").toString(), "SnmpWalkParam.1.3.6.1.2.1.43");
    EXPECT_EQ(SnmpWalkParam(SnmpWalkParam::OIDRef()).toString(), "SnmpWalkParam.null");
    EXPECT_EQ(SnmpWalkParam(base).getOid(), base);
    EXPECT_THROW(SnmpGetParam("1..2"), lang::RuntimeException);
}

TEST(SnmpGetParam, ValuesAreTheKindsOwn) {
    SnmpGetParam param("1.3.6.1.2.1.1.5.0");
    auto variable = smi::Integer32::of(5);
    struct Case {
        ParamValue::Ptr value;
        lang::Ref expected;
        ResponseStatus::Ptr status;
    } cases[] = {
        {param.getValidValue(variable), variable, ResponseStatus::OK()},
        {param.getErrorValue(), nullptr, ResponseStatus::ERROR()},
        {param.getUnsupportedValue(), nullptr, ResponseStatus::NOT_SUPPORTED()},
        {param.get(*lang::Map::empty()), nullptr, ResponseStatus::ERROR()},
    };
    for (const auto& c : cases) {
        auto typed = std::dynamic_pointer_cast<const GetValue>(c.value);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getVariable(), c.expected);
        EXPECT_EQ(typed->getStatus(), c.status);
    }
    // A GET value never equals a plain value of the same contents.
    EXPECT_FALSE(param.getErrorValue()->equals(ParamValue(nullptr, ResponseStatus::ERROR())));
    EXPECT_TRUE(param.getErrorValue()->equals(GetValue(nullptr, ResponseStatus::ERROR())));
    EXPECT_THROW(param.getValidValue(lang::String::of("x")), lang::ClassCastException);

    SnmpWalkParam walk("1.3.6.1.2.1.43");
    auto unsupported = walk.getUnsupportedValue();
    ASSERT_NE(std::dynamic_pointer_cast<const WalkValue>(unsupported), nullptr);
    EXPECT_EQ(unsupported->getStatus(), ResponseStatus::NOT_SUPPORTED());
    EXPECT_THROW(walk.getValidValue(smi::Integer32::of(1)), lang::ClassCastException);
}

TEST(SnmpGetParamValue, TravelsAsBerBytes) {
    SnmpGetParam param("1.3.6.1.2.1.1.5.0");
    struct Case {
        smi::VariableRef variable;
        Bytes ber;
    } cases[] = {
        {smi::Integer32::of(5), {0x02, 0x01, 0x05}},
        {smi::OctetString::fromString("abc"), {0x04, 0x03, 0x61, 0x62, 0x63}},
        {OidUtil::oid("1.3.6.1"), {0x06, 0x03, 0x2B, 0x06, 0x01}},
    };
    for (const auto& c : cases) {
        auto value = param.getValidValue(c.variable);
        auto form = getForm(value);
        EXPECT_EQ(form->javaClassName(),
                  "com.corvanta.tavrel.api.common.snmp.SnmpGetParam$SnmpGetParamValue$"
                  "SerializedFormV1");
        EXPECT_EQ(form->getStatus(), ResponseStatus::OK());
        ASSERT_NE(form->getValue(), nullptr);
        EXPECT_EQ(form->getValue()->bytes(), c.ber);
        auto back = form->readResolve();
        EXPECT_TRUE(back->getVariable()->equals(*c.variable));
        EXPECT_EQ(back->getStatus(), ResponseStatus::OK());
    }

    auto error = getForm(param.getErrorValue());
    EXPECT_EQ(error->getValue(), nullptr);
    EXPECT_EQ(error->getStatus(), ResponseStatus::ERROR());
    auto back = error->readResolve();
    EXPECT_EQ(back->getVariable(), nullptr);
    EXPECT_EQ(back->getStatus(), ResponseStatus::ERROR());
}

TEST(SnmpGetParamValue, BadBytesFailTheRead) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* causeText;  // nullptr: any
    } cases[] = {
        {"unknown tag", {0x47, 0x00}, "Unsupported variable syntax: 71"},
        {"truncated", {0x04, 0x05, 0x61}, nullptr},
        {"empty", {}, nullptr},
        {"trailing bytes", {0x02, 0x01, 0x05, 0x00}, nullptr},
    };
    for (const auto& c : cases) {
        GetValue::SerializedFormV1 form(ResponseStatus::OK(), bytes(c.bytes));
        try {
            form.readResolve();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const SerializationException& e) {
            try {
                std::rethrow_exception(e.getCause());
            } catch (const lang::IOException& cause) {
                if (c.causeText) {
                    EXPECT_STREQ(cause.what(), c.causeText) << c.what;
                }
            } catch (...) {
                ADD_FAILURE() << c.what << ": cause is no IOException";
            }
        }
    }
}

TEST(SnmpWalkParamValue, TravelsAsMapOfBerBytes) {
    SnmpWalkParam param("1.3.6.1.2.1.43");
    auto first = OidUtil::oid("1.3.6.1.2.1.43.1");
    auto second = OidUtil::oid("1.3.6.1.2.1.43.2");
    auto map = lang::Map::of(
        {{first, smi::Integer32::of(5)}, {second, smi::OctetString::fromString("abc")}});
    auto form = walkForm(param.getValidValue(map));
    ASSERT_NE(form->getValue(), nullptr);
    ASSERT_EQ(form->getValue()->size(), 2u);
    EXPECT_EQ(lang::cast<lang::ByteArray>(form->getValue()->get(*first))->bytes(),
              (Bytes{0x02, 0x01, 0x05}));
    EXPECT_EQ(lang::cast<lang::ByteArray>(form->getValue()->get(*second))->bytes(),
              (Bytes{0x04, 0x03, 0x61, 0x62, 0x63}));
    auto back = form->readResolve();
    EXPECT_TRUE(back->getMap()->equals(*map));
    EXPECT_EQ(back->getStatus(), ResponseStatus::OK());

    // Empty stays empty, absent stays absent.
    auto empty = walkForm(param.getValidValue(lang::Map::empty()));
    ASSERT_NE(empty->getValue(), nullptr);
    EXPECT_TRUE(empty->getValue()->isEmpty());
    ASSERT_NE(empty->readResolve()->getMap(), nullptr);
    EXPECT_TRUE(empty->readResolve()->getMap()->isEmpty());
    auto absent = walkForm(param.getErrorValue());
    EXPECT_EQ(absent->getValue(), nullptr);
    EXPECT_EQ(absent->readResolve()->getMap(), nullptr);
    EXPECT_EQ(absent->readResolve()->getStatus(), ResponseStatus::ERROR());
}

TEST(SnmpWalkParamValue, BadEntriesFail) {
    SnmpWalkParam param("1.3.6.1.2.1.43");
    auto oid = OidUtil::oid("1.3.6.1.2.1.43.1");
    // Writing: entries must be OID to variable.
    EXPECT_THROW(walkForm(param.getValidValue(lang::Map::of({{oid, lang::String::of("x")}}))),
                 lang::ClassCastException);
    EXPECT_THROW(walkForm(param.getValidValue(
                     lang::Map::of({{lang::String::of("1.3"), smi::Integer32::of(1)}}))),
                 lang::ClassCastException);
    // Reading: entries must be OID to bytes that hold one variable.
    struct Case {
        const char* what;
        std::shared_ptr<const lang::Map> value;
    } casts[] = {
        {"value no bytes", lang::Map::of({{oid, smi::Integer32::of(1)}})},
        {"key no OID", lang::Map::of({{lang::String::of("1.3"), bytes({0x05, 0x00})}})},
    };
    for (const auto& c : casts)
        EXPECT_THROW(WalkValue::SerializedFormV1(ResponseStatus::OK(), c.value).readResolve(),
                     lang::ClassCastException)
            << c.what;
    EXPECT_THROW(WalkValue::SerializedFormV1(ResponseStatus::OK(),
                                             lang::Map::of({{oid, bytes({0x30, 0x00})}}))
                     .readResolve(),
                 SerializationException);
}

TEST(SnmpExceptions, Names) {
    exception::SnmpException snmp(std::make_exception_ptr(lang::IOException("socket closed")));
    EXPECT_EQ(snmp.javaClassName(), "com.corvanta.tavrel.api.common.exception.SnmpException");
    EXPECT_STREQ(snmp.what(), "java.io.IOException: socket closed");
    EXPECT_EQ(SerializationException().javaClassName(),
              "com.corvanta.tavrel.api.common.exception.SerializationException");
    const lang::RuntimeException& base = snmp;
    EXPECT_EQ(base.javaClassName(), "com.corvanta.tavrel.api.common.exception.SnmpException");
}

}  // namespace
}  // namespace tavrel::api::common::snmp
