#include "platform/properties/Properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/lang/Exceptions.h"
#include "platform/properties/PropertiesReader.h"

namespace platform::properties {
namespace {

using Entries = std::vector<Properties::Entry>;

struct ReaderCase {
    const char* name;
    std::string bytes;
    Entries expected;
};

class PropertiesReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(PropertiesReaderCases, GivesTheKeysAndValues) {
    EXPECT_EQ(Properties::parse(GetParam().bytes).entries(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, PropertiesReaderCases,
    testing::Values(
        // separators and the blanks around them
        ReaderCase{"Equals", "a=b", {{"a", "b"}}}, ReaderCase{"Colon", "a:b", {{"a", "b"}}},
        ReaderCase{"Blank", "a b", {{"a", "b"}}},
        ReaderCase{"TabAndFormFeed", "a\tb\nc\fd", {{"a", "b"}, {"c", "d"}}},
        ReaderCase{"BlanksAroundSeparator", "  a \t=  b", {{"a", "b"}}},
        ReaderCase{"BlankThenSeparator", "a  :b", {{"a", "b"}}},
        ReaderCase{"OnlyFirstSeparatorSkipped", "a = = b", {{"a", "= b"}}},
        ReaderCase{"SeparatorInValue", "a=b=c:d", {{"a", "b=c:d"}}},
        ReaderCase{"KeyAlone", "a\nb=\nc  ", {{"a", ""}, {"b", ""}, {"c", ""}}},
        ReaderCase{"TrailingBlanksKept", "a = b \t", {{"a", "b \t"}}},
        ReaderCase{"ValueWithCommaAndBlank", "p=pa ss,word", {{"p", "pa ss,word"}}},
        // comments and blank lines
        ReaderCase{"Comments", "# one\n  ! two\n\n \t \na=b\n#c=d", {{"a", "b"}}},
        ReaderCase{"HashInsideValue", "a=b#c", {{"a", "b#c"}}},
        ReaderCase{"CommentDoesNotContinue", "# c\\\na=b", {{"a", "b"}}},
        // line ends
        ReaderCase{"CarriageReturns", "a=1\rb=2\r\nc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        // continuation lines
        ReaderCase{"Continuation", "k=a\\\n    b", {{"k", "ab"}}},
        ReaderCase{"ContinuationCrLf", "k=a\\\r\n  b\\\r  c\nz=1", {{"k", "abc"}, {"z", "1"}}},
        ReaderCase{"EvenBackslashesEndTheLine", "k=a\\\\\nb=c", {{"k", "a\\"}, {"b", "c"}}},
        ReaderCase{"OddBackslashesContinue", "k=a\\\\\\\nb", {{"k", "a\\b"}}},
        ReaderCase{"ContinuationIsNoComment", "k=a\\\n  #b", {{"k", "a#b"}}},
        ReaderCase{"ContinuationIntoEmptyLine", "k=a\\\n\nb=c", {{"k", "a"}, {"b", "c"}}},
        ReaderCase{"ContinuationInKey", "ke\\\n  y=v", {{"key", "v"}}},
        ReaderCase{"LoneBackslashLineIsBlank", "\\\n#c\n  \\\n\nk=v\n\\", {{"k", "v"}}},
        ReaderCase{"BackslashAtEndOfFile", "k=a\\", {{"k", "a"}}},
        // escapes
        ReaderCase{"EscapedSeparators", "a\\=b\\:c\\ d=e", {{"a=b:c d", "e"}}},
        ReaderCase{"ControlEscapes", "k=\\t\\n\\r\\f\\\\\\x\\#", {{"k", "\t\n\r\f\\x#"}}},
        ReaderCase{"EscapedLeadingBlank", "k=\\  v", {{"k", "  v"}}},
        ReaderCase{"UnicodeEscapes", "\\u006B=\\u0041\\u00e9\\u20AC", {{"k", "A\u00e9\u20ac"}}},
        ReaderCase{"SurrogatePair", "k=\\uD83D\\uDE00", {{"k", "\U0001F600"}}},
        ReaderCase{"LoneSurrogate", "k=\\uD83Dx", {{"k", "\uFFFDx"}}},
        // encodings: the bytes are ISO 8859-1
        ReaderCase{"Latin1Bytes", "k=\xE9\xFF", {{"k", "\u00e9\u00ff"}}},
        ReaderCase{"Utf8BytesAreLatin1", "k=\xC3\xA9", {{"k", "\u00c3\u00a9"}}},
        // duplicates keep the last value at the first place
        ReaderCase{"DuplicateKeys", "a=1\nb=2\na=3", {{"a", "3"}, {"b", "2"}}}),
    [](const auto& info) { return info.param.name; });

TEST(PropertiesReaderTest, RefusesMalformedUnicodeEscapes) {
    for (const char* bytes : {"k=\\u00", "k=\\u00G1", "\\uZZZZ=v", "a=1\nk=x\\u12"}) {
        EXPECT_THROW(Properties::parse(bytes), lang::IllegalArgumentException) << bytes;
    }
    try {
        Properties::parse("a=1\n\nk=\\\n  \\u12");
        FAIL();
    } catch (const lang::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Malformed \\uXXXX escape in line 3");
    }
}

TEST(PropertiesReaderTest, ReportsWhereEveryLineLies) {
    const std::string bytes = "# c\n\nk=a\\\n b\r\nz=1";
    const auto lines = PropertiesReader::scan(bytes);
    using Kind = PropertiesReader::Line::Kind;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, Kind::COMMENT);
    EXPECT_EQ(lines[1].kind, Kind::BLANK);
    EXPECT_EQ(lines[2].kind, Kind::ENTRY);
    EXPECT_EQ(bytes.substr(lines[2].begin, lines[2].end - lines[2].begin), "k=a\\\n b\r\n");
    EXPECT_EQ(bytes.substr(lines[3].begin, lines[3].end - lines[3].begin), "z=1");
}

TEST(PropertiesReaderTest, LoadsFilesAndRefusesWhatIsNoFile) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "properties-load";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.properties", std::ios::binary) << "x=1\ny = 2\n";
    const Properties properties = Properties::load(dir / "a.properties");
    EXPECT_EQ(properties.get("y"), "2");
    EXPECT_FALSE(properties.get("z"));
    EXPECT_THROW(Properties::load(dir / "missing.properties"), lang::IOException);
    EXPECT_THROW(Properties::load(dir), lang::IOException);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::properties
