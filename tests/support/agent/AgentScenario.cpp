#include "support/agent/AgentScenario.h"

#include <thread>

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/TaskDataEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/OID.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/api/common/tipsi/TipsiParam.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/Message.h"

namespace support::agent {

namespace {

namespace lang = platform::lang;
namespace common = tavrel::api::common;
namespace v1 = connector::api::v1;
using common::ConfigParam;
using common::ParamValue;
using common::ResponseStatus;

lang::Ref ok(lang::Ref value) {
    return std::make_shared<const ParamValue>(std::move(value), ResponseStatus::OK());
}

support::http::TestHttpServer::Options webOptions(const std::string& ip) {
    support::http::TestHttpServer::Options options;
    options.address = ip;
    options.port = 80;
    return options;
}

}  // namespace

DemoDevice::DemoDevice(std::string ip)
    : ip_(std::move(ip)),
      printer_(ip_, 9300),
      web_(support::http::TestHttpServer::routes(
               {{"/status",
                 support::http::Reply::of(200, "ready", {{"Content-Type", "text/plain"}})}}),
           webOptions(ip_)) {
    printer_.setHandler([](const support::tipsi::HostCommand& command) {
        support::tipsi::Answer answer;
        answer.flags = 0x40;
        answer.commandOrLu = command.commandOrLu;
        answer.data.assign(command.data.rbegin(), command.data.rend());
        return support::tipsi::answer(command, answer);
    });
}

common::Param::Ptr DemoTasks::sysNameGet() {
    static const common::Param::Ptr param =
        std::make_shared<const common::snmp::SnmpGetParam>("1.3.6.1.2.1.1.5.0");
    return param;
}

common::Param::Ptr DemoTasks::systemWalk() {
    static const common::Param::Ptr param =
        std::make_shared<const common::snmp::SnmpWalkParam>("1.3.6.1.2.1.1");
    return param;
}

common::Param::Ptr DemoTasks::tipsiCommand() {
    using common::tipsi::message::CommandHeader;
    using common::tipsi::message::Message;
    using common::tipsi::message::MessageHeader;
    static const common::Param::Ptr param =
        std::make_shared<const common::tipsi::TipsiParam>(std::make_shared<const Message>(
            std::make_shared<const CommandHeader>(
                false, MessageHeader::SourceOrDestination::COMPONENT(), true, 0x11),
            lang::ByteArray::of(std::vector<std::uint8_t>{1, 2, 3, 4})));
    return param;
}

common::Param::Ptr DemoTasks::httpStatus() {
    static const common::Param::Ptr param =
        std::make_shared<const common::http::HttpParam>(common::http::HttpRequest::get("/status"));
    return param;
}

std::shared_ptr<const v1::TaskData> DemoTasks::query(const std::string& id, const std::string& ip) {
    auto request = std::make_shared<const tavrel::api::client::ClientRequest>(
        std::vector<lang::Ref>{sysNameGet(), systemWalk(), tipsiCommand(), httpStatus()},
        lang::Map::of({
            {ConfigParam::IP_ADDRESS(), ok(lang::String::of(ip))},
            {ConfigParam::SNMP_VERSION(), ok(common::SnmpVersion::SNMP_V2C())},
            {ConfigParam::SNMP_COMMUNITY(), ok(lang::String::of("public"))},
            {ConfigParam::SNMP_TIMEOUT(), ok(lang::Long::of(1000))},
            {ConfigParam::SNMP_RETRIES(), ok(lang::Integer::of(1))},
            {ConfigParam::TIPSI_TIMEOUT(), ok(lang::Long::of(3000))},
        }));
    return std::make_shared<const v1::TaskData>(id, v1::TaskTypeReferences::QUERY(), request);
}

std::shared_ptr<const v1::TaskData> DemoTasks::discover(const std::string& id,
                                                        const std::string& first,
                                                        const std::string& last,
                                                        std::int64_t timeoutMillis,
                                                        std::int64_t intervalMillis) {
    auto range = std::make_shared<const common::discovery::IpRangeImpl>(first, last);
    const std::int64_t count = static_cast<std::int64_t>(common::discovery::IpRangeImpl::toNumber(
                                   *platform::selector::IpAddress::parse(last))) -
                               static_cast<std::int64_t>(common::discovery::IpRangeImpl::toNumber(
                                   *platform::selector::IpAddress::parse(first))) +
                               1;
    auto request = std::make_shared<const tavrel::api::client::discovery::ClientDiscoveryRequest>(
        std::vector<lang::Ref>{range}, count, timeoutMillis, intervalMillis,
        std::static_pointer_cast<const common::snmp::SnmpGetParam>(sysNameGet()),
        std::vector<lang::Ref>{sysNameGet()},
        lang::Map::of({
            {ConfigParam::SNMP_COMMUNITY(), ok(lang::String::of("public"))},
            {ConfigParam::SNMP_RETRIES(), ok(lang::Integer::of(0))},
        }));
    return std::make_shared<const v1::TaskData>(id, v1::TaskTypeReferences::DISCOVER(), request);
}

std::string describe(const v1::TaskResponse& response) {
    std::string text = "task " + response.getId().value_or("null") + ": " +
                       (response.getState() ? response.getState()->toString() : "null");
    text += ", progress ";
    text += response.getProgress() ? std::to_string(*response.getProgress()) : "null";
    text += ", data ";
    text += response.getData() ? response.getData()->toString() : "null";
    return text;
}

AgentServer::AgentServer() = default;

std::string AgentServer::serverUrl() const {
    std::string url = server_.url("");
    return url;
}

bool AgentServer::awaitAgent(std::size_t connection, std::chrono::milliseconds timeout) {
    return server_.awaitConnections(connection + 1, timeout) &&
           server_.awaitFrames(connection, 1, timeout);
}

std::shared_ptr<const v1::AgentCredentials> AgentServer::credentials(std::size_t connection) const {
    const auto frames = server_.frames(connection);
    if (frames.empty() || !frames.front().text) return nullptr;
    return connector::api::v1::encoder::CredentialsEncoder().decode(frames.front().payload);
}

void AgentServer::sendTask(std::size_t connection,
                           const std::shared_ptr<const v1::TaskData>& task) {
    server_.sendBinary(connection, connector::api::v1::encoder::TaskDataEncoder::serialize(task));
}

void AgentServer::sendText(std::size_t connection, std::string text) {
    server_.sendText(connection, std::move(text));
}

std::vector<std::shared_ptr<const v1::TaskResponse>> AgentServer::responses(
    std::size_t connection) const {
    std::vector<std::shared_ptr<const v1::TaskResponse>> decoded;
    const auto frames = server_.frames(connection);
    const connector::api::v1::encoder::TaskResponseEncoder decoder;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].text) continue;
        const auto bytes = frames[i].bytes();
        decoded.push_back(decoder.decode(std::span<const std::uint8_t>(bytes)));
    }
    return decoded;
}

std::vector<std::shared_ptr<const v1::TaskResponse>> AgentServer::responsesOf(
    std::size_t connection, const std::string& taskId) const {
    std::vector<std::shared_ptr<const v1::TaskResponse>> selected;
    for (auto& response : responses(connection))
        if (response->getId() == taskId) selected.push_back(response);
    return selected;
}

std::shared_ptr<const v1::TaskResponse> AgentServer::awaitState(
    std::size_t connection, const std::string& taskId, const std::string& state,
    std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto& response : responsesOf(connection, taskId))
            if (response->getState() && response->getState()->getName() == state) return response;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace support::agent
