#include "connector/api/v1/stream/WireGraphs.h"

#include <limits>
#include <mutex>
#include <typeindex>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/stream/ThrowableValue.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/TimeTicks.h"
#include "platform/snmp/smi/UnsignedInteger32.h"
#include "support/jdk/GraphCompare.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/discovery/HostnameRangeImpl.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/http/HttpResponse.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/api/common/tipsi/TipsiParam.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/api/common/usb/UsbBulkParam.h"
#include "tavrel/api/common/usb/UsbControlParam.h"
#include "tavrel/api/common/usb/UsbHostParam.h"
#include "tavrel/api/common/usb/UsbIoCtlParam.h"

namespace wire_test {

namespace {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
namespace common = tavrel::api::common;
namespace client = tavrel::api::client;
namespace v1 = connector::api::v1;
using common::ConfigParam;
using common::ParamValue;
using common::ResponseStatus;
using common::tipsi::message::CommandHeader;
using common::tipsi::message::Message;
using common::tipsi::message::MessageHeader;
using common::tipsi::message::ResponseHeader;
using lang::Ref;

Ref str(std::string s) {
    return lang::String::of(std::move(s));
}
smi::OIDRef oid(std::initializer_list<std::uint32_t> v) {
    return smi::OID::of(v);
}
std::shared_ptr<const lang::ByteArray> bytes(std::vector<std::uint8_t> v) {
    return lang::ByteArray::of(std::move(v));
}
Ref ok(Ref value) {
    return std::make_shared<const ParamValue>(std::move(value), ResponseStatus::OK());
}
std::shared_ptr<const lang::Map> textMap(
    std::initializer_list<std::pair<std::string, std::string>> kv) {
    lang::Map::Builder b;
    for (const auto& [k, v] : kv) b.put(str(k), str(v));
    return b.build();
}

std::shared_ptr<const lang::Map> fullConfig() {
    auto errors = lang::Map::of({{oid({1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0}), smi::Counter32::of(3)}});
    return lang::Map::of({
        {ConfigParam::SNMP_VERSION(), ok(common::SnmpVersion::SNMP_V3())},
        {ConfigParam::IP_ADDRESS(), ok(str("192.168.1.20"))},
        {ConfigParam::HOSTNAME(), ok(str("printer.example"))},
        {ConfigParam::TIPSI_TIMEOUT(), ok(lang::Long::of(15000))},
        {ConfigParam::SNMP_TIMEOUT(), ok(lang::Long::of(2000))},
        {ConfigParam::SNMP_RETRIES(), ok(lang::Integer::of(1))},
        {ConfigParam::SNMP_COMMUNITY(), ok(str("public"))},
        {ConfigParam::SNMP_CONTEXT(), ok(str(""))},
        {ConfigParam::SNMP_CONTEXT_ENGINE_ID(), ok(str("80001f8880"))},
        {ConfigParam::SNMP_SECURITY_NAME(), ok(str("shaaesUser"))},
        {ConfigParam::SNMP_SECURITY_LEVEL(), ok(lang::Integer::of(3))},
        {ConfigParam::SNMP_AUTH_ALGORITHM(), ok(oid({1, 3, 6, 1, 6, 3, 10, 1, 1, 3}))},
        {ConfigParam::SNMP_PRIV_ALGORITHM(), ok(oid({1, 3, 6, 1, 6, 3, 10, 1, 2, 4}))},
        {ConfigParam::SNMP_AUTH_PASSWORD(), ok(str("sha\xC3\xA9 <auth>"))},
        {ConfigParam::SNMP_PRIV_PASSWORD(), ok(str(std::string("priv\0pass", 9)))},
        {ConfigParam::SNMP_ERROR(),
         std::make_shared<const ParamValue>(errors, ResponseStatus::ERROR())},
        {ConfigParam::IGNORE_NONRESPONDING(), ok(lang::Boolean::of(true))},
    });
}

std::vector<Ref> allParams() {
    namespace usb = common::usb;
    return {
        std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 5, 0})),
        std::make_shared<const common::snmp::SnmpWalkParam>(oid({1, 3, 6, 1, 2, 1, 43, 10})),
        std::make_shared<const common::http::HttpParam>(common::http::HttpRequest::get(
            "/status?page=1", textMap({{"Accept", "text/html"}, {"X-Trace", "1"}}))),
        std::make_shared<const common::http::HttpParam>(common::http::HttpRequest::post(
            "/upload", bytes({1, 2, 255}), "application/octet-stream")),
        std::make_shared<const common::pjl::PjlParam>("@PJL INFO STATUS"),
        usb::UsbHostParam::VID(),
        std::make_shared<const usb::UsbControlParam>(bytes({0xC0, 6, 0, 1})),
        std::make_shared<const usb::UsbBulkParam>(bytes({})),
        std::make_shared<const usb::UsbIoCtlParam>(bytes({1, 2, 3, 4, 0xAA, 0xBB})),
        std::make_shared<const common::tipsi::TipsiParam>(std::make_shared<const Message>(
            std::make_shared<const CommandHeader>(
                false, MessageHeader::SourceOrDestination::COMPONENT(), true, 0x12),
            bytes({0x10, 0x20}))),
    };
}

Ref queryTaskSmall() {
    auto request = std::make_shared<const client::ClientRequest>(
        std::vector<Ref>{
            std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 5, 0}))},
        lang::Map::of({{ConfigParam::SNMP_COMMUNITY(), ok(str("public"))}}));
    return std::make_shared<const v1::TaskData>("t-1", v1::TaskTypeReferences::QUERY(), request);
}

Ref queryTaskFull() {
    auto request = std::make_shared<const client::ClientRequest>(allParams(), fullConfig());
    return std::make_shared<const v1::TaskData>("t-full", v1::TaskTypeReferences::QUERY(), request);
}

Ref discoverTask() {
    using common::discovery::HostnameRangeImpl;
    using common::discovery::IpRangeImpl;
    std::vector<Ref> ranges{IpRangeImpl::restore(static_cast<std::int32_t>(0xC0A80001),
                                                 static_cast<std::int32_t>(0xC0A800FE)),
                            std::make_shared<const HostnameRangeImpl>(
                                std::vector<std::string>{"printer1", "printer2"})};
    auto request = std::make_shared<const client::discovery::ClientDiscoveryRequest>(
        ranges, 256, 1000, 10,
        std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 2, 0})),
        std::vector<Ref>{
            std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 5, 0}))},
        lang::Map::of({{ConfigParam::SNMP_VERSION(), ok(common::SnmpVersion::SNMP_V1())}}));
    return std::make_shared<const v1::TaskData>("t-scan", v1::TaskTypeReferences::DISCOVER(),
                                                request);
}

Ref responseSucceeded() {
    using GetValue = common::snmp::SnmpGetParam::SnmpGetParamValue;
    auto walkParam =
        std::make_shared<const common::snmp::SnmpWalkParam>(oid({1, 3, 6, 1, 2, 1, 43, 10}));
    auto walk = lang::Map::of(
        {{oid({1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1}), smi::Counter32::of(12345)},
         {oid({1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 2}), smi::OctetString::fromString("abc")}});
    auto values = lang::Map::of({
        {std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 5, 0})),
         std::make_shared<const GetValue>(smi::OctetString::fromString("abc"),
                                          ResponseStatus::OK())},
        {std::make_shared<const common::snmp::SnmpGetParam>(oid({1, 3, 6, 1, 2, 1, 1, 6, 0})),
         std::make_shared<const GetValue>(nullptr, ResponseStatus::ERROR())},
        {walkParam, walkParam->getValidValue(walk)},
        {std::make_shared<const common::http::HttpParam>(common::http::HttpRequest::get("/")),
         ok(std::make_shared<const common::http::HttpResponse>(
             bytes({'o', 'k'}), "text/plain", 200, textMap({{"Content-Type", "text/plain"}})))},
        {std::make_shared<const common::tipsi::TipsiParam>(std::make_shared<const Message>(
             std::make_shared<const CommandHeader>(
                 true, MessageHeader::SourceOrDestination::LOGICAL_UNIT(), false, -3),
             bytes({0x01}))),
         ok(std::make_shared<const Message>(
             std::make_shared<const ResponseHeader>(
                 MessageHeader::SourceOrDestination::COMPONENT(), true,
                 ResponseHeader::CommandDataCheckType::DATA_ERROR(),
                 ResponseHeader::PrinterStatus::OPERATOR_REQUIRED(), 7),
             bytes({0x01, 0xAB})))},
        {common::usb::UsbHostParam::SERIAL_NUMBER(),
         std::make_shared<const ParamValue>(nullptr, ResponseStatus::NOT_SUPPORTED())},
    });
    auto response = std::make_shared<const client::ClientResponse>(values, fullConfig());
    return std::make_shared<const v1::TaskResponse>("t-full", std::nullopt, response,
                                                    v1::TaskStateReferences::SUCCEEDED());
}

Ref responseWalkSmall() {
    auto walkParam =
        std::make_shared<const common::snmp::SnmpWalkParam>(oid({1, 3, 6, 1, 2, 1, 43}));
    auto walk =
        lang::Map::of({{oid({1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 1, 1}), smi::Integer32::of(5)}});
    auto response = std::make_shared<const client::ClientResponse>(
        lang::Map::of({{walkParam, walkParam->getValidValue(walk)}}),
        lang::Map::of({{ConfigParam::IP_ADDRESS(), ok(str("10.0.0.1"))}}));
    return std::make_shared<const v1::TaskResponse>("t-3", std::nullopt, response,
                                                    v1::TaskStateReferences::SUCCEEDED());
}

Ref variables() {
    return ok(lang::List::of({oid({1, 3, 6, 4294967295u}), smi::Integer32::of(-5),
                              std::make_shared<const smi::UnsignedInteger32>(4294967295u),
                              smi::Counter32::of(7), smi::Gauge32::of(8), smi::TimeTicks::of(9),
                              smi::Counter64::of(std::numeric_limits<std::uint64_t>::max()),
                              smi::OctetString::fromString("abc"), smi::Opaque::of({0x9F, 0x78}),
                              smi::Null::instance(), smi::Null::noSuchObject()}));
}

Ref sharedConfigParam() {
    const auto& hostname = ConfigParam::HOSTNAME();
    auto response = std::make_shared<const client::ClientResponse>(
        lang::Map::of({{hostname, ok(str("b.example"))}}),
        lang::Map::of({{hostname, ok(str("a.example"))}}));
    return std::make_shared<const v1::TaskResponse>("t-4", std::nullopt, response,
                                                    v1::TaskStateReferences::SUCCEEDED());
}

Ref responseFailed() {
    return std::make_shared<const v1::TaskResponse>(
        "t-5", std::nullopt, v1::stream::ThrowableValue::of(lang::RuntimeException("boom")),
        v1::TaskStateReferences::FAILED());
}

Ref responseFailedWithCause() {
    const lang::RuntimeException failure(
        "outer", std::make_exception_ptr(lang::RuntimeException("inner \xC3\xA9")));
    return std::make_shared<const v1::TaskResponse>(
        "t-6", 0.5, v1::stream::ThrowableValue::of(failure), v1::TaskStateReferences::FAILED());
}

Ref optionalText(const std::optional<std::string>& text) {
    return text ? str(*text) : nullptr;
}

}  // namespace

const std::vector<WireCase>& wireCases() {
    static const std::vector<WireCase> cases{
        {"queryTaskSmall", queryTaskSmall, true, true},
        {"queryTaskFull", queryTaskFull, false, true},
        {"discoverTask", discoverTask, false, true},
        {"responseSucceeded", responseSucceeded, false, true},
        {"responseRunning",
         [] {
             return std::make_shared<const v1::TaskResponse>("t-2", 0.25, nullptr,
                                                             v1::TaskStateReferences::RUNNING());
         },
         true, true},
        {"responseWalkSmall", responseWalkSmall, true, true},
        {"variables", variables, true, true},
        {"sharedConfigParam", sharedConfigParam, true, true},
        // A JDK 17 failure carries classes outside the catalogue (its empty suppressed list).
        {"responseFailed", responseFailed, false, false},
        {"responseFailedWithCause", responseFailedWithCause, false, false},
    };
    return cases;
}

void registerModelComparison() {
    static std::once_flag once;
    std::call_once(once, [] {
        using support::jdk::registerFields;
        const auto param = [](const lang::Object& o, std::vector<Ref>& f) {
            f.push_back(static_cast<const common::Param&>(o).getParameter());
        };
        for (std::type_index t : {std::type_index(typeid(ConfigParam)),
                                  std::type_index(typeid(common::snmp::SnmpGetParam)),
                                  std::type_index(typeid(common::snmp::SnmpWalkParam)),
                                  std::type_index(typeid(common::http::HttpParam)),
                                  std::type_index(typeid(common::pjl::PjlParam)),
                                  std::type_index(typeid(common::usb::UsbHostParam)),
                                  std::type_index(typeid(common::usb::UsbControlParam)),
                                  std::type_index(typeid(common::usb::UsbBulkParam)),
                                  std::type_index(typeid(common::usb::UsbIoCtlParam)),
                                  std::type_index(typeid(common::tipsi::TipsiParam))})
            registerFields(t, param);
        const auto value = [](const lang::Object& o, std::vector<Ref>& f) {
            const auto& v = static_cast<const ParamValue&>(o);
            f.push_back(v.getValue());
            f.push_back(v.getStatus());
        };
        registerFields(typeid(ParamValue), value);
        registerFields(typeid(common::snmp::SnmpGetParam::SnmpGetParamValue), value);
        registerFields(typeid(common::snmp::SnmpWalkParam::SnmpWalkParamValue), value);
        registerFields(typeid(client::ClientRequest),
                       [](const lang::Object& o, std::vector<Ref>& f) {
                           const auto& r = static_cast<const client::ClientRequest&>(o);
                           f.push_back(r.getParams());
                           f.push_back(r.getConfigParams());
                       });
        registerFields(typeid(client::ClientResponse),
                       [](const lang::Object& o, std::vector<Ref>& f) {
                           const auto& r = static_cast<const client::ClientResponse&>(o);
                           f.push_back(r.getValue());
                           f.push_back(r.getConfig());
                       });
        registerFields(typeid(client::discovery::ClientDiscoveryRequest), [](const lang::Object& o,
                                                                             std::vector<Ref>& f) {
            const auto& r = static_cast<const client::discovery::ClientDiscoveryRequest&>(o);
            f.push_back(r.getRange());
            f.push_back(lang::Long::of(r.getCount()));
            f.push_back(lang::Long::of(r.getTimeout()));
            f.push_back(lang::Long::of(r.getInterval()));
            f.push_back(r.getQueryParam());
            f.push_back(r.getRequestParams());
            f.push_back(r.getConfigParams());
        });
        registerFields(
            typeid(common::http::HttpRequest), [](const lang::Object& o, std::vector<Ref>& f) {
                const auto& r = static_cast<const common::http::HttpRequest&>(o);
                f.insert(f.end(), {optionalText(r.getMethod()), optionalText(r.getPath()),
                                   r.getContent(), optionalText(r.getMediaType()), r.getHeaders()});
            });
        registerFields(typeid(common::http::HttpResponse),
                       [](const lang::Object& o, std::vector<Ref>& f) {
                           const auto& r = static_cast<const common::http::HttpResponse&>(o);
                           f.insert(f.end(), {r.getContent(), optionalText(r.getMediaType()),
                                              lang::Integer::of(r.getStatus()), r.getHeaders()});
                       });
        registerFields(typeid(Message), [](const lang::Object& o, std::vector<Ref>& f) {
            const auto& m = static_cast<const Message&>(o);
            f.push_back(m.getHeader());
            f.push_back(m.getData());
        });
        registerFields(typeid(v1::TaskData), [](const lang::Object& o, std::vector<Ref>& f) {
            const auto& t = static_cast<const v1::TaskData&>(o);
            f.insert(f.end(), {optionalText(t.getId()), t.getType(), t.getData()});
        });
        registerFields(typeid(v1::TaskResponse), [](const lang::Object& o, std::vector<Ref>& f) {
            const auto& t = static_cast<const v1::TaskResponse&>(o);
            f.insert(f.end(), {optionalText(t.getId()),
                               t.getProgress() ? lang::Double::of(*t.getProgress()) : nullptr,
                               t.getData(), t.getState()});
        });
        registerFields(typeid(v1::stream::ThrowableValue), [](const lang::Object& o,
                                                              std::vector<Ref>& f) {
            const auto& t = static_cast<const v1::stream::ThrowableValue&>(o);
            f.insert(f.end(), {str(std::string(t.javaClassName())), optionalText(t.getMessage()),
                               lang::Boolean::of(t.causeIsSelf()), t.getCause()});
        });
    });
}

}  // namespace wire_test
