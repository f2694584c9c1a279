// Reading the enrolment archive from memory: what is accepted, and the text of each refusal.
#include "connector/client/keyutil/ConfigurationArchive.h"

#include <gtest/gtest.h>

#include <random>

#include "connector/client/keyutil/ZipBuilder.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::keyutil {
namespace {

using platform::lang::RuntimeException;
using test::ZipBuilder;
using test::ZipEntry;

const std::string COUNT_TEXT = "Configuration archive is invalid. File count doesn't match.";
const std::string NAME_TEXT =
    "Configuration archive is invalid. Entry name is not a plain file name: ";

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string contentOf(const ConfigurationArchive::Entry& entry) {
    return {entry.content.begin(), entry.content.end()};
}

// The message of the RuntimeException that reading throws, or "accepted".
std::string refusalOf(const std::string& archive) {
    try {
        ConfigurationArchive::read(bytesOf(archive), 2);
    } catch (const RuntimeException& refused) {
        return refused.getMessage().value_or("");
    }
    return "accepted";
}

TEST(ConfigurationArchiveTest, ReadsTwoEntriesInStoredOrder) {
    for (bool deflate : {false, true}) {
        const std::string archive = ZipBuilder::build({
            {"certificate", "token-123\n", deflate},
            {"agent.properties", std::string(5000, 'x') + "\nagent.server.url=wss://a/\n", deflate},
        });
        const auto entries = ConfigurationArchive::read(bytesOf(archive), 2);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].name, "certificate");
        EXPECT_EQ(contentOf(entries[0]), "token-123\n");
        EXPECT_EQ(entries[1].name, "agent.properties");
        EXPECT_EQ(contentOf(entries[1]), std::string(5000, 'x') + "\nagent.server.url=wss://a/\n");
    }
    // Empty files and names beyond ASCII are fine.
    const auto entries = ConfigurationArchive::read(
        bytesOf(ZipBuilder::build({{"certificate", ""}, {"zertifikat-\xC3\xA4.txt", "a"}})), 2);
    EXPECT_EQ(entries[0].content.size(), 0u);
    EXPECT_EQ(entries[1].name, "zertifikat-\xC3\xA4.txt");
}

TEST(ConfigurationArchiveTest, WrongCountDuplicatesAndNoArchiveAreOneError) {
    std::mt19937 random(7);
    std::string noise(1000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string archives[] = {
        "",
        "hello",
        noise,
        "PK\x03\x04 not really",
        ZipBuilder::build({}),
        ZipBuilder::build({{"certificate", "a"}}),
        ZipBuilder::build({{"certificate", "a"}, {"agent.properties", "b"}, {"extra", "c"}}),
        ZipBuilder::build({{"certificate", "a"}, {"certificate", "b"}}),
        ZipBuilder::build({{"certificate", "a"}, {"agent.properties", "b"}, {"certificate", "c"}}),
    };
    for (const std::string& archive : archives) {
        EXPECT_EQ(refusalOf(archive), COUNT_TEXT) << archive.size();
    }
}

TEST(ConfigurationArchiveTest, RefusesNamesThatAreNoPlainFileName) {
    const struct {
        std::string name;
        std::string shown;
        bool utf8Name = true;
    } cases[] = {
        {"", ""},
        {".", "."},
        {"..", ".."},
        {"../certificate", "../certificate"},
        {"conf/certificate", "conf/certificate"},
        {"conf\\certificate", "conf\\certificate"},
        {"/etc/passwd", "/etc/passwd"},
        {"conf/", "conf/"},
        {"bad\nname", "bad\\x0Aname"},
        {"tab\tname", "tab\\x09name"},
        {"bad\xFFname", "bad\\xFFname", false},
        {std::string(300, 'a') + "/", std::string(100, 'a') + "..."},
    };
    for (const auto& c : cases) {
        // The bad name comes second: the first entry must not be read or handed out either.
        const std::string archive =
            ZipBuilder::build({{"certificate", "a"}, {c.name, "b", false, false, c.utf8Name}});
        EXPECT_EQ(refusalOf(archive), NAME_TEXT + c.shown) << c.name;
        EXPECT_FALSE(ConfigurationArchive::isPlainFileName(c.name)) << c.name;
    }
    // A name flagged as UTF-8 that is none makes the archive inconsistent for libzip.
    EXPECT_NE(refusalOf(ZipBuilder::build({{"certificate", "a"}, {"bad\xFFname", "b"}})),
              "accepted");
    // The name check comes before the count.
    EXPECT_EQ(refusalOf(ZipBuilder::build({{"..", "a"}})), NAME_TEXT + "..");
    for (const std::string name : {"certificate", "agent.properties", ".hidden", "a..b", "..."}) {
        EXPECT_TRUE(ConfigurationArchive::isPlainFileName(name)) << name;
    }
}

TEST(ConfigurationArchiveTest, DamagedArchiveIsAnInputOutputFailure) {
    const std::string archive =
        ZipBuilder::build({{"certificate", "token", false, true}, {"agent.properties", "b"}});
    try {
        ConfigurationArchive::read(bytesOf(archive), 2);
        FAIL() << "accepted";
    } catch (const RuntimeException& refused) {
        ASSERT_TRUE(refused.getCause());
        EXPECT_THROW(std::rethrow_exception(refused.getCause()), ZipException);
        EXPECT_EQ(refused.getMessage()->rfind("java.util.zip.ZipException: ", 0), 0u)
            << *refused.getMessage();
    }

    // Cut short anywhere, an archive is refused and never read past its end.
    const std::string whole =
        ZipBuilder::build({{"certificate", "token", true}, {"agent.properties", "b", true}});
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_NE(refusalOf(whole.substr(0, length)), "accepted") << length;
    }
}

TEST(ConfigurationArchiveTest, EntriesAreCappedAt16MiB) {
    EXPECT_EQ(ConfigurationArchive::MAX_ENTRY_BYTES, 16u << 20);
    const std::string atLimit = ZipBuilder::build(
        {{"certificate", "a"}, {"agent.properties", std::string(16u << 20, '\0'), true}});
    EXPECT_EQ(refusalOf(atLimit), "accepted");
    const std::string over = ZipBuilder::build(
        {{"certificate", "a"}, {"agent.properties", std::string((16u << 20) + 1, '\0'), true}});
    EXPECT_EQ(refusalOf(over),
              "Configuration archive is invalid. Entry agent.properties exceeds 16777216 bytes.");
}

}  // namespace
}  // namespace connector::client::keyutil
