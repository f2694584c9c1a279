#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/logging/CaptureHandler.h"
#include "platform/logging/FileHandler.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/Logger.h"
#include "platform/logging/SimpleFormatter.h"
#include "support/logging/LogFiles.h"

namespace platform::logging {
namespace {

constexpr int THREADS = 8;
constexpr int RECORDS = 200;

TEST(LoggingConcurrencyTest, RecordsFromManyThreadsStayWholeAcrossRotations) {
    support::logging::TempDirectory dir;
    // Enough files to keep every record: the sum of all records stays below count * limit.
    auto handler = std::make_shared<FileHandler>(dir / "c%g.log", 4096, 64);
    handler->setFormatter(std::make_shared<SimpleFormatter>(TimeZone::fixedOffset({})));
    Logger& logger = Logger::getLogger("test.concurrency.Files");
    logger.setLevel(Level::ALL);
    logger.addHandler(handler);

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < RECORDS; ++i)
                logger.log(Level::INFO, "thread {0} record {1}", t, i);
        });
    for (auto& thread : threads) thread.join();
    logger.removeHandler(handler);
    handler->close();

    // Every file holds whole two-line records, each record once.
    std::set<std::pair<int, int>> seen;
    for (const auto& file : handler->files()) {
        if (!std::filesystem::exists(file)) continue;
        std::istringstream content(support::logging::readFile(file));
        std::string head;
        std::string body;
        while (std::getline(content, head)) {
            ASSERT_TRUE(std::getline(content, body)) << file;
            EXPECT_TRUE(head.ends_with(" PM test.concurrency.Files operator()") ||
                        head.ends_with(" AM test.concurrency.Files operator()"))
                << head;
            int thread = -1;
            int index = -1;
            char rest = 0;
            ASSERT_EQ(
                std::sscanf(body.c_str(), "INFO: thread %d record %d%c", &thread, &index, &rest), 2)
                << body;
            EXPECT_TRUE(seen.emplace(thread, index).second) << body;
        }
    }
    std::size_t total = seen.size();
    EXPECT_EQ(total, static_cast<std::size_t>(THREADS * RECORDS));
}

TEST(LoggingConcurrencyTest, LoggersLevelsAndHandlersChangeWhileThreadsLog) {
    LogCapture capture("test.race", Level::ALL);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                Logger& logger = Logger::getLogger("test.race.t" + std::to_string(t) + ".n" +
                                                   std::to_string(i % 50));
                logger.fine([i] { return "n" + std::to_string(i); });
                if (i > 2000) break;
            }
        });
    threads.emplace_back([&] {
        Logger& middle = Logger::getLogger("test.race.t1");
        for (int i = 0; i < 500; ++i) {
            middle.setLevel(i % 2 ? std::optional<Level>(Level::OFF) : std::nullopt);
            auto extra = std::make_shared<CaptureHandler>();
            middle.addHandler(extra);
            middle.removeHandler(extra);
        }
        middle.setLevel(std::nullopt);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) (void)LogManager::getLoggerNames();
    });
    for (std::size_t i = 4; i < threads.size(); ++i) threads[i].join();
    stop = true;
    for (int i = 0; i < 4; ++i) threads[i].join();
    EXPECT_FALSE(capture.entries().empty());
    EXPECT_EQ(Logger::getLogger("test.race.t1.n3").getEffectiveLevel(), Level::ALL);
}

}  // namespace
}  // namespace platform::logging
