#include "platform/codec/Base64.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/lang/Exceptions.h"

namespace platform::codec {
namespace {

std::string asText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(Base64Test, EncodesAndDecodesTheRfcVectors) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::encode(plain), encoded);
        EXPECT_EQ(asText(Base64::decode(encoded)), plain) << encoded;
    }
}

TEST(Base64Test, PaddingMayBeLeftOut) {
    EXPECT_EQ(asText(Base64::decode("Zg")), "f");
    EXPECT_EQ(asText(Base64::decode("Zm8")), "fo");
    EXPECT_EQ(asText(Base64::decode("Zm9vYg")), "foob");
}

TEST(Base64Test, UsesTheBasicAlphabetForHighBytes) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64::encode(bytes), "+/+/");
    EXPECT_EQ(Base64::decode("+/+/"), bytes);
}

TEST(Base64Test, RefusesEverythingElse) {
    const std::string_view refused[] = {
        "Zm9v\n",    // line break
        "Zm 9v",     // blank
        " Zm9v",     // leading blank
        "Zm9v-_",    // URL alphabet
        "Z",         // one dangling character
        "Zm9vY",     // dangling character after a whole group
        "Zg=",       // partial padding
        "Zm9v=",     // padding after a whole group
        "Zg===",     // too much padding
        "====",      // padding alone
        "Zg==Zg==",  // padding inside
        "Zh==",      // unused bits set
        "Zm9=",      // unused bits set
        std::string_view("Zm\0v", 4),
        "Zm9v\xC3\xA9",
    };
    for (std::string_view text : refused)
        EXPECT_THROW(Base64::decode(text), lang::IllegalArgumentException) << text;
}

TEST(Base64Test, RoundTripsEveryLength) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 70; ++length) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const std::string encoded = Base64::encode(bytes);
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(Base64::decode(encoded), bytes);
        std::string unpadded = encoded;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        EXPECT_EQ(Base64::decode(unpadded), bytes);
    }
}

}  // namespace
}  // namespace platform::codec
