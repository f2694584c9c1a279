#include "platform/logging/FileHandler.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/logging/SimpleFormatter.h"
#include "platform/logging/XmlFormatter.h"
#include "support/logging/LogFiles.h"

namespace platform::logging {
namespace {

namespace fs = std::filesystem;
using support::logging::readFile;
using support::logging::TempDirectory;

LogRecord record(std::string message, Level level = Level::INFO) {
    LogRecord r;
    r.level = level;
    r.instant = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797728707123));
    r.loggerName = "a.B";
    r.sourceClassName = "a.B";
    r.sourceMethodName = "m";
    r.message = std::move(message);
    return r;
}

std::shared_ptr<const Formatter> plain() {
    return std::make_shared<SimpleFormatter>(TimeZone::fixedOffset(std::chrono::minutes(0)));
}

// One plain record as it appears in a file.
std::string plainText(const std::string& message) {
    return "Dec 20, 2026 1:05:07 AM a.B m\nINFO: " + message + "\n";
}

void writeFile(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

TEST(FileHandlerTest, PatternsNameTheFiles) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    struct Case {
        const char* pattern;
        int count, generation, unique;
        std::string expected;
    };
    const Case cases[] = {
        {"/d/x.log", 1, 0, 0, "/d/x.log"},
        {"/d/x.log", 3, 2, 0, "/d/x.log.2"},
        {"/d/x%g.log", 3, 2, 0, "/d/x2.log"},
        {"/d/x%G.log", 3, 1, 0, "/d/x1.log"},
        {"/d/x.log", 3, 1, 1, "/d/x.log.1.1"},
        {"/d/x.log", 1, 0, 2, "/d/x.log.2"},
        {"/d/x%u-%g.log", 3, 1, 1, "/d/x1-1.log"},
        {"/d/x%%g.log", 1, 0, 0, "/d/x%g.log"},
        {"/d/50%.log", 1, 0, 0, "/d/50%.log"},
        {"/d/x%", 1, 0, 0, "/d/x%"},
        {"rel/x.log", 1, 0, 0, "rel/x.log"},
        {"x.log", 2, 0, 0, "x.log.0"},
        {"/ignored/%t/x.log", 1, 0, 0, (fs::temp_directory_path() / "x.log").string()},
        {"%h/logs/x.log", 1, 0, 0, (fs::path(home) / "logs" / "x.log").string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileHandler::generate(c.pattern, c.count, c.generation, c.unique).string(),
                  c.expected)
            << c.pattern;
}

TEST(FileHandlerTest, InvalidArgumentsFailWithoutMessage) {
    TempDirectory dir;
    struct Case {
        std::string pattern;
        int limit, count;
    };
    for (const Case& c : {Case{"", 0, 1}, Case{dir / "x.log", -1, 1}, Case{dir / "x.log", 0, 0},
                          Case{dir / "x.log", 0, -3}}) {
        try {
            FileHandler handler(c.pattern, c.limit, c.count);
            ADD_FAILURE() << c.pattern << " " << c.limit << " " << c.count;
        } catch (const lang::IllegalArgumentException& e) {
            EXPECT_FALSE(e.getMessage().has_value());
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FileHandlerTest, MissingDirectoryFailsWithInputOutputFailure) {
    TempDirectory dir;
    EXPECT_THROW(FileHandler(dir / "missing/x.log", 0, 1), lang::IOException);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FileHandlerTest, EveryOpenMovesTheGenerationsUp) {
    TempDirectory dir;
    const std::string pattern = dir / "agent.log";
    for (const char* run : {"first", "second", "third", "fourth"}) {
        FileHandler handler(pattern, 1000, 3);
        handler.setFormatter(plain());
        EXPECT_EQ(handler.files(),
                  (std::vector<fs::path>{pattern + ".0", pattern + ".1", pattern + ".2"}));
        EXPECT_EQ(readFile(pattern + ".0"), "");
        handler.publish(record(run));
    }
    EXPECT_EQ(readFile(pattern + ".0"), plainText("fourth"));
    EXPECT_EQ(readFile(pattern + ".1"), plainText("third"));
    EXPECT_EQ(readFile(pattern + ".2"), plainText("second"));
    EXPECT_FALSE(fs::exists(pattern + ".3"));
    EXPECT_FALSE(fs::exists(pattern));

    // With one file and no "%g" the name is used unchanged and replaced at every start.
    const std::string single = dir / "single.log";
    for (const char* run : {"old", "new"}) {
        FileHandler handler(single, 0, 1);
        handler.setFormatter(plain());
        handler.publish(record(run));
    }
    EXPECT_EQ(readFile(single), plainText("new"));
}

TEST(FileHandlerTest, RotatesAfterTheRecordThatReachesTheLimit) {
    TempDirectory dir;
    const std::string pattern = dir / "size%g.log";
    const std::size_t recordSize = plainText("r1").size();
    {
        // Two records reach the limit exactly; the third begins a new file.
        FileHandler handler(pattern, static_cast<std::int32_t>(2 * recordSize), 3);
        handler.setFormatter(plain());
        for (const char* message : {"r1", "r2", "r3", "r4", "r5"}) handler.publish(record(message));
    }
    EXPECT_EQ(readFile(dir / "size2.log"), plainText("r1") + plainText("r2"));
    EXPECT_EQ(readFile(dir / "size1.log"), plainText("r3") + plainText("r4"));
    EXPECT_EQ(readFile(dir / "size0.log"), plainText("r5"));

    {
        // A limit below one record's size rotates after every record; XML files get their
        // tail when rotated and their head with their first record.
        FileHandler handler(dir / "x.log", 10, 2);
        handler.setFormatter(std::make_shared<XmlFormatter>());
        handler.publish(record("one"));
        handler.publish(record("two"));
    }
    XmlFormatter xml;
    std::string second = readFile(dir / "x.log.1");
    EXPECT_EQ(second.find(xml.getHead()), 0u);
    EXPECT_NE(second.find("<message>two</message>"), std::string::npos);
    EXPECT_EQ(second.substr(second.size() - 7), "</log>\n");
    EXPECT_EQ(readFile(dir / "x.log.0"), xml.getHead() + xml.getTail());
}

TEST(FileHandlerTest, LevelAndClosing) {
    TempDirectory dir;
    const std::string pattern = dir / "levels.log";
    FileHandler handler(pattern, 0, 1);
    handler.setFormatter(plain());
    handler.setLevel(Level::FINE);
    handler.publish(record("finer", Level::FINER));
    handler.publish(record("fine", Level::FINE));
    handler.close();
    handler.publish(record("after close"));
    handler.close();
    EXPECT_EQ(readFile(pattern), "Dec 20, 2026 1:05:07 AM a.B m\nFINE: fine\n");

    // An XML file closed before any record holds the head and the tail.
    const std::string empty = dir / "empty.xml";
    FileHandler(empty, 0, 1).close();
    EXPECT_EQ(readFile(empty),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<!DOCTYPE log SYSTEM \"logger.dtd\">\n<log>\n</log>\n");
}

TEST(FileHandlerTest, LockFilesKeepHandlersApart) {
    TempDirectory dir;
    const std::string pattern = dir / "shared.log";
    auto first = std::make_unique<FileHandler>(pattern, 0, 2);
    EXPECT_EQ(first->uniqueNumber(), 0);
    EXPECT_EQ(first->lockFile(), pattern + ".0.lck");
    EXPECT_TRUE(fs::exists(pattern + ".0.lck"));

    // A second handler of the same pattern takes the next unique number.
    FileHandler second(pattern, 0, 2);
    EXPECT_EQ(second.uniqueNumber(), 1);
    EXPECT_EQ(second.files(), (std::vector<fs::path>{pattern + ".0.1", pattern + ".1.1"}));
    EXPECT_TRUE(fs::exists(pattern + ".0.1.lck"));

    first.reset();
    EXPECT_FALSE(fs::exists(pattern + ".0.lck"));
    FileHandler third(pattern, 0, 2);
    EXPECT_EQ(third.uniqueNumber(), 0);
}

TEST(FileHandlerTest, StaleLockIsTakenOverAndOtherProcessesLocksAreRespected) {
    TempDirectory dir;
    const std::string pattern = dir / "stale.log";
    writeFile(pattern + ".lck", "");
    {
        FileHandler handler(pattern, 0, 1);
        EXPECT_EQ(handler.uniqueNumber(), 0);
    }
    EXPECT_FALSE(fs::exists(pattern + ".lck"));

    // A lock held by another process sends the handler to the next unique number.
    const std::string held = dir / "held.log";
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open((held + ".lck").c_str(), O_WRONLY | O_CREAT, 0666);
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        char byte = ::fcntl(fd, F_OFD_SETLK, &request) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    {
        FileHandler handler(held, 0, 1);
        EXPECT_EQ(handler.uniqueNumber(), 1);
        EXPECT_EQ(handler.files()[0], held + ".1");
    }
    (void)!::write(release[1], &byte, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    FileHandler afterwards(held, 0, 1);
    EXPECT_EQ(afterwards.uniqueNumber(), 0);
}

TEST(FileHandlerTest, OpeningFailsWhenNoUniqueNumberIsFree) {
    TempDirectory dir;
    const std::string pattern = dir / "many.log";
    std::vector<std::unique_ptr<FileHandler>> handlers;
    for (int i = 0; i <= FileHandler::MAX_LOCKS; ++i)
        handlers.push_back(std::make_unique<FileHandler>(pattern, 0, 1));
    EXPECT_EQ(handlers.back()->uniqueNumber(), 100);
    try {
        FileHandler extra(pattern, 0, 1);
        FAIL();
    } catch (const lang::IOException& e) {
        EXPECT_EQ(e.toString(),
                  "java.io.IOException: Couldn't get lock for " + pattern + ", maxLocks: 100");
    }
}

TEST(FileHandlerTest, NormalProcessExitClosesTheFiles) {
    TempDirectory dir;
    const std::string pattern = dir / "exit.xml";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Logger& logger = Logger::getLogger("test.exit");
        logger.addHandler(std::make_shared<FileHandler>(pattern, 0, 1));
        logger.info("last words");
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    std::string content = readFile(pattern);
    EXPECT_NE(content.find("<message>last words</message>"), std::string::npos);
    EXPECT_EQ(content.substr(content.size() - 7), "</log>\n");
    EXPECT_FALSE(fs::exists(pattern + ".lck"));
}

TEST(FileHandlerTest, WriteFailuresDoNotReachTheCaller) {
    TempDirectory dir;
    const std::string pattern = dir / "full.log";
    fs::create_symlink("/dev/full", pattern);
    FileHandler handler(pattern, 0, 1);
    handler.setFormatter(plain());
    EXPECT_NO_THROW(handler.publish(record("lost")));
    EXPECT_NO_THROW(handler.close());
}

}  // namespace
}  // namespace platform::logging
