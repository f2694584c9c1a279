#include "platform/http/HttpUrl.h"

#include <gtest/gtest.h>

#include "platform/lang/Exceptions.h"

namespace platform::http {
namespace {

using lang::IllegalArgumentException;

TEST(HttpUrlTest, ParsesAndNormalises) {
    struct Case {
        const char* input;
        const char* text;
        const char* target;
    } cases[] = {
        {"http://127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1:80"},
        {"HTTP://Printer.Local:80/a/../b?x=1#frag", "http://printer.local/b?x=1",
         "http://printer.local:80"},
        {"https://10.0.0.1:8443/p", "https://10.0.0.1:8443/p", "https://10.0.0.1:8443"},
        {"https://10.0.0.1:443/", "https://10.0.0.1/", "https://10.0.0.1:443"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x", "http://[::1]:8080"},
        {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9", "http://h:80"},
        {"http://%41/", "http://a/", "http://a:80"},
    };
    for (const Case& c : cases) {
        const HttpUrl url = HttpUrl::parse(c.input);
        EXPECT_EQ(url.text(), c.text) << c.input;
        EXPECT_EQ(url.target(), c.target) << c.input;
    }
}

TEST(HttpUrlTest, RefusesWhatIsNoHttpTarget) {
    for (const char* input : {"ftp://h/", "/relative", "http:///nohost", "http://user:pw@h/",
                              "http://h:99999/", "http://h:0/", "http://a b/", "http://h/a b"}) {
        EXPECT_THROW(HttpUrl::parse(input), IllegalArgumentException) << input;
    }
}

TEST(HttpUrlTest, ResolvesReferences) {
    const HttpUrl base = HttpUrl::parse("http://10.0.0.1/dir/page?q");
    EXPECT_EQ(base.resolve("other").text(), "http://10.0.0.1/dir/other");
    EXPECT_EQ(base.resolve("../up?x=1").text(), "http://10.0.0.1/up?x=1");
    EXPECT_EQ(base.resolve("//10.0.0.2:81/x").text(), "http://10.0.0.2:81/x");
    EXPECT_EQ(base.resolve("https://h/").text(), "https://h/");
    EXPECT_THROW(base.resolve("mailto:x@y"), IllegalArgumentException);
}

TEST(HttpUrlTest, RequestPathsStayOnTheirHost) {
    const HttpUrl origin = HttpUrl::parse("http://10.0.0.1:80/");
    EXPECT_EQ(origin.resolvePath("/status?a=1&b").text(), "http://10.0.0.1/status?a=1&b");
    EXPECT_EQ(origin.resolvePath("status").text(), "http://10.0.0.1/status");
    EXPECT_EQ(origin.resolvePath("").text(), "http://10.0.0.1/");
    for (const char* path : {"http://evil/x", "//evil/x", "https:x", "/a b", "/%zz", "a:b"}) {
        EXPECT_THROW(origin.resolvePath(path), IllegalArgumentException) << path;
    }
}

TEST(HttpUrlTest, HostsAreIpLiteralsOrHostNames) {
    EXPECT_EQ(HttpUrl::hostForUrl("192.168.1.20"), "192.168.1.20");
    EXPECT_EQ(HttpUrl::hostForUrl("fe80::1"), "[fe80::1]");
    EXPECT_EQ(HttpUrl::hostForUrl("[::1]"), "[::1]");
    EXPECT_EQ(HttpUrl::hostForUrl("printer-7.office.example"), "printer-7.office.example");
    for (const char* address : {"", "a b", "a/b", "a@b", "h:80", "a..b", "x\r\n", "[1.2.3.4]"}) {
        EXPECT_FALSE(HttpUrl::hostForUrl(address)) << address;
    }
}

}  // namespace
}  // namespace platform::http
