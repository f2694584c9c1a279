#include "platform/websocket/WebSocketUri.h"

#include <gtest/gtest.h>

#include "platform/lang/Exceptions.h"
#include "platform/websocket/CloseReason.h"
#include "platform/websocket/HttpProxy.h"

namespace platform::websocket {
namespace {

struct UriCase {
    const char* text;
    bool secure;
    const char* host;
    std::uint16_t port;
    const char* hostHeader;
    const char* target;
    const char* normalised;
};

TEST(WebSocketUriTest, ParsesTheConnectionPieces) {
    const UriCase cases[] = {
        {"ws://server.example", false, "server.example", 80, "server.example", "/",
         "ws://server.example/"},
        {"wss://Server.Example:443/connector/v1", true, "server.example", 443, "server.example",
         "/connector/v1", "wss://server.example/connector/v1"},
        {"ws://10.0.0.1:8080/a?b=c#frag", false, "10.0.0.1", 8080, "10.0.0.1:8080", "/a?b=c",
         "ws://10.0.0.1:8080/a?b=c"},
        {"wss://[::1]:9443/x", true, "::1", 9443, "[::1]:9443", "/x", "wss://[::1]:9443/x"},
        // A base URL ending in "/" joined with the endpoint path keeps both slashes.
        {"wss://server.example//connector/v1", true, "server.example", 443, "server.example",
         "//connector/v1", "wss://server.example//connector/v1"},
    };
    for (const auto& c : cases) {
        const auto uri = WebSocketUri::parse(c.text);
        EXPECT_EQ(uri.secure(), c.secure) << c.text;
        EXPECT_EQ(uri.host(), c.host) << c.text;
        EXPECT_EQ(uri.port(), c.port) << c.text;
        EXPECT_EQ(uri.hostHeader(), c.hostHeader) << c.text;
        EXPECT_EQ(uri.target(), c.target) << c.text;
        EXPECT_EQ(uri.text(), c.normalised) << c.text;
    }
    EXPECT_TRUE(WebSocketUri::parse("ws://127.0.0.1/").hostIsAddress());
    EXPECT_FALSE(WebSocketUri::parse("ws://localhost/").hostIsAddress());
    EXPECT_EQ(WebSocketUri::parse("ws://[::1]:81/").authority(), "[::1]:81");
    EXPECT_EQ(WebSocketUri::parse("wss://h.example/").authority(), "h.example:443");
}

TEST(WebSocketUriTest, RefusesWhatCannotBeConnectedTo) {
    for (const char* text : {"http://server.example/", "server.example/path", "ws:///path",
                             "ws://user:secret@server.example/", "ws://server.example:0/",
                             "ws://server.example:70000/", "ws://bad%0d%0aname/", ""}) {
        EXPECT_THROW(WebSocketUri::parse(text), lang::IllegalArgumentException) << text;
    }
}

TEST(WebSocketUriTest, ResolvesRedirectLocations) {
    const auto base = WebSocketUri::parse("ws://a.example:8080/one/two?q=1");
    EXPECT_EQ(base.resolve("three").text(), "ws://a.example:8080/one/three");
    EXPECT_EQ(base.resolve("/root").text(), "ws://a.example:8080/root");
    EXPECT_EQ(base.resolve("http://b.example/x").text(), "ws://b.example/x");
    EXPECT_EQ(base.resolve("https://b.example/x").text(), "wss://b.example/x");
    EXPECT_EQ(base.resolve("wss://c.example:9/y#z").text(), "wss://c.example:9/y");
    EXPECT_THROW(base.resolve("ftp://b.example/"), lang::IllegalArgumentException);
}

TEST(HttpProxyTest, ParsesHostAndPort) {
    auto proxy = HttpProxy::parse("http://proxy.example:3128");
    EXPECT_EQ(proxy.host(), "proxy.example");
    EXPECT_EQ(proxy.port(), 3128);
    EXPECT_EQ(HttpProxy::parse("http://10.1.1.1").port(), 80);
    EXPECT_EQ(HttpProxy::parse("http://user:pw@10.1.1.1:8080/").host(), "10.1.1.1");
    for (const char* text : {"https://proxy.example:3128", "proxy.example:3128", "http://",
                             "http://proxy.example:99999"}) {
        EXPECT_THROW(HttpProxy::parse(text), lang::IllegalArgumentException) << text;
    }
}

TEST(HttpProxyTest, ShownWithoutUserInformation) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://proxy.example:3128", "http://proxy.example:3128"},
        {"http://user:secret@proxy.example:3128", "http://proxy.example:3128"},
        {"http://user:se@cr/et@proxy.example:3128", "http://proxy.example:3128"},
        {"user:secret@proxy.example", "proxy.example"},
        {"http://@proxy.example", "http://proxy.example"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(HttpProxy::withoutUserInfo(text), shown);
}

TEST(CloseReasonTest, TextForm) {
    EXPECT_EQ(CloseReason(1000, "Agent shutdown").toString(), "CloseReason[1000,Agent shutdown]");
    EXPECT_EQ(CloseReason(1006, "").toString(), "CloseReason[1006]");
}

}  // namespace
}  // namespace platform::websocket
