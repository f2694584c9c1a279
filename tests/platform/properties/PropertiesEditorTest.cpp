#include "platform/properties/PropertiesEditor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/lang/Exceptions.h"
#include "platform/properties/Properties.h"

namespace platform::properties {
namespace {

namespace fs = std::filesystem;

struct EditCase {
    const char* name;
    std::string before;
    std::function<void(PropertiesEditor&)> edit;
    std::string after;
};

class PropertiesEditorCases : public testing::TestWithParam<EditCase> {};

TEST_P(PropertiesEditorCases, KeepsEveryOtherByte) {
    PropertiesEditor editor(GetParam().before);
    GetParam().edit(editor);
    EXPECT_EQ(editor.bytes(), GetParam().after);
}

auto set(std::string key, std::string value) {
    return [=](PropertiesEditor& e) { e.set(key, value); };
}
auto remove(std::string key) {
    return [=](PropertiesEditor& e) { e.remove(key); };
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PropertiesEditorCases,
    testing::Values(
        EditCase{"ReplaceInPlace", "# head\n\na=1\nk = old\nz=9\n", set("k", "new"),
                 "# head\n\na=1\nk=new\nz=9\n"},
        EditCase{"ReplaceMultiLineEntry", "k=a\\\n  b\nz=1\\\n  2\n", set("k", "x"),
                 "k=x\nz=1\\\n  2\n"},
        EditCase{"ReplaceTheEntryInEffect", "k=1\nk=2\n", set("k", "3"), "k=1\nk=3\n"},
        EditCase{"ReplaceKeepsCrLf", "a=1\r\nk=2\r\n", set("k", "3"), "a=1\r\nk=3\r\n"},
        EditCase{"ReplaceLastLineWithoutEnd", "a=1\nk=2", set("k", "3"), "a=1\nk=3"},
        EditCase{"AppendToEmpty", "", set("k", "v"), "k=v\n"},
        EditCase{"Append", "# c\na=1\n", set("k", "v"), "# c\na=1\nk=v\n"},
        EditCase{"AppendAfterLineWithoutEnd", "a=1", set("k", "v"), "a=1\nk=v\n"},
        EditCase{"AppendUsesTheFilesLineEnd", "a=1\r\n\r\n", set("k", "v"), "a=1\r\n\r\nk=v\r\n"},
        EditCase{"AppendAfterOpenContinuation", "a=b\\", set("k", "v"), "a=b\\\n\nk=v\n"},
        EditCase{"AppendAfterContinuationAtTheEnd", "a=b\\\n", set("k", "v"), "a=b\\\n\nk=v\n"},
        EditCase{"AppendAfterContinuationAtTheEndWithCr", "a=1\nb=\\\r", set("k", "v"),
                 "a=1\nb=\\\r\rk=v\n"},
        EditCase{"AppendAfterCommentWithBackslash", "# c\\", set("k", "v"), "# c\\\nk=v\n"},
        EditCase{"RemoveWithItsComments",
                 "# top\n\n# password\n! second\nproxyPassword=x\n# other\nb=2\n",
                 remove("proxyPassword"), "# top\n\n# other\nb=2\n"},
        EditCase{"RemoveEveryDuplicate", "p=1\na=1\n# c\np=2\n", remove("p"), "a=1\n"},
        EditCase{"RemoveMultiLineEntry", "a=1\np=x\\\n  y\\\n  z\nb=2", remove("p"), "a=1\nb=2"},
        EditCase{"RemoveLastLine", "a=1\n#c\np=x", remove("p"), "a=1\n"},
        EditCase{"RemoveMissingKey", "a=1\n# c\n", remove("p"), "a=1\n# c\n"},
        EditCase{"EscapesWhatTheSyntaxNeeds", "", set("a b=c", " x\\y#!:=\t\u00e9\U0001F600 "),
                 "a\\ b\\=c=\\ x\\\\y\\#\\!\\:\\=\\t\\u00E9\\uD83D\\uDE00 \n"}),
    [](const auto& info) { return info.param.name; });

TEST(PropertiesEditorTest, ReaderGetsBackWhatWasSet) {
    const std::string values[] = {
        "",
        " ",
        "  lead",
        "trail  ",
        "pa ss,word",
        "a\\b\\",
        "#!=:",
        "\t\n\r\f",
        "\u00e9\u20ac\U0001F600",
        "k=v\nx=y",
        std::string("nul\0byte", 8),
    };
    for (const std::string& value : values) {
        PropertiesEditor editor("a=1\nb=2\\\n  3\n");
        editor.set("key " + value, value);
        const Properties read = Properties::parse(editor.bytes());
        EXPECT_EQ(read.get("key " + value), value);
        EXPECT_EQ(read.get("a"), "1");
        EXPECT_EQ(read.get("b"), "23");
        EXPECT_EQ(read.size(), 3u);
        EXPECT_EQ(editor.get("key " + value), value);
    }
}

TEST(PropertiesEditorTest, EncryptingAPasswordKeepsTheLayout) {
    PropertiesEditor editor(
        "# Proxy settings\nproxyHost = proxy.local:3128\n\n# clear text, replaced at start\n"
        "proxyPassword = pa ss,word\nproxyUser=jo\n");
    ASSERT_EQ(editor.get("proxyPassword"), "pa ss,word");
    editor.set("proxyPasswordHash", "SECRET==");
    EXPECT_TRUE(editor.remove("proxyPassword"));
    EXPECT_EQ(editor.bytes(),
              "# Proxy settings\nproxyHost = proxy.local:3128\n\nproxyUser=jo\n"
              "proxyPasswordHash=SECRET\\=\\=\n");
    EXPECT_EQ(Properties::parse(editor.bytes()).get("proxyPasswordHash"), "SECRET==");
}

class PropertiesEditorFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("properties-editor-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& file, std::string_view bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir_))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
    fs::path dir_;
};

TEST_F(PropertiesEditorFileTest, SavesInPlaceKeepingPermissions) {
    const fs::path file = dir_ / "proxy.properties";
    write(file, "a=1\nproxyPassword=x\n");
    ::chmod(file.c_str(), 0640);
    PropertiesEditor editor = PropertiesEditor::open(file);
    EXPECT_TRUE(editor.exists());
    editor.set("proxyPasswordHash", "h");
    editor.remove("proxyPassword");
    editor.save();
    EXPECT_EQ(read(file), "a=1\nproxyPasswordHash=h\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"proxy.properties"});
}

TEST_F(PropertiesEditorFileTest, SavingThroughALinkReplacesItsTarget) {
    write(dir_ / "real.properties", "a=1\n");
    fs::create_symlink("real.properties", dir_ / "proxy.properties");
    PropertiesEditor editor = PropertiesEditor::open(dir_ / "proxy.properties");
    editor.set("a", "2");
    editor.save();
    EXPECT_TRUE(fs::is_symlink(dir_ / "proxy.properties"));
    EXPECT_EQ(read(dir_ / "real.properties"), "a=2\n");
}

TEST_F(PropertiesEditorFileTest, MissingFileIsEmptyAndSaveCreatesIt) {
    PropertiesEditor editor = PropertiesEditor::open(dir_ / "new.properties");
    EXPECT_FALSE(editor.exists());
    EXPECT_FALSE(editor.get("a"));
    editor.set("a", "1");
    editor.save();
    EXPECT_EQ(read(dir_ / "new.properties"), "a=1\n");
}

TEST_F(PropertiesEditorFileTest, RefusesWhatCannotBeReadOrSaved) {
    EXPECT_THROW(PropertiesEditor::open(dir_), lang::IOException);
    write(dir_ / "bad.properties", "k=\\u12");
    EXPECT_THROW(PropertiesEditor::open(dir_ / "bad.properties"), lang::IllegalArgumentException);
    EXPECT_THROW(PropertiesEditor("a=1").save(), lang::IllegalStateException);
}

TEST_F(PropertiesEditorFileTest, FailedSaveLeavesNoTemporaryFile) {
    const fs::path file = dir_ / "proxy.properties";
    write(file, "a=1\n");
    PropertiesEditor editor = PropertiesEditor::open(file);
    editor.set("a", "2");
    // A non-empty directory in the file's place makes the final rename fail.
    fs::remove(file);
    fs::create_directories(file / "inner");
    EXPECT_THROW(editor.save(), lang::IOException);
    EXPECT_EQ(names(), std::vector<std::string>{"proxy.properties"});
}

TEST_F(PropertiesEditorFileTest, FailedSaveLeavesTheFileUnchanged) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const fs::path file = dir_ / "proxy.properties";
    write(file, "a=1\n");
    PropertiesEditor editor = PropertiesEditor::open(file);
    editor.set("a", "2");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(editor.save(), lang::IOException);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(read(file), "a=1\n");
    EXPECT_EQ(names(), std::vector<std::string>{"proxy.properties"});
}

}  // namespace
}  // namespace platform::properties
