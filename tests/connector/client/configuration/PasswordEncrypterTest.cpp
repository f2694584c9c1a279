#include "connector/client/configuration/PasswordEncrypter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "connector/client/configuration/EncryptionException.h"
#include "platform/codec/Base64.h"

namespace connector::client::configuration {
namespace {

const std::string TEXTS[] = {
    "",
    "a",
    "proxy-password",
    "exactly 16 chars",
    "pa ss,word with = and : and \\",
    "\u00e9t\u00e9 \u20ac 100 \u65e5\u672c\u8a9e \U0001F511",
    std::string(1000, 'x'),
};

TEST(PasswordEncrypterTest, RoundTripsAnyText) {
    PasswordEncrypter encrypter;
    for (const std::string& text : TEXTS)
        EXPECT_EQ(encrypter.decrypt(encrypter.encrypt(text)), text);
}

TEST(PasswordEncrypterTest, CipherTextIsWholePaddedBlocks) {
    PasswordEncrypter encrypter;
    const std::string empty = encrypter.encrypt("");
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(empty.substr(22), "==");
    EXPECT_EQ(platform::codec::Base64::decode(empty).size(), 16u);
    EXPECT_EQ(encrypter.encrypt("exactly 16 chars").size(), 44u);
    EXPECT_EQ(platform::codec::Base64::decode(encrypter.encrypt("exactly 16 chars")).size(), 32u);
    // The same settings always give the same cipher text, also in another instance.
    EXPECT_EQ(encrypter.encrypt("same"), PasswordEncrypter().encrypt("same"));
}

TEST(PasswordEncrypterTest, RefusesWhatIsNoCipherTextOfThisKey) {
    PasswordEncrypter encrypter;
    const std::string valid = encrypter.encrypt("secret");
    const std::string refused[] = {
        "",
        "abc",  // 2 bytes
        valid.substr(0, 10) + "\n" + valid.substr(10),
        valid.substr(0, 10) + " " + valid.substr(10),
        platform::codec::Base64::encode(std::string(15, 'x')),
        platform::codec::Base64::encode(std::string(17, 'x')),
        PasswordEncrypter(EncryptionSettings("another pass phrase", "Gx5%Pj2!Kw9@Rm4z"))
            .encrypt("secret text long enough"),
    };
    for (const std::string& text : refused) {
        try {
            encrypter.decrypt(text);
            ADD_FAILURE() << "decrypted " << text;
        } catch (const EncryptionException& e) {
            EXPECT_TRUE(e.getCause()) << text;
        }
    }
}

TEST(PasswordEncrypterTest, OtherSettingsGiveOtherCipherTexts) {
    const EncryptionSettings defaults(std::string(EncryptionSettings::DEFAULT_PASS_PHRASE),
                                      std::string(EncryptionSettings::DEFAULT_SALT));
    const EncryptionSettings otherSalt(defaults.getPassPhrase(), "another salt 16!");
    const std::string text = "the proxy password";
    const std::string encrypted = PasswordEncrypter(defaults).encrypt(text);
    EXPECT_EQ(PasswordEncrypter().encrypt(text), encrypted);
    EXPECT_NE(PasswordEncrypter(otherSalt).encrypt(text), encrypted);
    try {
        EXPECT_NE(PasswordEncrypter(otherSalt).decrypt(encrypted), text);
    } catch (const EncryptionException&) {
        // the usual outcome: the padding does not check out
    }
}

TEST(PasswordEncrypterTest, InvalidUtf8IsReplaced) {
    PasswordEncrypter encrypter;
    EXPECT_EQ(encrypter.decrypt(encrypter.encrypt("a\xFF"
                                                  "b")),
              "a\uFFFD"
              "b");
}

TEST(EncryptionSettingsTest, EnvironmentOverridesTheDefaults) {
    EXPECT_EQ(EncryptionSettings::DEFAULT_PASS_PHRASE, "Tq8#nVd!Rz3mLp&Yw");
    EXPECT_EQ(EncryptionSettings::DEFAULT_SALT, "Gx5%Pj2!Kw9@Rm4z");
    const std::string passVariable(EncryptionSettings::PASS_PHRASE_VARIABLE);
    const std::string saltVariable(EncryptionSettings::SALT_VARIABLE);

    ::unsetenv(passVariable.c_str());
    ::setenv(saltVariable.c_str(), "", 1);
    EncryptionSettings settings = EncryptionSettings::fromEnvironment();
    EXPECT_EQ(settings.getPassPhrase(), EncryptionSettings::DEFAULT_PASS_PHRASE);
    EXPECT_EQ(settings.getSalt(), EncryptionSettings::DEFAULT_SALT);

    ::setenv(passVariable.c_str(), "site pass phrase", 1);
    ::setenv(saltVariable.c_str(), "site salt", 1);
    settings = EncryptionSettings::fromEnvironment();
    EXPECT_EQ(settings.getPassPhrase(), "site pass phrase");
    EXPECT_EQ(settings.getSalt(), "site salt");
    ::unsetenv(passVariable.c_str());
    ::unsetenv(saltVariable.c_str());
}

// The JDK's javax.crypto as the reference: both sides must give the same cipher texts and read
// each other's.
class PasswordEncrypterJdkTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::system("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0)
            return;
        classes_ = std::filesystem::path(testing::TempDir()) /
                   ("password-cipher-peer-" + std::to_string(::getpid()));
        std::filesystem::create_directories(classes_);
        const std::string source = std::string(AGENT_SOURCE_DIR) +
                                   "/tests/connector/client/configuration/PasswordCipherPeer.java";
        compiled_ =
            std::system(("javac -d '" + classes_.string() + "' '" + source + "'").c_str()) == 0;
    }
    static void TearDownTestSuite() {
        if (!classes_.empty()) std::filesystem::remove_all(classes_);
    }
    void SetUp() override {
        if (classes_.empty()) GTEST_SKIP() << "no JDK";
        ASSERT_TRUE(compiled_);
    }

    static std::string hex(std::string_view bytes) {
        constexpr std::string_view digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        return out;
    }

    static std::vector<std::string> jdk(const std::string& mode, const EncryptionSettings& settings,
                                        const std::vector<std::string>& values) {
        std::string command = "java -cp '" + classes_.string() + "' PasswordCipherPeer " + mode +
                              " '" + hex(settings.getPassPhrase()) + "' '" +
                              hex(settings.getSalt()) + "'";
        for (const std::string& value : values) command += " '" + value + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        std::vector<std::string> lines;
        if (!pipe) return lines;
        std::string line;
        for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
            if (c == '\n') {
                lines.push_back(std::move(line));
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        return lines;
    }

    static inline std::filesystem::path classes_;
    static inline bool compiled_ = false;
};

TEST_F(PasswordEncrypterJdkTest, BothSidesAgree) {
    const EncryptionSettings settingsList[] = {
        EncryptionSettings::installed(),
        EncryptionSettings("p\u00e4ss phr\u00e4se \u20ac", "another salt 16!"),
    };
    for (const EncryptionSettings& settings : settingsList) {
        PasswordEncrypter encrypter(settings);
        std::vector<std::string> plainHex;
        std::vector<std::string> ours;
        for (const std::string& text : TEXTS) {
            plainHex.push_back(hex(text));
            ours.push_back(encrypter.encrypt(text));
        }
        EXPECT_EQ(jdk("encrypt", settings, plainHex), ours);
        EXPECT_EQ(jdk("decrypt", settings, ours), plainHex);
    }
}

}  // namespace
}  // namespace connector::client::configuration
