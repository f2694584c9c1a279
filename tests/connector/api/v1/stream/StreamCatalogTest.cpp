// The catalogue's own rules: replacement forms and their identities, failure objects, and the
// refusal of every value of the wrong class, with streams our writer makes from forms holding
// the wrong contents or that are patched by hand.
#include <gtest/gtest.h>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/stream/StreamCatalog.h"
#include "connector/api/v1/stream/ThrowableValue.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Collections.h"
#include "platform/objectstream/StreamDumper.h"
#include "platform/objectstream/StreamExceptions.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/IpAddress.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/UnsignedInteger32.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"

namespace {

namespace lang = platform::lang;
namespace os = platform::objectstream;
namespace smi = platform::snmp::smi;
namespace common = tavrel::api::common;
namespace client = tavrel::api::client;
namespace v1 = connector::api::v1;
using Bytes = std::vector<std::uint8_t>;
using common::ConfigParam;
using common::ParamValue;
using common::ResponseStatus;
using common::snmp::SnmpGetParam;
using lang::Ref;
using v1::stream::StreamCatalog;
using v1::stream::ThrowableValue;

Ref str(std::string s) {
    return lang::String::of(std::move(s));
}
Ref ok(Ref value) {
    return std::make_shared<const ParamValue>(std::move(value), ResponseStatus::OK());
}
std::shared_ptr<const SnmpGetParam> get(std::initializer_list<std::uint32_t> oid) {
    return std::make_shared<const SnmpGetParam>(smi::OID::of(oid));
}

// The failure's text when reading fails, or "" when it does not.
std::string readFailure(const Bytes& stream) {
    try {
        StreamCatalog::read(stream);
    } catch (const os::ObjectStreamException& e) {
        return e.what();
    }
    return "";
}

// The handles ("0x7e0004") of the objects of a class in a stream's dump, in stream order.
std::vector<std::string> objectHandles(const std::string& dump, const std::string& className) {
    std::vector<std::string> handles;
    const std::string suffix = " of " + className + "\n";
    for (std::size_t at = dump.find("object 0x"); at != std::string::npos;
         at = dump.find("object 0x", at + 1)) {
        const std::size_t end = dump.find('\n', at);
        const std::size_t of = dump.find(" of ", at);
        if (of < end && dump.compare(of, suffix.size(), suffix) == 0)
            handles.push_back(dump.substr(at + 7, of - at - 7));
    }
    return handles;
}

// Replaces a class or field name (u16 length and text) in a stream.
Bytes rename(Bytes stream, std::string_view from, std::string_view to) {
    Bytes needle{static_cast<std::uint8_t>(from.size() >> 8),
                 static_cast<std::uint8_t>(from.size())};
    needle.insert(needle.end(), from.begin(), from.end());
    Bytes replacement{static_cast<std::uint8_t>(to.size() >> 8),
                      static_cast<std::uint8_t>(to.size())};
    replacement.insert(replacement.end(), to.begin(), to.end());
    auto at = std::search(stream.begin(), stream.end(), needle.begin(), needle.end());
    EXPECT_NE(at, stream.end()) << from;
    if (at == stream.end()) return stream;
    const auto offset = at - stream.begin();
    stream.erase(at, at + static_cast<std::ptrdiff_t>(needle.size()));
    stream.insert(stream.begin() + offset, replacement.begin(), replacement.end());
    return stream;
}

Ref taskOf(Ref data) {
    return std::make_shared<const v1::TaskData>("t", v1::TaskTypeReferences::QUERY(),
                                                std::move(data));
}

TEST(StreamCatalog, RoundTripsAQueryTaskIntoEqualValues) {
    auto request = std::make_shared<const client::ClientRequest>(
        std::vector<Ref>{get({1, 3, 6, 1, 2, 1, 1, 5, 0}), get({1, 3, 6, 1, 2, 1, 1, 5, 0}),
                         std::make_shared<const common::snmp::SnmpWalkParam>(
                             smi::OID::of({1, 3, 6, 1, 2, 1, 43}))},
        lang::Map::of({{ConfigParam::SNMP_COMMUNITY(), ok(str("public"))},
                       {ConfigParam::SNMP_TIMEOUT(), ok(lang::Long::of(1500))}}));
    ASSERT_EQ(request->getParams()->size(), 2u);
    auto back =
        lang::cast<v1::TaskData>(StreamCatalog::read(StreamCatalog::write(taskOf(request))));
    auto read = lang::cast<client::ClientRequest>(back->getData());
    EXPECT_TRUE(read->equals(*request));
    EXPECT_EQ(read->hashCode(), request->hashCode());
    // Fresh ConfigParam objects find the constants' entries and the other way round.
    EXPECT_EQ(ConfigParam::SNMP_TIMEOUT()->get(*read->getConfigParams())->getLong(0), 1500);
    EXPECT_TRUE(back->getType()->equals(*v1::TaskTypeReferences::QUERY()));
    EXPECT_NE(back->getType(), v1::TaskTypeReferences::QUERY());
}

TEST(StreamCatalog, WritesAReplacedValueMetAgainAsAReferenceToItsForm) {
    using GetValue = SnmpGetParam::SnmpGetParamValue;
    auto value = std::make_shared<const GetValue>(smi::Integer32::of(5), ResponseStatus::OK());
    auto response = std::make_shared<const client::ClientResponse>(
        lang::Map::of({{get({1, 3, 6, 1}), value}, {get({1, 3, 6, 2}), value}}),
        lang::Map::empty());
    const Bytes stream = StreamCatalog::write(response);
    // One form, carrying the INTEGER 5 as 02 01 05, and a reference to it.
    const std::string dump = os::dumpStream(stream);
    const auto forms =
        objectHandles(dump, std::string(GetValue::SerializedFormV1::JAVA_CLASS_NAME));
    ASSERT_EQ(forms.size(), 1u) << dump;
    EXPECT_NE(dump.find("TC_REFERENCE " + forms[0] + " -> object of"), std::string::npos) << dump;
    EXPECT_NE(dump.find("02 01 05"), std::string::npos) << dump;
    auto back = lang::cast<client::ClientResponse>(StreamCatalog::read(stream));
    const auto& entries = back->getValue()->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, entries[1].second);  // one value, read once
    auto variable = lang::cast<GetValue>(entries[0].second)->getVariable();
    EXPECT_TRUE(variable->equals(*smi::Integer32::of(5)));
}

TEST(StreamCatalog, WritesValuesExactlyAsTheirReplacementForms) {
    // The bindings write the forms straight from the values; the bytes must be those of the
    // forms that the values' own writeReplace hooks make.
    auto walkParam =
        std::make_shared<const common::snmp::SnmpWalkParam>(smi::OID::of({1, 3, 6, 1, 2, 1, 1}));
    auto walk = walkParam->getValidValue(lang::Map::of(
        {{smi::OID::of({1, 3, 6, 1, 2, 1, 1, 5, 0}), smi::OctetString::fromString("printer")},
         {smi::OID::of({1, 3, 6, 1, 2, 1, 1, 7, 0}), smi::Integer32::of(72)}}));
    auto response = std::make_shared<const client::ClientResponse>(
        lang::Map::of({{walkParam, walk}}),
        lang::Map::of({{ConfigParam::HOSTNAME(), ok(str("printer"))}}));
    auto request = std::make_shared<const client::ClientRequest>(
        std::vector<Ref>{get({1, 3, 6, 1, 2, 1, 1, 5, 0}), walkParam},
        lang::Map::of({{ConfigParam::SNMP_COMMUNITY(), ok(str("public"))}}));
    auto discovery = std::make_shared<const client::discovery::ClientDiscoveryRequest>(
        std::vector<Ref>{common::discovery::IpRangeImpl::restore(1, 2)}, 2, 1000, 10,
        get({1, 3, 6, 1, 2, 1, 1, 2, 0}), std::vector<Ref>{get({1, 3, 6, 1, 2, 1, 1, 5, 0})},
        lang::Map::of({{ConfigParam::SNMP_VERSION(), ok(common::SnmpVersion::SNMP_V1())}}));
    EXPECT_EQ(StreamCatalog::write(walk), StreamCatalog::write(walk->writeReplace(walk)));
    EXPECT_EQ(StreamCatalog::write(response), StreamCatalog::write(response->writeReplace()));
    EXPECT_EQ(StreamCatalog::write(request), StreamCatalog::write(request->writeReplace()));
    EXPECT_EQ(StreamCatalog::write(discovery), StreamCatalog::write(discovery->writeReplace()));
    // A walk entry that is no variable fails the write, as the hook does.
    auto bad = walkParam->getValidValue(lang::Map::of({{smi::OID::of({1, 3}), str("x")}}));
    EXPECT_THROW(StreamCatalog::write(bad), lang::ClassCastException);
    EXPECT_THROW(bad->writeReplace(bad), lang::ClassCastException);
}

// A walk form is read from its map's entries; the outcome must be readResolve's on the map.
class WalkFormReading : public testing::Test {
  protected:
    using WalkValue = common::snmp::SnmpWalkParam::SnmpWalkParamValue;
    using Form = WalkValue::SerializedFormV1;

    static std::shared_ptr<const lang::ByteArray> ber(const smi::Variable& v) {
        return lang::ByteArray::of(v.encodeBER());
    }
    // A form with the keys 1.3.5 and 1.3.7, the second renamed to 1.3.5 in the stream when
    // `duplicate`, so that the stream's map holds one key twice.
    static Bytes formStream(Ref first, Ref second, bool duplicate) {
        Bytes stream = StreamCatalog::write(std::make_shared<const Form>(
            ResponseStatus::OK(),
            lang::Map::of({{smi::OID::of({1, 3, 5}), first}, {smi::OID::of({1, 3, 7}), second}})));
        if (duplicate) {
            const Bytes seven{0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 7};
            auto at = std::search(stream.begin(), stream.end(), seven.begin(), seven.end());
            EXPECT_NE(at, stream.end());
            if (at != stream.end()) at[11] = 5;
        }
        return stream;
    }
    // Arrays are equal only to themselves, as in Java: compare the maps' bytes.
    static bool sameBytes(const Ref& read, const lang::Map& written) {
        auto map = lang::cast<lang::Map>(read, "Map");
        if (map->size() != written.size()) return false;
        for (const auto& [key, value] : written) {
            auto bytes = lang::cast<lang::ByteArray>(map->get(*key), "[B");
            if (bytes->bytes() != lang::cast<lang::ByteArray>(value, "[B")->bytes()) return false;
        }
        return true;
    }
    static std::shared_ptr<const lang::Map> variablesOf(const Ref& value) {
        return lang::cast<WalkValue>(value, "SnmpWalkParamValue")->getMap();
    }

    const std::shared_ptr<const lang::ByteArray> text_ = ber(*smi::OctetString::fromString("x"));
    const std::shared_ptr<const lang::ByteArray> number_ = ber(*smi::Integer32::of(72));
    const std::shared_ptr<const lang::ByteArray> noVariable_ =
        lang::ByteArray::of(std::vector<std::uint8_t>{0x99, 0x00});
};

TEST_F(WalkFormReading, DecodesTheVariablesAndKeepsWhatLaterItemsReferTo) {
    auto map =
        lang::Map::of({{smi::OID::of({1, 3, 5}), text_}, {smi::OID::of({1, 3, 7}), number_}});
    auto form = std::make_shared<const Form>(ResponseStatus::OK(), map);
    const auto expected = form->readResolve()->getMap();
    EXPECT_TRUE(variablesOf(StreamCatalog::read(StreamCatalog::write(form)))->equals(*expected));
    // The map and one of its arrays again after the form: back-references to them.
    auto items = lang::cast<lang::List>(
        StreamCatalog::read(StreamCatalog::write(lang::List::of({form, map, number_}))), "List");
    ASSERT_EQ(items->size(), 3u);
    EXPECT_TRUE(variablesOf(items->elements()[0])->equals(*expected));
    EXPECT_TRUE(sameBytes(items->elements()[1], *map));
    EXPECT_EQ(lang::cast<lang::ByteArray>(items->elements()[2], "[B")->bytes(), number_->bytes());
    // The map first, then the form referring back to it.
    items = lang::cast<lang::List>(
        StreamCatalog::read(StreamCatalog::write(lang::List::of({map, form}))), "List");
    EXPECT_TRUE(sameBytes(items->elements()[0], *map));
    EXPECT_TRUE(variablesOf(items->elements()[1])->equals(*expected));
}

TEST_F(WalkFormReading, MergesEqualKeysAsTheMapDoesBeforeDecoding) {
    // The later value of a key replaces the earlier before anything is decoded.
    auto variables = variablesOf(StreamCatalog::read(formStream(noVariable_, number_, true)));
    ASSERT_EQ(variables->size(), 1u);
    EXPECT_TRUE(variables->get(*smi::OID::of({1, 3, 5}))->equals(*smi::Integer32::of(72)));
    EXPECT_NE(readFailure(formStream(number_, noVariable_, true)).find("SerializationException"),
              std::string::npos);
    EXPECT_NE(readFailure(formStream(text_, noVariable_, false)).find("SerializationException"),
              std::string::npos);
    // A value of another class that a later one replaces is no failure either.
    EXPECT_EQ(variablesOf(StreamCatalog::read(formStream(str("x"), number_, true)))->size(), 1u);
    EXPECT_NE(readFailure(formStream(text_, str("x"), false)).find("ClassCastException"),
              std::string::npos);
    EXPECT_NE(
        readFailure(formStream(lang::IntArray::of({1}), text_, false)).find("ClassCastException"),
        std::string::npos);
}

TEST(StreamCatalog, ReadsADiscoveryFormWithoutConfigurationAndWithRepeatedRanges) {
    using Form = client::discovery::ClientDiscoveryRequest::SerializedFormV1;
    auto range = common::discovery::IpRangeImpl::restore(0x0A000001, 0x0A000008);
    auto form = std::make_shared<const Form>(
        8, 10, 1000, nullptr, get({1, 3, 6, 1, 2, 1, 1, 2, 0}),
        lang::List::of({range, common::discovery::IpRangeImpl::restore(0x0A000001, 0x0A000008)}),
        lang::Set::of({get({1, 3, 6, 1, 2, 1, 1, 5, 0})}));
    auto back = lang::cast<client::discovery::ClientDiscoveryRequest>(
        StreamCatalog::read(StreamCatalog::write(form)));
    EXPECT_TRUE(back->getConfigParams()->isEmpty());
    EXPECT_EQ(back->getRange()->size(), 1u);
    EXPECT_EQ(back->getCount(), 8);
    EXPECT_EQ(back->getTimeout(), 1000);
    EXPECT_EQ(back->getInterval(), 10);
}

TEST(StreamCatalog, WritesAFailureWithoutCauseAsItsOwnCause) {
    const Bytes stream =
        StreamCatalog::write(ThrowableValue::of(lang::IllegalStateException("no device")));
    const std::string dump = os::dumpStream(stream);
    const auto objects = objectHandles(dump, "java.lang.RuntimeException");
    ASSERT_EQ(objects.size(), 1u) << dump;
    EXPECT_NE(dump.find("TC_REFERENCE " + objects[0] + " -> object of java.lang.RuntimeException"),
              std::string::npos)
        << dump;
    auto back = lang::cast<ThrowableValue>(StreamCatalog::read(stream));
    EXPECT_EQ(back->javaClassName(), "java.lang.RuntimeException");
    EXPECT_EQ(back->getMessage(), "no device");
    EXPECT_TRUE(back->causeIsSelf());
    EXPECT_TRUE(back->getStackTrace().empty());
}

TEST(StreamCatalog, WritesACauseChainAndACauseSetToNothing) {
    const lang::RuntimeException outer("outer",
                                       std::make_exception_ptr(lang::IOException("inner")));
    auto back = lang::cast<ThrowableValue>(
        StreamCatalog::read(StreamCatalog::write(ThrowableValue::of(outer))));
    EXPECT_EQ(back->getMessage(), "outer");
    ASSERT_TRUE(back->getCause());
    EXPECT_EQ(back->getCause()->getMessage(), "inner");
    EXPECT_TRUE(back->getCause()->causeIsSelf());
    const lang::RuntimeException none("alone", std::exception_ptr());
    auto noCause = lang::cast<ThrowableValue>(
        StreamCatalog::read(StreamCatalog::write(ThrowableValue::of(none))));
    EXPECT_FALSE(noCause->causeIsSelf());
    EXPECT_EQ(noCause->getCause(), nullptr);
    auto plain = ThrowableValue::of(std::runtime_error("plain"));
    EXPECT_EQ(plain->getMessage(), "plain");
    EXPECT_TRUE(plain->causeIsSelf());
}

TEST(StreamCatalog, RefusesACycleBetweenFailures) {
    const lang::RuntimeException outer("outer",
                                       std::make_exception_ptr(lang::RuntimeException("inner")));
    Bytes stream = StreamCatalog::write(ThrowableValue::of(outer));
    const std::string dump = os::dumpStream(stream);
    std::vector<std::uint32_t> handles;
    for (const std::string& h : objectHandles(dump, "java.lang.RuntimeException"))
        handles.push_back(static_cast<std::uint32_t>(std::stoul(h, nullptr, 16)));
    ASSERT_EQ(handles.size(), 2u);
    // The inner failure's cause, a reference to itself, is made to refer to the outer one.
    const Bytes self{0x71, 0x00, 0x7E, static_cast<std::uint8_t>(handles[1] >> 8),
                     static_cast<std::uint8_t>(handles[1])};
    auto at = std::search(stream.begin(), stream.end(), self.begin(), self.end());
    ASSERT_NE(at, stream.end());
    at[3] = static_cast<std::uint8_t>(handles[0] >> 8);
    at[4] = static_cast<std::uint8_t>(handles[0]);
    EXPECT_NE(readFailure(stream).find("forms a cycle"), std::string::npos) << readFailure(stream);
}

struct Refusal {
    const char* name;
    std::function<Bytes()> stream;
    const char* message;
};

class StreamCatalogRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(StreamCatalogRefusal, FailsTheWholeStream) {
    const std::string failure = readFailure(GetParam().stream());
    EXPECT_NE(failure.find(GetParam().message), std::string::npos) << failure;
}

using RequestForm = client::ClientRequest::SerializedFormV1;
using ResponseForm = client::ClientResponse::SerializedFormV1;
using GetForm = SnmpGetParam::SnmpGetParamValue::SerializedFormV1;
using WalkForm = common::snmp::SnmpWalkParam::SnmpWalkParamValue::SerializedFormV1;

Bytes requestForm(std::shared_ptr<const lang::Map> config,
                  std::shared_ptr<const lang::Set> params) {
    return StreamCatalog::write(
        taskOf(std::make_shared<const RequestForm>(std::move(config), std::move(params))));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, StreamCatalogRefusal,
    testing::Values(
        Refusal{"ConfigurationKeyThatIsNoConfigParam",
                [] {
                    return requestForm(lang::Map::of({{str("SNMP_COMMUNITY"), ok(str("public"))}}),
                                       lang::Set::empty());
                },
                "configParams holds a java.lang.String"},
        Refusal{"ConfigurationValueThatIsNoParamValue",
                [] {
                    return requestForm(
                        lang::Map::of({{ConfigParam::SNMP_COMMUNITY(), str("public")}}),
                        lang::Set::empty());
                },
                "configParams holds a java.lang.String"},
        Refusal{"RequestParameterThatIsNoParam",
                [] { return requestForm(lang::Map::empty(), lang::Set::of({str("x")})); },
                "requestParams holds a java.lang.String"},
        Refusal{"RequestWithoutParameters", [] { return requestForm(lang::Map::empty(), nullptr); },
                "requestParams is null"},
        Refusal{"ResponseWithoutConfiguration",
                [] {
                    return StreamCatalog::write(
                        std::make_shared<const ResponseForm>(nullptr, lang::Map::empty()));
                },
                "null"},
        Refusal{
            "SnmpGetParamKeyThatIsNoOid",
            [] {
                return rename(StreamCatalog::write(
                                  taskOf(std::make_shared<const common::pjl::PjlParam>("x"))),
                              common::pjl::PjlParam::JAVA_CLASS_NAME,
                              SnmpGetParam::JAVA_CLASS_NAME);
            },
            "SnmpGetParam.parameter holds a java.lang.String where a org.snmp4j.smi.OID belongs"},
        Refusal{"HeadersThatAreNotTextToText",
                [] {
                    auto request = common::http::HttpRequest::restore(
                        "GET", "/", nullptr, std::nullopt,
                        lang::Map::of({{str("Accept"), lang::Long::of(1)}}));
                    return StreamCatalog::write(
                        std::make_shared<const common::http::HttpParam>(request));
                },
                "HttpRequest.headers value holds a java.lang.Long"},
        Refusal{"WalkEntryThatIsNoBytes",
                [] {
                    return StreamCatalog::write(std::make_shared<const WalkForm>(
                        ResponseStatus::OK(), lang::Map::of({{smi::OID::of({1, 3}), str("x")}})));
                },
                "ClassCastException"},
        Refusal{"GetValueBytesThatAreNoVariable",
                [] {
                    return StreamCatalog::write(std::make_shared<const GetForm>(
                        ResponseStatus::OK(),
                        lang::ByteArray::of(std::vector<std::uint8_t>{0x99, 0x00})));
                },
                "SerializationException"},
        Refusal{"TwoFieldsOfOneName",
                [] {
                    return rename(StreamCatalog::write(std::make_shared<const v1::TaskData>(
                                      "t", nullptr, v1::TaskStateReferences::RUNNING())),
                                  "type", "data");
                },
                "duplicate field data"},
        Refusal{"StateWhereATypeBelongs",
                [] {
                    // A TaskStateReference under the type field: same shape, other class.
                    auto stream = StreamCatalog::write(std::make_shared<const v1::TaskData>(
                        "t", v1::TaskTypeReferences::QUERY(), nullptr));
                    return rename(stream, v1::TaskTypeReference::JAVA_CLASS_NAME,
                                  v1::TaskStateReference::JAVA_CLASS_NAME);
                },
                "TaskData.type holds a com.corvanta.connector.api.v1.TaskStateReference"},
        Refusal{"ClassOutsideTheCatalogue",
                [] {
                    return rename(StreamCatalog::write(taskOf(nullptr)),
                                  v1::TaskTypeReference::JAVA_CLASS_NAME,
                                  "com.corvanta.connector.api.v1.TaskKindReference");
                },
                "com.corvanta.connector.api.v1.TaskKindReference; class not accepted"},
        Refusal{"OtherSerialVersion",
                [] {
                    Bytes stream = StreamCatalog::write(taskOf(nullptr));
                    // TaskData's serial version follows its name: 00 00 00 00 00 00 00 01.
                    const std::string_view name = v1::TaskData::JAVA_CLASS_NAME;
                    stream[8 + name.size() + 7] = 2;
                    return stream;
                },
                "stream classdesc serialVersionUID = 2, local class serialVersionUID = 1"},
        Refusal{"UnsignedValueOutOfRange",
                [] {
                    Bytes stream =
                        StreamCatalog::write(std::make_shared<const smi::UnsignedInteger32>(5));
                    stream[stream.size() - 5] = 1;  // 0x0000000100000005
                    return stream;
                },
                "outside 0 to 4294967295"},
        Refusal{"NullOfAnotherSyntax",
                [] {
                    Bytes stream = StreamCatalog::write(smi::Null::instance());
                    stream.back() = 7;
                    return stream;
                },
                "Invalid Null syntax: 7"},
        Refusal{"ValueOfAReplacedClassItself",
                [] {
                    // The value classes never travel as themselves; only their forms do.
                    return rename(StreamCatalog::write(taskOf(nullptr)),
                                  v1::TaskData::JAVA_CLASS_NAME,
                                  client::ClientRequest::JAVA_CLASS_NAME);
                },
                "class not accepted"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(StreamCatalog, RefusesToWriteWhatHasNoStreamForm) {
    // A response without configuration, and an IP address variable (no catalogued stream form).
    EXPECT_THROW(StreamCatalog::write(
                     std::make_shared<const client::ClientResponse>(lang::Map::empty(), nullptr)),
                 lang::NullPointerException);
    EXPECT_THROW(StreamCatalog::write(ok(smi::IpAddress::parse("10.0.0.1"))),
                 os::NotSerializableException);
}

}  // namespace
