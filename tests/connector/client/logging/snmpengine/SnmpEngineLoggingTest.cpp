// The SNMP engine's log output in the agent's logging: both level mappings, every write
// operation at its mapped level, level setting and reading on the agent's loggers, the logger
// listing, and a real engine component writing through the installed factory.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/client/logging/snmpengine/AgentLogAdapter.h"
#include "connector/client/logging/snmpengine/AgentLogFactory.h"
#include "connector/client/logging/snmpengine/SnmpEngineLogging.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/NoSuchElementException.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/Logger.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/UdpTransportMappingImpl.h"
#include "platform/snmp/log/LogFactory.h"

namespace connector::client::logging::snmpengine {
namespace {

namespace lang = platform::lang;
using platform::logging::CaptureHandler;
using platform::logging::Level;
using platform::logging::LogCapture;
using platform::logging::Logger;
using EngineLevel = platform::snmp::log::LogLevel;

std::shared_ptr<platform::snmp::log::LogAdapter> adapter(std::string_view name) {
    return AgentLogFactory().createLogger(name);
}

TEST(SnmpEngineLevels, EngineLevelsMapOntoTheAgentsLevels) {
    const struct {
        std::optional<EngineLevel> engine;
        std::optional<Level> logging;
    } cases[] = {
        {std::nullopt, std::nullopt},         {EngineLevel::NONE, Level::OFF},
        {EngineLevel::OFF, Level::OFF},       {EngineLevel::ALL, Level::ALL},
        {EngineLevel::TRACE, Level::FINEST},  {EngineLevel::DEBUG, Level::FINE},
        {EngineLevel::INFO, Level::FINE},     {EngineLevel::WARN, Level::INFO},
        {EngineLevel::ERROR, Level::WARNING}, {EngineLevel::FATAL, Level::SEVERE},
    };
    for (const auto& c : cases) {
        const auto mapped = AgentLogAdapter::fromEngineToLogging(c.engine);
        ASSERT_EQ(mapped.has_value(), c.logging.has_value());
        if (mapped) {
            EXPECT_EQ(mapped->getName(), c.logging->getName());
        }
    }
    try {
        AgentLogAdapter::fromEngineToLogging(static_cast<EngineLevel>(9));
        FAIL() << "no failure";
    } catch (const lang::IllegalArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find('9'), std::string::npos) << e.what();
    }
}

TEST(SnmpEngineLevels, AgentLevelsMapBackBySeverity) {
    const struct {
        std::optional<Level> logging;
        EngineLevel engine;
    } cases[] = {
        {std::nullopt, EngineLevel::NONE},         {Level::ALL, EngineLevel::ALL},
        {Level::SEVERE, EngineLevel::FATAL},       {Level::WARNING, EngineLevel::ERROR},
        {Level::INFO, EngineLevel::WARN},          {Level::CONFIG, EngineLevel::INFO},
        {Level::FINE, EngineLevel::INFO},          {Level::FINER, EngineLevel::TRACE},
        {Level::FINEST, EngineLevel::TRACE},       {Level::OFF, EngineLevel::OFF},
        {Level::parse("900"), EngineLevel::ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentLogAdapter::fromLoggingToEngineLevel(c.logging), c.engine);
    try {
        AgentLogAdapter::fromLoggingToEngineLevel(Level::parse("850"));
        FAIL() << "no failure";
    } catch (const lang::IllegalArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("850"), std::string::npos) << e.what();
    }
}

TEST(AgentLogAdapterTest, EveryWriteLandsAtItsMappedLevelAsPlainText) {
    const char* name = "test.snmpengine.Writes";
    LogCapture capture(name);
    auto log = adapter(name);
    const auto failure = std::make_exception_ptr(lang::IOException("socket gone"));
    log->debug("debug {0}");
    log->info("info");
    log->warn("warn");
    log->error("error");
    log->error("error with failure", failure);
    log->fatal("fatal");
    log->fatal("fatal with failure", failure);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"FINE: debug {0}", "FINE: info", "INFO: warn",
                                        "WARNING: error", "WARNING: error with failure",
                                        "SEVERE: fatal", "SEVERE: fatal with failure"}));
    const auto entries = capture.entries();
    for (const auto& entry : entries) EXPECT_EQ(entry.loggerName, name);
    EXPECT_EQ(entries[4].failure, "java.io.IOException: socket gone");
    EXPECT_EQ(entries[6].failure, "java.io.IOException: socket gone");
    EXPECT_FALSE(entries[3].failure);
}

TEST(AgentLogAdapterTest, TheLoggersLevelAndHandlersFilterEngineRecords) {
    // A handler at WARNING stands for a file configured at WARNING: engine errors reach it,
    // engine debug and info lines do not.
    const char* name = "test.snmpengine.Filter";
    Logger& logger = Logger::getLogger(name);
    auto warnings = std::make_shared<CaptureHandler>(Level::WARNING);
    auto fine = std::make_shared<CaptureHandler>(Level::FINE);
    logger.addHandler(warnings);
    logger.addHandler(fine);
    logger.setLevel(Level::ALL);
    auto log = adapter(name);
    log->debug("d");
    log->info("i");
    log->warn("w");
    log->error("e");
    log->fatal("f");
    EXPECT_EQ(warnings->lines(), (std::vector<std::string>{"WARNING: e", "SEVERE: f"}));
    EXPECT_EQ(fine->lines(), (std::vector<std::string>{"FINE: d", "FINE: i", "INFO: w",
                                                       "WARNING: e", "SEVERE: f"}));

    logger.setLevel(Level::INFO);
    EXPECT_FALSE(log->isDebugEnabled());
    EXPECT_FALSE(log->isInfoEnabled());
    EXPECT_TRUE(log->isWarnEnabled());
    logger.setLevel(Level::FINE);
    EXPECT_TRUE(log->isDebugEnabled());
    EXPECT_TRUE(log->isInfoEnabled());
    logger.setLevel(Level::WARNING);
    EXPECT_FALSE(log->isWarnEnabled());
    fine->clear();
    log->warn("dropped by the logger");
    EXPECT_TRUE(fine->lines().empty());

    logger.removeHandler(warnings);
    logger.removeHandler(fine);
    logger.setLevel(std::nullopt);
}

TEST(AgentLogAdapterTest, LevelsSetThroughTheEngineAreTheLoggersOwn) {
    Logger& parent = Logger::getLogger("test.snmpengine.levels");
    Logger& child = Logger::getLogger("test.snmpengine.levels.Component");
    parent.setLevel(Level::FINE);
    auto log = adapter(child.getName());
    // No own level: NONE, even though the parent has one.
    EXPECT_EQ(log->getLogLevel(), EngineLevel::NONE);
    EXPECT_EQ(log->getEffectiveLogLevel(), EngineLevel::NONE);

    for (EngineLevel off : {EngineLevel::NONE, EngineLevel::OFF}) {
        log->setLogLevel(off);
        EXPECT_EQ(child.getLevel(), Level::OFF);
        EXPECT_EQ(log->getLogLevel(), EngineLevel::OFF);
    }
    log->setLogLevel(EngineLevel::DEBUG);
    EXPECT_EQ(child.getLevel(), Level::FINE);
    EXPECT_EQ(log->getLogLevel(), EngineLevel::INFO);  // the mappings are not inverse
    log->setLogLevel(EngineLevel::ERROR);
    EXPECT_EQ(adapter(child.getName())->getLogLevel(), EngineLevel::ERROR);  // one shared logger
    log->setLogLevel(std::nullopt);
    EXPECT_FALSE(child.getLevel());
    EXPECT_EQ(child.getEffectiveLevel(), Level::FINE);
    parent.setLevel(std::nullopt);
}

TEST(AgentLogAdapterTest, NamesAndOwnHandlers) {
    Logger& parent = Logger::getLogger("test.snmpengine.handlers");
    Logger& child = Logger::getLogger("test.snmpengine.handlers.Component");
    auto onParent = std::make_shared<CaptureHandler>();
    auto first = std::make_shared<CaptureHandler>();
    auto second = std::make_shared<CaptureHandler>();
    parent.addHandler(onParent);
    auto log = adapter(child.getName());
    EXPECT_EQ(log->getName(), "test.snmpengine.handlers.Component");
    EXPECT_TRUE(log->getLogHandler().empty());
    child.addHandler(first);
    child.addHandler(second);
    const auto handlers = log->getLogHandler();
    ASSERT_EQ(handlers.size(), 2u);
    using HandlerPtr = std::shared_ptr<platform::logging::Handler>;
    EXPECT_EQ(std::any_cast<HandlerPtr>(handlers[0]), first);
    EXPECT_EQ(std::any_cast<HandlerPtr>(handlers[1]), second);
    child.removeHandler(first);
    child.removeHandler(second);
    parent.removeHandler(onParent);
    EXPECT_EQ(AgentLogFactory().getRootLogger()->getName(), "");
}

TEST(AgentLogFactoryTest, TheListingHoldsTheLoggersOfItsMoment) {
    Logger::getLogger("test.snmpengine.listing.Early");
    AgentLogFactory factory;
    auto iterator = factory.loggers();
    Logger::getLogger("test.snmpengine.listing.Late");
    std::vector<std::string> names;
    while (iterator->hasNext()) names.push_back(iterator->next()->getName());
    EXPECT_NE(std::find(names.begin(), names.end(), "test.snmpengine.listing.Early"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), ""), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "test.snmpengine.listing.Late"), names.end());
    EXPECT_THROW(iterator->next(), lang::NoSuchElementException);
    EXPECT_THROW(iterator->remove(), lang::UnsupportedOperationException);
}

TEST(SnmpEngineLoggingTest, EngineComponentsMadeAfterConfigureWriteToTheAgentsLoggers) {
    SnmpEngineLogging::configure();
    EXPECT_TRUE(std::dynamic_pointer_cast<AgentLogAdapter>(
        platform::snmp::log::LogFactory::getLogger("platform.snmp.Anything")));

    // A malformed datagram makes the dispatcher write an engine debug line: a FINE record of
    // the logger named after the component.
    LogCapture capture("platform.snmp.MessageDispatcherImpl", Level::FINE);
    auto transport = std::make_shared<platform::snmp::UdpTransportMappingImpl>(
        platform::snmp::UdpAddress({127, 0, 0, 1}, 0));
    platform::snmp::Snmp snmp(transport);
    snmp.listen();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_in to = transport->getListenAddress().toSockaddr();
    const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01};
    ASSERT_EQ(
        ::sendto(fd, garbage, sizeof garbage, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(sizeof garbage));
    ::close(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (capture.entries().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    snmp.close();
    const auto entries = capture.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].level, Level::FINE);
    EXPECT_EQ(entries[0].message.rfind("Dropped a malformed message from 127.0.0.1/", 0), 0u)
        << entries[0].message;
    platform::snmp::log::LogFactory::setLogFactory(nullptr);
}

TEST(SnmpEngineLoggingConcurrencyTest, ManyThreadsWriteThroughAdaptersOfOneName) {
    const char* name = "test.snmpengine.Concurrent";
    LogCapture capture(name);
    constexpr int THREADS = 8;
    constexpr int RECORDS = 200;
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            auto log = adapter(name);
            for (int i = 0; i < RECORDS; ++i) {
                log->error("e");
                if (log->isDebugEnabled()) log->debug("d");
            }
        });
    }
    threads.clear();
    EXPECT_EQ(capture.entries().size(), static_cast<std::size_t>(THREADS * RECORDS * 2));
}

}  // namespace
}  // namespace connector::client::logging::snmpengine
