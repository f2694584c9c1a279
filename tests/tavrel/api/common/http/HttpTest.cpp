#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/http/HttpResponse.h"

namespace tavrel::api::common::http {
namespace {

namespace lang = platform::lang;

std::shared_ptr<const lang::Map> headers(const char* name, const char* value) {
    return lang::Map::of({{lang::String::of(name), lang::String::of(value)}});
}

TEST(HttpRequest, FactoriesSetMethodAndFields) {
    auto body = lang::ByteArray::of("{}");
    auto h = headers("Accept", "text/html");
    auto get = HttpRequest::get("/status");
    EXPECT_EQ(get->getMethod(), "GET");
    EXPECT_EQ(get->getPath(), "/status");
    EXPECT_EQ(get->getContent(), nullptr);
    EXPECT_EQ(get->getMediaType(), std::nullopt);
    EXPECT_EQ(get->getHeaders(), nullptr);
    EXPECT_EQ(HttpRequest::get("/", h)->getHeaders(), h);

    auto post = HttpRequest::post("/p", body, "application/json");
    EXPECT_EQ(post->getMethod(), "POST");
    EXPECT_EQ(post->getContent(), body);  // kept, not copied
    EXPECT_EQ(post->getMediaType(), "application/json");
    EXPECT_EQ(post->getHeaders(), nullptr);
    auto put = HttpRequest::put("/q", body, "text/plain", h);
    EXPECT_EQ(put->getMethod(), "PUT");
    EXPECT_EQ(put->getHeaders(), h);
}

TEST(HttpRequest, EqualityUsesBodyIdentityAndIgnoresHeaders) {
    auto body = lang::ByteArray::of("x");
    auto base = HttpRequest::post("/p", body, "text/plain");
    struct Case {
        const char* what;
        HttpRequest::Ptr other;
        bool equal;
    } cases[] = {
        {"same body object", HttpRequest::post("/p", body, "text/plain", headers("A", "b")), true},
        {"equal bytes, other array",
         HttpRequest::post("/p", lang::ByteArray::of("x"), "text/plain"), false},
        {"other method", HttpRequest::put("/p", body, "text/plain"), false},
        {"other path", HttpRequest::post("/q", body, "text/plain"), false},
        {"other media type", HttpRequest::post("/p", body, "text/xml"), false},
        {"absent media type", HttpRequest::post("/p", body, std::nullopt), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base->equals(*c.other), c.equal) << c.what;
        EXPECT_EQ(c.other->equals(*base), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(base->hashCode(), c.other->hashCode()) << c.what;
        }
    }
    EXPECT_TRUE(base->equals(*base));
    EXPECT_EQ(base->hashCode(), base->hashCode());
    EXPECT_TRUE(HttpRequest::get("/a", headers("X", "1"))->equals(*HttpRequest::get("/a")));
    EXPECT_TRUE(HttpRequest::restore(std::nullopt, std::nullopt, nullptr, std::nullopt, nullptr)
                    ->equals(*HttpRequest::restore(std::nullopt, std::nullopt, nullptr,
                                                   std::nullopt, nullptr)));
}

TEST(HttpRequest, HashMatchesJava) {
    EXPECT_EQ(HttpRequest::get("/status")->hashCode(), 72527148);
    EXPECT_EQ(HttpRequest::post("/cgi-bin/x?a=1", nullptr, "application/json")->hashCode(),
              2131439319);
}

TEST(HttpRequest, TextForm) {
    struct Case {
        HttpRequest::Ptr request;
        const char* text;
    } cases[] = {
        {HttpRequest::get("/status"),
         "HttpRequest{method='GET', path='/status', content=null, mediaType='null', "
         "headers=null}"},
        {HttpRequest::post("/p", lang::ByteArray::of({1, 0xFF}), "a/b", headers("K", "v")),
         "HttpRequest{method='POST', path='/p', content=[1, -1], mediaType='a/b', headers={K=v}}"},
        {HttpRequest::put("/p", lang::ByteArray::of(std::vector<std::uint8_t>{}), "a/b"),
         "HttpRequest{method='PUT', path='/p', content=[], mediaType='a/b', headers=null}"},
        {HttpRequest::restore(std::nullopt, std::nullopt, nullptr, std::nullopt, nullptr),
         "HttpRequest{method='null', path='null', content=null, mediaType='null', headers=null}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.request->toString(), c.text);
}

TEST(HttpResponse, ValidityAndText) {
    for (auto [status, valid] :
         {std::pair{199, false}, {200, true}, {250, true}, {299, true}, {300, false}, {-1, false}})
        EXPECT_EQ(HttpResponse(nullptr, std::nullopt, status).isValid(), valid) << status;

    auto h = headers("Server", "x");
    HttpResponse response(lang::ByteArray::of("<p>ok</p>"), "text/html", 200, h);
    EXPECT_EQ(response.getHeaders(), h);
    EXPECT_EQ(response.toString(),
              "HttpResponse{content=<p>ok</p>, mediaType='text/html', status=200, "
              "headers={Server=x}}");
    EXPECT_EQ(HttpResponse(nullptr, std::nullopt, 404).toString(),
              "HttpResponse{content=null, mediaType='null', status=404, headers=null}");
    // Identity only.
    HttpResponse twin(response.getContent(), "text/html", 200, h);
    EXPECT_FALSE(response.equals(twin));
}

TEST(HttpParam, KeyedByRequest) {
    auto body = lang::ByteArray::of("x");
    HttpParam a(HttpRequest::post("/p", body, "t/t"));
    EXPECT_TRUE(a.equals(HttpParam(HttpRequest::post("/p", body, "t/t"))));
    EXPECT_FALSE(a.equals(HttpParam(HttpRequest::post("/p", lang::ByteArray::of("x"), "t/t"))));
    EXPECT_EQ(HttpParam(HttpRequest::get("/status")).hashCode(), 31 + 72527148);
    EXPECT_EQ(HttpParam(HttpRequest::get("/s")).toString(),
              "HttpParam.HttpRequest{method='GET', path='/s', content=null, mediaType='null', "
              "headers=null}");
    EXPECT_EQ(HttpParam(nullptr).toString(), "HttpParam.null");
    EXPECT_EQ(a.getRequest(), a.getParameter());
}

}  // namespace
}  // namespace tavrel::api::common::http
