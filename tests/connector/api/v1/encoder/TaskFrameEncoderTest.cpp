// The binary frames of tasks and task responses: the committed fixtures were written by the
// JDK's ObjectOutputStream from the Java peer classes (peer.WireCases, "write").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/encoder/TaskDataEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"
#include "connector/api/v1/stream/StreamCatalog.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Collections.h"
#include "platform/objectstream/StreamExceptions.h"
#include "platform/snmp/smi/OID.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/exception/SerializationException.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"

namespace {

namespace lang = platform::lang;
namespace v1 = connector::api::v1;
namespace common = tavrel::api::common;
namespace client = tavrel::api::client;
using Bytes = std::vector<std::uint8_t>;
using common::exception::SerializationException;
using v1::encoder::TaskDataEncoder;
using v1::encoder::TaskResponseEncoder;

Bytes fixture(const std::string& name) {
    std::ifstream in(
        std::string(AGENT_SOURCE_DIR) + "/tests/connector/api/v1/encoder/fixtures/" + name,
        std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<const v1::TaskResponse> running(double progress) {
    return std::make_shared<const v1::TaskResponse>("t-2", progress, nullptr,
                                                    v1::TaskStateReferences::RUNNING());
}

// The cause a SerializationException carries, as text.
template <class F>
std::string causeOf(F&& call) {
    try {
        call();
    } catch (const SerializationException& e) {
        return lang::describe(e.getCause());
    }
    return "no SerializationException";
}

TEST(TaskDataEncoder, DecodesTheServersQuery) {
    auto task = TaskDataEncoder().decode(fixture("queryTaskSmall.ser"));
    EXPECT_EQ(task->getId(), "t-1");
    EXPECT_TRUE(task->getType()->equals(*v1::TaskTypeReferences::QUERY()));
    auto request = lang::cast<client::ClientRequest>(task->getData());
    ASSERT_EQ(request->getParams()->size(), 1u);
    auto param = lang::cast<common::snmp::SnmpGetParam>(request->getParams()->elements()[0]);
    EXPECT_EQ(param->getOid()->toString(), "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(
        common::ConfigParam::SNMP_COMMUNITY()->get(*request->getConfigParams())->getString(""),
        "public");
    EXPECT_EQ(common::ConfigParam::HOSTNAME()->get(*request->getConfigParams())->getString("none"),
              "none");
}

TEST(TaskDataEncoder, DecodesTheServersDiscovery) {
    auto task = TaskDataEncoder().decode(fixture("discoverTask.ser"));
    EXPECT_TRUE(task->getType()->equals(*v1::TaskTypeReferences::DISCOVER()));
    auto request = lang::cast<client::discovery::ClientDiscoveryRequest>(task->getData());
    EXPECT_EQ(request->getCount(), 256);
    EXPECT_EQ(request->getTimeout(), 1000);
    EXPECT_EQ(request->getInterval(), 10);
    EXPECT_EQ(request->getRange()->size(), 2u);
    EXPECT_EQ(request->getQueryParam()->getOid()->toString(), "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(common::ConfigParam::SNMP_VERSION()->get(*request->getConfigParams())->getValue(),
              common::SnmpVersion::SNMP_V1());
    EXPECT_NO_THROW(TaskDataEncoder().decode(fixture("queryTaskFull.ser")));
}

TEST(TaskDataEncoder, DecodesOnlyTheFramesOwnBytes) {
    const Bytes stream = fixture("queryTaskSmall.ser");
    // Junk before the position and after the limit is no part of the frame.
    Bytes backing{0xDE, 0xAD};
    backing.insert(backing.end(), stream.begin(), stream.end());
    backing.insert(backing.end(), {0x00, 0x01});
    auto buffer = lang::ByteBuffer::wrap(backing, 2, stream.size());
    EXPECT_EQ(TaskDataEncoder().decode(buffer)->getId(), "t-1");
    // Bytes after the first object inside the frame are ignored.
    Bytes longer = stream;
    longer.insert(longer.end(), {0x73, 0x72, 0xFF});
    EXPECT_EQ(TaskDataEncoder().decode(longer)->getId(), "t-1");
    EXPECT_TRUE(TaskDataEncoder().willDecode(buffer));
}

TEST(TaskDataEncoder, FailsOtherObjectsWithAClassCastFailure) {
    EXPECT_THROW(TaskDataEncoder().decode(fixture("responseRunning.ser")),
                 lang::ClassCastException);
    EXPECT_THROW(TaskDataEncoder().decode(Bytes{0xAC, 0xED, 0x00, 0x05, 0x70}),
                 lang::ClassCastException);
    EXPECT_THROW(TaskResponseEncoder().decode(fixture("queryTaskSmall.ser")),
                 lang::ClassCastException);
}

TEST(TaskDataEncoder, FailsBadStreamsWithTheSerializationFailure) {
    EXPECT_NE(causeOf([] {
                  TaskDataEncoder().decode(Bytes{0xAC, 0xED, 0x00, 0x06, 0x70});
              }).find("java.io.StreamCorruptedException: invalid stream header: 0xaced0006"),
              std::string::npos);
    const Bytes whole = fixture("queryTaskSmall.ser");
    ASSERT_GT(whole.size(), 1u);
    const Bytes truncated(whole.begin(), whole.end() - 1);
    EXPECT_NE(causeOf([&] { TaskDataEncoder().decode(truncated); }).find("java.io.EOFException"),
              std::string::npos);
    Bytes huge(16 * 1024 * 1024 + 1, 0);
    std::copy(whole.begin(), whole.end(), huge.begin());
    EXPECT_NE(causeOf([&] {
                  TaskDataEncoder().decode(huge);
              }).find("exceeds the limit of 16777216 bytes"),
              std::string::npos);
}

TEST(TaskDataEncoder, EncodesWhatItDecodes) {
    auto task = TaskDataEncoder().decode(fixture("queryTaskSmall.ser"));
    const lang::ByteBuffer frame = TaskDataEncoder().encode(task);
    EXPECT_EQ(frame.position(), 0u);
    EXPECT_EQ(frame.limit(), frame.capacity());
    EXPECT_TRUE(TaskDataEncoder().decode(frame)->equals(*task));
    // Values holding byte arrays compare them by identity: compare the frames instead.
    const Bytes full =
        TaskDataEncoder::serialize(TaskDataEncoder().decode(fixture("queryTaskFull.ser")));
    EXPECT_EQ(TaskDataEncoder::serialize(TaskDataEncoder().decode(full)), full);
}

TEST(TaskResponseEncoder, EncodesTheBytesTheServerLinkSends) {
    auto response = running(0.25);
    const lang::ByteBuffer frame = TaskResponseEncoder().encode(response);
    const Bytes sent = TaskResponseEncoder::serialize(response);
    EXPECT_EQ(Bytes(frame.array().begin(), frame.array().end()), sent);
    EXPECT_EQ(frame.limit(), sent.size());
    // And they are the JDK's bytes for the same response.
    EXPECT_EQ(sent, fixture("responseRunning.ser"));
    auto back = TaskResponseEncoder().decode(frame);
    EXPECT_EQ(back->getProgress(), 0.25);
    EXPECT_TRUE(back->getState()->equals(*v1::TaskStateReferences::RUNNING()));
    EXPECT_NO_THROW(TaskResponseEncoder().decode(fixture("responseSucceeded.ser")));
}

TEST(TaskResponseEncoder, WritesAbsentProgressAndDataAsNullInFieldOrder) {
    auto response = std::make_shared<const v1::TaskResponse>("t", std::nullopt, nullptr,
                                                             v1::TaskStateReferences::STOPPED());
    const Bytes stream = TaskResponseEncoder::serialize(response);
    const std::string text(stream.begin(), stream.end());
    const auto data = text.find(
        "\x00\x04"
        "data",
        0, 6);
    const auto id = text.find(
        "\x00\x02"
        "id",
        0, 4);
    const auto progress = text.find(
        "\x00\x08"
        "progress",
        0, 10);
    const auto state = text.find(
        "\x00\x05"
        "state",
        0, 7);
    EXPECT_LT(data, id);
    EXPECT_LT(id, progress);
    EXPECT_LT(progress, state);
    auto back = TaskResponseEncoder().decode(stream);
    EXPECT_FALSE(back->getProgress());
    EXPECT_EQ(back->getData(), nullptr);
}

TEST(TaskResponseEncoder, FailsValuesThatCannotBeWrittenWithTheSerializationFailure) {
    auto bad = std::make_shared<const v1::TaskResponse>(
        "t", std::nullopt,
        std::make_shared<const client::ClientResponse>(lang::Map::empty(), nullptr),
        v1::TaskStateReferences::SUCCEEDED());
    EXPECT_NE(causeOf([&] { TaskResponseEncoder().encode(bad); }).find("NullPointerException"),
              std::string::npos);
    class Stranger final : public lang::Object {
        std::string_view javaClassName() const noexcept override { return "test.Stranger"; }
    };
    auto stranger = std::make_shared<const v1::TaskResponse>("t", std::nullopt,
                                                             std::make_shared<const Stranger>(),
                                                             v1::TaskStateReferences::SUCCEEDED());
    EXPECT_NE(causeOf([&] {
                  TaskResponseEncoder::serialize(stranger);
              }).find("java.io.NotSerializableException: test.Stranger"),
              std::string::npos);
}

}  // namespace
