// The enrolment key codec against keys made by the issuing rules, with the exact failure texts.
#include "connector/client/keyutil/KeyUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "connector/client/keyutil/InvalidAddressException.h"
#include "platform/lang/NumberFormatException.h"
#include "support/keyutil/KeyMaker.h"

namespace connector::client::keyutil {
namespace {

using platform::lang::IllegalArgumentException;
using platform::lang::NumberFormatException;
using platform::lang::RuntimeException;
using platform::lang::Throwable;
using support::keyutil::KeyMaker;

// The failure `call` throws as exactly type E, as "class: message".
template <class E>
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& failure) {
        return failure.toString();
    } catch (const std::exception& other) {
        return "unexpected " + platform::lang::describe(other);
    }
    return "no failure";
}

TEST(KeyUtilTest, ConstantsAndSubstitution) {
    EXPECT_EQ(KeyUtil::ENCODING_BASE, 26);
    EXPECT_EQ(KeyUtil::KEY_LENGTH, 16);
    EXPECT_EQ(KeyUtil::PREFIX_LENGTH, 5);
    EXPECT_EQ(KeyUtil::IP_LENGTH, 7);
    EXPECT_EQ(KeyUtil::PORT_LENGTH, 3);
    EXPECT_EQ(KeyUtil::CHECKSUM_LENGTH, 1);
    EXPECT_EQ(KeyUtil::SUBSTITUTION, KeyMaker::LETTERS);
}

// Keys already handed out must keep decoding to the same server, so one key is pinned here
// independently of both the maker and the decoder.
TEST(KeyUtilTest, PinnedKeyDecodes) {
    EXPECT_EQ(KeyMaker::make(12345, "10.0.0.1", 8080), "KKYXOFNAQQKQYTUC");
    EXPECT_EQ(KeyUtil::getAddress("KKYXOFNAQQKQYTUC"), AddressInfo("10.0.0.1", 8080));
    // All digits zero: the prefix and check letter are the plain substitution "K"; the address
    // and port letters move by 1, 3, 5, ... places (shift base 1 for prefix 0).
    EXPECT_EQ(KeyMaker::make(0, std::uint64_t{0}, 0), "KKKKKLNPRTVXLNPK");
    EXPECT_EQ(KeyUtil::getAddress("KKKKKLNPRTVXLNPK"), AddressInfo("0.0.0.0", 0));
}

TEST(KeyUtilTest, NormalizeKeepsOnlyLettersInUpperCase) {
    const std::string key = KeyMaker::make(4711, "192.168.1.20", 443);
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    std::string utf16;  // little-endian with a byte-order mark
    utf16 += "\xFF\xFE";
    for (char c : key + "\r\n") {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string inputs[] = {
        key,
        lower,
        key.substr(0, 4) + "-" + key.substr(4, 4) + "-" + key.substr(8, 4) + "-" + key.substr(12),
        " " + key.substr(0, 8) + " \t" + key.substr(8) + "\r\n",
        key.substr(0, 3) +
            "\xC3\xA9"
            "1" +
            key.substr(3) +
            "\xE2\x82\xAC"
            "9",  // é and €
        utf16,
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(KeyUtil::normalizeKey(input), key) << input;
    }
}

TEST(KeyUtilTest, NormalizeRefusesOtherLengthsShowingOnlyFiveLetters) {
    const struct {
        std::string input;
        std::string shown;
    } cases[] = {
        {"ABCDE-FGHIJ-KLMNO", "ABCDE**********"},
        {"abcdefghijklmnopq\n", "ABCDE************"},
        {"", ""},
        {"AB-12", "AB"},
        {"ABCDE", "ABCDE"},
        {"ABCDEF", "ABCDE*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf<RuntimeException>([&] { KeyUtil::normalizeKey(c.input); }),
                  "java.lang.RuntimeException: Invalid key, should be 16 characters length: " +
                      c.shown + " and contain letters only")
            << c.input;
    }
}

TEST(KeyUtilTest, DecodesWhatWasMade) {
    const struct {
        std::uint32_t prefix;
        std::string address;
        std::uint32_t port;
    } cases[] = {
        {0, "0.0.0.0", 0},        {11881375, "255.255.255.255", 17575}, {1, "127.0.0.1", 80},
        {24, "128.0.0.0", 8443},  // a negative 32-bit address in the check
        {25, "10.11.12.13", 443}, {9999999, "172.16.254.1", 12345},
    };
    for (const auto& c : cases) {
        const std::string key = KeyMaker::make(c.prefix, c.address, c.port);
        EXPECT_EQ(KeyUtil::getAddress(key), AddressInfo(c.address, static_cast<int>(c.port)))
            << key;
    }

    // Every shift base and many products, signs and zero digits.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const auto prefix = static_cast<std::uint32_t>(random() % 11881376);
        const auto address = static_cast<std::uint32_t>(random());
        const auto port = static_cast<std::uint32_t>(random() % 17576);
        const AddressInfo info = KeyUtil::getAddress(KeyMaker::make(prefix, address, port));
        ASSERT_EQ(info.getPort(), static_cast<int>(port));
        ASSERT_EQ(info.getIpAddress(),
                  std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "." +
                      std::to_string(address >> 8 & 255) + "." + std::to_string(address & 255));
    }
}

TEST(KeyUtilTest, WrongCheckLetterShowsPrefixAndElevenAsterisks) {
    const std::string key = KeyMaker::make(777, "10.0.0.1", 80);
    int refused = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == key.back()) continue;
        const std::string wrong = key.substr(0, 15) + letter;
        EXPECT_EQ(failureOf<RuntimeException>([&] { KeyUtil::getAddress(wrong); }),
                  "java.lang.RuntimeException: ChecksumError for value: " + key.substr(0, 5) +
                      "***********");
        ++refused;
    }
    EXPECT_EQ(refused, 25);
}

TEST(KeyUtilTest, AddressPartBeyond32BitsNamesItsDigits) {
    const struct {
        std::uint64_t address;
        std::string digits;
    } cases[] = {
        {std::uint64_t{1} << 32, "DNCHBNM"},  // 4294967296 in base 26
        {8031810175, "PPPPPPP"},              // the largest seven-digit value
    };
    for (const auto& c : cases) {
        const std::string key = KeyMaker::make(321, c.address, 80, 'A');
        EXPECT_EQ(failureOf<NumberFormatException>([&] { KeyUtil::getAddress(key); }),
                  "java.lang.NumberFormatException: String value " + c.digits +
                      " exceeds range of unsigned int.");
    }
    // One below the limit is 255.255.255.255.
    EXPECT_EQ(KeyUtil::getAddress(KeyMaker::make(321, "255.255.255.255", 80)).getIpAddress(),
              "255.255.255.255");
}

TEST(KeyUtilTest, GetAddressRefusesTextsThatAreNoCanonicalKey) {
    const std::string key = KeyMaker::make(5, "10.0.0.1", 80);
    std::string lower = key;
    lower[3] = static_cast<char>(lower[3] - 'A' + 'a');
    for (const std::string& text : {key.substr(0, 15), key + "A", lower, std::string()}) {
        EXPECT_THROW(KeyUtil::getAddress(text), IllegalArgumentException) << text;
    }
}

TEST(KeyUtilTest, UrlSchemeFollowsThePort) {
    const struct {
        int port;
        std::string url;
    } cases[] = {
        {443, "https://10.0.0.1:443"}, {8443, "https://10.0.0.1:8443"},
        {80, "http://10.0.0.1:80"},    {8080, "http://10.0.0.1:8080"},
        {0, "http://10.0.0.1:0"},      {444, "http://10.0.0.1:444"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressInfo("10.0.0.1", c.port).getUrlString(), c.url);
        const std::string key = KeyMaker::make(42, "10.0.0.1", static_cast<std::uint32_t>(c.port));
        EXPECT_EQ(KeyUtil::getAddress(key).getUrlString(), c.url);
    }
}

TEST(KeyUtilTest, MaskShowsFiveCharacters) {
    EXPECT_EQ(KeyUtil::mask("ABCDEFGHIJKLMNOP"), "ABCDE***********");
    EXPECT_EQ(KeyUtil::mask("ABCDE"), "ABCDE");
    EXPECT_EQ(KeyUtil::mask("AB"), "AB");
    EXPECT_EQ(KeyUtil::mask(""), "");
    // Characters, not bytes.
    EXPECT_EQ(KeyUtil::mask("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9Z"),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9**");
}

TEST(AddressInfoTest, ParsesAddressAndOptionalPort) {
    EXPECT_EQ(AddressInfo::parse("10.0.0.1"), AddressInfo("10.0.0.1", 80));
    EXPECT_EQ(AddressInfo::parse("192.168.001.2:8443"), AddressInfo("192.168.1.2", 8443));
    EXPECT_EQ(AddressInfo::parse("0.0.0.0:0").toString(), "0.0.0.0/0");
    for (const std::string text :
         {"", "10.0.0", "10.0.0.1.2", "10.0.0.1:", "10.0.0.1:x", "1000.0.0.1", "256.0.0.1",
          "10.0.0.1:65536", "10.0.0.1:80 ", " 10.0.0.1", "a.b.c.d", "10..0.1", "10.0.0.1/80"}) {
        EXPECT_EQ(failureOf<InvalidAddressException>([&] { AddressInfo::parse(text); }),
                  "com.corvanta.connector.client.keyutil.InvalidAddressException: Invalid "
                  "address provided: " +
                      text)
            << text;
    }
}

TEST(AddressInfoTest, EqualWhenBothFieldsAre) {
    EXPECT_EQ(AddressInfo("10.0.0.1", 80), AddressInfo("10.0.0.1", 80));
    EXPECT_NE(AddressInfo("10.0.0.1", 80), AddressInfo("10.0.0.1", 81));
    EXPECT_NE(AddressInfo("10.0.0.1", 80), AddressInfo("10.0.0.2", 80));
}

}  // namespace
}  // namespace connector::client::keyutil
