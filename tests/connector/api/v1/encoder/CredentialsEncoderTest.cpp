// The credentials text frame: the exact compact, HTML-safe JSON it is written as, and the
// lenient reading of it.
#include <gtest/gtest.h>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/JsonSyntaxException.h"

namespace {

namespace v1 = connector::api::v1;
using v1::AgentCredentials;
using v1::encoder::CredentialsEncoder;
using v1::encoder::JsonSyntaxException;

std::shared_ptr<const AgentCredentials> credentials(
    std::optional<std::string> token, std::optional<std::string> version,
    std::optional<AgentCredentials::Networks> networks,
    std::optional<AgentCredentials::Params> params) {
    return std::make_shared<const AgentCredentials>(
        std::move(token), std::move(version),
        networks ? std::make_shared<const AgentCredentials::Networks>(*networks) : nullptr,
        params ? std::make_shared<const AgentCredentials::Params>(*params) : nullptr);
}

std::string encode(const std::shared_ptr<const AgentCredentials>& c) {
    return CredentialsEncoder().encode(c);
}
std::shared_ptr<const AgentCredentials> decode(std::optional<std::string_view> text) {
    return CredentialsEncoder().decode(text);
}
std::string failure(std::string_view text) {
    try {
        decode(text);
    } catch (const JsonSyntaxException& e) {
        return e.what();
    }
    return "accepted";
}

TEST(CredentialsEncoder, WritesOneCompactObjectInFieldOrder) {
    const auto full = credentials(
        "tok-123", "1.4.2", AgentCredentials::Networks{"192.168.1.0/24"},
        AgentCredentials::Params{{"AGENT_HOSTNAME", "host1.local"}, {"AGENT_IP", "192.168.1.5"}});
    EXPECT_EQ(encode(full),
              R"({"authToken":"tok-123","version":"1.4.2","localNetworks":["192.168.1.0/24"],)"
              R"("additionalParams":{"AGENT_HOSTNAME":"host1.local","AGENT_IP":"192.168.1.5"}})");
    EXPECT_EQ(encode(std::make_shared<const AgentCredentials>()), "{}");
    EXPECT_EQ(encode(nullptr), "null");
    EXPECT_EQ(encode(credentials(std::nullopt, "v", AgentCredentials::Networks{},
                                 AgentCredentials::Params{})),
              R"({"version":"v","localNetworks":[],"additionalParams":{}})");
}

TEST(CredentialsEncoder, WritesAbsentElementsAsNullAndLeavesOutAbsentValues) {
    EXPECT_EQ(
        encode(credentials(
            std::nullopt, std::nullopt, AgentCredentials::Networks{"10.0.0.0/8", std::nullopt},
            AgentCredentials::Params{{"AGENT_IP", std::nullopt}, {"AGENT_HOSTNAME", "h"}})),
        R"({"localNetworks":["10.0.0.0/8",null],"additionalParams":{"AGENT_HOSTNAME":"h"}})");
}

TEST(CredentialsEncoder, EscapesForHtml) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases{
        {"a<b", R"("a\u003cb")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"\t\b\n\r\f", R"("\t\b\n\r\f")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"> & = '", R"("\u003e \u0026 \u003d \u0027")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"a/b \x7f \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"a/b \x7f \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"bad \xC3 \xFF end", "\"bad \xEF\xBF\xBD \xEF\xBF\xBD end\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(credentials(std::nullopt, c.text, std::nullopt, std::nullopt)),
                  R"({"version":)" + c.json + "}")
            << c.text;
        // Names are escaped the same way.
        EXPECT_EQ(encode(credentials(std::nullopt, std::nullopt, std::nullopt,
                                     AgentCredentials::Params{{c.text, "v"}})),
                  R"({"additionalParams":{)" + c.json + R"(:"v"}})");
    }
}

TEST(CredentialsEncoder, ReadsBackWhatItWrites) {
    const auto original =
        credentials("t\"<ok>", "2.0 \xC3\xA9",
                    AgentCredentials::Networks{"10.1.0.0/16", std::nullopt, "192.168.0.0/24"},
                    AgentCredentials::Params{{"b", "1"}, {"a", "2"}, {"c", "\xE2\x80\xA8"}});
    const std::string text = encode(original);
    auto back = decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getAuthToken(), original->getAuthToken());
    EXPECT_EQ(back->getVersion(), original->getVersion());
    EXPECT_EQ(*back->getLocalNetworks(), *original->getLocalNetworks());
    EXPECT_EQ(*back->getAdditionalParams(), *original->getAdditionalParams());
    EXPECT_EQ(encode(back), text);
}

TEST(CredentialsEncoder, ReadsLeniently) {
    auto c = decode(R"(
        // the agent's credentials
        { authToken : 'tok', # a comment
          "version" => 1.5e3; /* a number as text */
          'localNetworks' = [10.0.0.1, , "x"],
          additionalParams: {AGENT_IP: true, AGENT_HOSTNAME: null},
          unknown: [1, {"deep": [true]}], authToken: "last" })");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getAuthToken(), "last");
    EXPECT_EQ(c->getVersion(), "1.5e3");
    ASSERT_TRUE(c->getLocalNetworks());
    EXPECT_EQ(*c->getLocalNetworks(), (AgentCredentials::Networks{"10.0.0.1", std::nullopt, "x"}));
    EXPECT_EQ(*c->getAdditionalParams(),
              (AgentCredentials::Params{{"AGENT_IP", "true"}, {"AGENT_HOSTNAME", std::nullopt}}));
    auto escaped = decode(R"({"version":"\u00e9\ud83d\ude00\/\'x"})");
    EXPECT_EQ(escaped->getVersion(), "\xC3\xA9\xF0\x9F\x98\x80/'x");
    // A member set to null leaves the field absent; a prefix line is skipped.
    auto nulls = decode(")]}'\n{\"authToken\":\"a\",\"authToken\":null,\"localNetworks\":null}");
    EXPECT_FALSE(nulls->getAuthToken());
    EXPECT_FALSE(nulls->getLocalNetworks());
}

TEST(CredentialsEncoder, ReadsNothingFromNothing) {
    EXPECT_EQ(decode(std::nullopt), nullptr);
    EXPECT_EQ(decode(""), nullptr);
    EXPECT_EQ(decode(" \n\t "), nullptr);
    EXPECT_EQ(decode("null"), nullptr);
    EXPECT_TRUE(CredentialsEncoder().willDecode("anything"));
}

TEST(CredentialsEncoder, SkipsMembersOfOtherNames) {
    auto c = decode(R"({"authToken":"tok","other":[1,2,{"x":"y"}]})");
    EXPECT_EQ(c->getAuthToken(), "tok");
    EXPECT_FALSE(c->getVersion());
    EXPECT_FALSE(c->getLocalNetworks());
    EXPECT_FALSE(c->getAdditionalParams());
}

TEST(CredentialsEncoder, RefusesMalformedText) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases{
        {R"({"authToken":"tok"}x)", "JSON document was not fully consumed."},
        {R"({"a":1} {"b":2})", "JSON document was not fully consumed."},
        {R"({"additionalParams":{"AGENT_IP":"a","AGENT_IP":"b"}})", "duplicate key: AGENT_IP"},
        {R"({"localNetworks":"10.0.0.0/8"})",
         "localNetworks: expected an array, found a string at line 1 column 18"},
        {R"({"additionalParams":[]})", "additionalParams: expected an object, found an array"},
        {R"({"version":{}})", "version: expected a string, found an object"},
        {R"({"localNetworks":[[]]})", "localNetworks element: expected a string, found an array"},
        {R"(["authToken"])", "credentials: expected an object, found an array"},
        {"\"just text\"", "credentials: expected an object, found a string"},
        {R"({"authToken":"tok")", "Unterminated object"},
        {R"({"authToken":"tok)", "Unterminated string"},
        {R"({"authToken" "tok"})", "Expected ':'"},
        {R"({"authToken":"\q"})", "Invalid escape sequence"},
        {R"({"authToken":"\u12"})", "Malformed Unicode escape"},
        {R"({"a":1,})", "Expected name"},
        {R"([1 2])", "Unterminated array"},
        {"{\"a\": /* open", "Unterminated comment"},
        {R"({"a":})", "Expected value"},
    };
    for (const Case& c : cases)
        EXPECT_NE(failure(c.text).find(c.message), std::string::npos)
            << c.text << " -> " << failure(c.text);
}

TEST(CredentialsEncoder, NeverEchoesTheTokenInItsFailures) {
    for (const char* text :
         {R"({"authToken":"s3cret-token" x})", R"({"authToken":"s3cret-token",})",
          R"({"authToken":["s3cret-token"]})", R"({"authToken":"s3cret-token")"})
        EXPECT_EQ(failure(text).find("s3cret"), std::string::npos) << failure(text);
}

TEST(CredentialsEncoder, RefusesDeepNestingWithoutExhaustingTheStack) {
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_NE(failure(deep).find("Nesting deeper than 64 levels"), std::string::npos);
    const std::string fine = "{\"x\":" + std::string(60, '[') + std::string(60, ']') + "}";
    EXPECT_NO_THROW(decode(fine));
}

TEST(CredentialsEncoder, ReadsInvalidUtf8AsReplacementCharacters) {
    auto c = decode(
        "{\"version\":\"a\xFF"
        "b\"}");
    EXPECT_EQ(c->getVersion(),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
