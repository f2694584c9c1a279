// The catalogue against the JDK: the Java stand-ins of every stream class (written from their
// serial forms) are written by ObjectOutputStream and read by us into the agent's values, and
// what we write is read back by ObjectInputStream and compared with the same graphs there.
#include <gtest/gtest.h>

#include <sstream>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/stream/StreamCatalog.h"
#include "connector/api/v1/stream/WireGraphs.h"
#include "platform/lang/Cast.h"
#include "support/jdk/GraphCompare.h"
#include "support/jdk/JavaPeer.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/common/ConfigParam.h"

namespace {

namespace jdk = support::jdk;
using connector::api::v1::stream::StreamCatalog;
using wire_test::wireCases;

class JdkWireStreams : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(jdk::JavaPeer::available())
            << "javac and java are needed (openjdk-17-jdk-headless)";
        wire_test::registerModelComparison();
    }
};

TEST_F(JdkWireStreams, ReadsWhatTheJdkWrites) {
    const std::string dir = jdk::makeScratchDir("jdk-wire");
    const auto run = jdk::JavaPeer::get().run("peer.WireCases", {"write", dir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& c : wireCases()) {
        if (!c.jdkReadable) continue;
        SCOPED_TRACE(c.name);
        const auto bytes = jdk::readFile(dir + "/" + c.name + ".ser");
        platform::lang::Ref value;
        ASSERT_NO_THROW(value = StreamCatalog::read(bytes));
        EXPECT_EQ(jdk::graphDifferences(c.build(), value), "");
        if (c.sameBytes) {
            EXPECT_EQ(StreamCatalog::write(c.build()), bytes);
        }
    }
}

TEST_F(JdkWireStreams, ReadsTheServersQueryIntoTheAgentsValues) {
    namespace common = tavrel::api::common;
    const std::string dir = jdk::makeScratchDir("jdk-wire-query");
    ASSERT_EQ(jdk::JavaPeer::get().run("peer.WireCases", {"write", dir}).exitCode, 0);
    auto task = platform::lang::cast<connector::api::v1::TaskData>(
        StreamCatalog::read(jdk::readFile(dir + "/queryTaskFull.ser")));
    EXPECT_TRUE(task->getType()->equals(*connector::api::v1::TaskTypeReferences::QUERY()));
    auto request = platform::lang::cast<tavrel::api::client::ClientRequest>(task->getData());
    EXPECT_EQ(request->getParams()->size(), 10u);
    const auto& config = *request->getConfigParams();
    EXPECT_EQ(common::ConfigParam::SNMP_TIMEOUT()->get(config)->getLong(0), 2000);
    EXPECT_EQ(common::ConfigParam::SNMP_RETRIES()->get(config)->getInt(0), 1);
    EXPECT_TRUE(common::ConfigParam::IGNORE_NONRESPONDING()->get(config)->getBoolean(false));
    EXPECT_EQ(common::ConfigParam::SNMP_PRIV_PASSWORD()->get(config)->getString(""),
              std::string("priv\0pass", 9));
}

TEST_F(JdkWireStreams, JdkReadsWhatWeWrite) {
    const std::string dir = jdk::makeScratchDir("ours-wire");
    for (const auto& c : wireCases())
        jdk::writeFile(dir + "/" + c.name + ".ser", StreamCatalog::write(c.build()));
    const auto run = jdk::JavaPeer::get().run("peer.WireCases", {"check", dir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::size_t ok = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("OK ", 0), 0u) << line;
        ok += line.rfind("OK ", 0) == 0;
    }
    EXPECT_EQ(ok, wireCases().size()) << run.out;
}

}  // namespace
