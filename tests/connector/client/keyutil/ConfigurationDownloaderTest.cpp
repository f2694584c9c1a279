// The enrolment against loopback servers (plain HTTP, HTTPS with certificates made per run),
// a fake proxy that demands Basic credentials and tinyproxy. Runs in a private network
// namespace, so the servers can take the ports a key names (80, 443, 8080, 8443).
#include "connector/client/keyutil/ConfigurationDownloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "connector/client/keyutil/ConfigurationArchive.h"
#include "connector/client/keyutil/ZipBuilder.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/StackTrace.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"
#include "support/http/TestProxy.h"
#include "support/keyutil/KeyMaker.h"
#include "support/logging/LogFiles.h"
#include "support/proxy/FakeProxy.h"

namespace connector::client::keyutil {
namespace {

namespace fs = std::filesystem;
using configuration::ProxyConfiguration;
using platform::lang::RuntimeException;
using platform::logging::Level;
using platform::logging::LogCapture;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestCertificates;
using support::http::TestHttpServer;
using support::keyutil::KeyMaker;
using support::logging::readFile;
using support::logging::TempDirectory;
using support::proxy::FakeProxy;
using test::ZipBuilder;
using test::ZipEntry;
using namespace std::chrono_literals;

const std::string TOKEN = "3f1c9a7e-token\n";
const std::string AGENT = "agent.server.url=wss://127.0.0.1:9/\n";
const std::string COUNT_TEXT = "Configuration archive is invalid. File count doesn't match.";

std::string goodArchive() {
    return ZipBuilder::build({{"certificate", TOKEN, true}, {"agent.properties", AGENT, true}});
}

bool holdsKey(std::string_view text, std::string_view key) {
    for (std::size_t pos = 0; pos + key.size() <= text.size(); ++pos) {
        bool same = true;
        for (std::size_t i = 0; same && i < key.size(); ++i) {
            same = std::toupper(static_cast<unsigned char>(text[pos + i])) == key[i];
        }
        if (same) return true;
    }
    return false;
}

std::string chainText(const std::exception_ptr& failure) {
    return platform::logging::stackTraceText(failure);
}

// The text form of the innermost cause.
std::string rootOf(const std::exception_ptr& failure) {
    if (!failure) return "no failure";
    return platform::lang::describe(platform::logging::failureChain(failure).back());
}

TestHttpServer::Options on(const std::string& address, std::uint16_t port,
                           const TestCertificates* tls = nullptr) {
    return {.address = address, .port = port, .tls = tls};
}

class ConfigurationDownloaderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Whatever happened, no log line shows a key or a download URL.
        for (const auto& entry : capture_.entries()) {
            const std::string all = entry.message + "\n" + entry.failure.value_or("") + "\n" +
                                    chainText(entry.record.thrown);
            for (const std::string& key : keys_) EXPECT_FALSE(holdsKey(all, key)) << all;
            EXPECT_EQ(all.find("/connector/v1"), std::string::npos) << all;
        }
    }

    // Writes the key file for that server; `format` holds "%" where the key goes.
    std::string useKey(const std::string& address, std::uint32_t port,
                       const std::string& format = "%") {
        const std::string key =
            KeyMaker::make(static_cast<std::uint32_t>(keys_.size() * 7919 + 3), address, port);
        keys_.push_back(key);
        std::string text = format;
        text.replace(text.find('%'), 1, key);
        writeFile("license", text);
        return key;
    }

    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream(dir_.path() / name, std::ios::binary) << content;
    }

    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

    // Every entry of the directory: regular files with their content, others by kind.
    std::map<std::string, std::string> listing() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink()) {
                entries[name] = "link to " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                entries[name] = readFile(entry.path());
            } else {
                entries[name] = "other";
            }
        }
        return entries;
    }

    ConfigurationDownloader downloader(std::optional<std::string> version = "4.2.0") const {
        ConfigurationDownloader::Settings settings;
        settings.connectTimeout = 3000ms;
        settings.socketTimeout = socketTimeout_;
        settings.caFile = caFile_;
        return ConfigurationDownloader(dir_.path(), std::move(version), settings);
    }

    // Runs the enrolment and returns what it threw (checked for keys), or nullptr.
    std::exception_ptr enrol(const std::optional<ProxyConfiguration>& proxy = std::nullopt,
                             std::optional<std::string> version = "4.2.0") {
        try {
            downloader(std::move(version)).downloadCertificate(proxy);
            return nullptr;
        } catch (const RuntimeException&) {
            const std::exception_ptr failure = std::current_exception();
            const std::string text = chainText(failure);
            for (const std::string& key : keys_) EXPECT_FALSE(holdsKey(text, key)) << text;
            EXPECT_EQ(text.find("/connector/v1"), std::string::npos) << text;
            return failure;
        } catch (...) {
            ADD_FAILURE() << "not a RuntimeException: " << chainText(std::current_exception());
            return std::current_exception();
        }
    }

    void expectEnrolled() const {
        EXPECT_EQ(readFile(path("certificate")), TOKEN);
        EXPECT_EQ(readFile(path("agent.properties")), AGENT);
        EXPECT_FALSE(fs::exists(path("license")));
        struct stat status {};
        ASSERT_EQ(::stat(path("certificate").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        for (const auto& [name, content] : listing()) {
            EXPECT_FALSE(name.starts_with(".enrolment-")) << name;
        }
    }

    TempDirectory dir_;
    LogCapture capture_{"com.corvanta.connector.client.keyutil.ConfigurationDownloader"};
    std::vector<std::string> keys_;
    std::string caFile_;
    std::chrono::milliseconds socketTimeout_ = 5000ms;
};

TEST_F(ConfigurationDownloaderTest, DefaultsAndConstants) {
    const ConfigurationDownloader::Settings defaults;
    EXPECT_EQ(defaults.connectTimeout, 30000ms);
    EXPECT_EQ(defaults.socketTimeout, 30000ms);
    EXPECT_EQ(defaults.caFile, "");
    EXPECT_EQ(ConfigurationDownloader::KEY_FILE, "license");
    EXPECT_EQ(ConfigurationDownloader::ZIP_ENTRIES_COUNT, 2);
    EXPECT_EQ(ConfigurationDownloader::CLIENT_VERSION_HEADER, "Agent-version");
    EXPECT_EQ(ConfigurationDownloader::MAX_ARCHIVE_BYTES, 16u << 20);
}

TEST_F(ConfigurationDownloaderTest, EnrolsOverPlainHttp) {
    writeFile("certificate", "old token\n");
    ::chmod(path("certificate").c_str(), 0644);
    writeFile("agent.properties", "old\n");
    writeFile("log.properties", "kept\n");
    // A named key in hyphenated groups with a line end.
    const std::string key = useKey("127.0.0.1", 8080, "licenseKey=%\r\n");
    writeFile("license", "licenseKey=" + key.substr(0, 4) + "-" + key.substr(4, 4) + "-" +
                             key.substr(8, 4) + "-" + key.substr(12) + "\r\n");
    TestHttpServer server(
        TestHttpServer::routes({{"/connector/v1/" + key, Reply::of(200, goodArchive())}}),
        on("127.0.0.1", 8080));

    ASSERT_EQ(enrol(), nullptr);
    expectEnrolled();
    EXPECT_EQ(readFile(path("log.properties")), "kept\n");
    const RecordedRequest request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/connector/v1/" + key);
    ASSERT_EQ(request.headerCount("Agent-version"), 1u);
    EXPECT_EQ(*request.header("Agent-version"), "4.2.0");
    EXPECT_EQ(capture_.lines(),
              (std::vector<std::string>{
                  "INFO: Downloading certificates for key: " + key.substr(0, 5) + "***********",
                  "FINE: Connecting to: http://127.0.0.1:8080", "INFO: Removing key file"}));
}

TEST_F(ConfigurationDownloaderTest, KeyFileFormsAndSchemesByPort) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    caFile_ = certificates.caFile();
    const struct {
        std::uint16_t port;
        bool tls;
        std::string format;
        bool utf16;  // little-endian with a byte-order mark
        std::optional<std::string> version;
        std::string sentVersion;
        std::string base;
    } cases[] = {
        {80, false, "%", false, std::nullopt, "UNKNOWN-WEBSOCKET", "http://127.0.0.1:80"},
        {8443, true, "key=%\r\n", true, "4.2.0", "4.2.0", "https://127.0.0.1:8443"},
        {443, true, " % \n", false, "5.0.1-rc1", "5.0.1-rc1", "https://127.0.0.1:443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        capture_.clear();
        const std::string key = useKey("127.0.0.1", c.port, c.format);
        if (c.utf16) {
            std::string text = "\xFF\xFE";
            for (char ch : readFile(path("license"))) {
                text += ch;
                text += '\0';
            }
            writeFile("license", text);
        }
        TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                              on("127.0.0.1", c.port, c.tls ? &certificates : nullptr));
        ASSERT_EQ(enrol(std::nullopt, c.version), nullptr);
        expectEnrolled();
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests()[0].target, "/connector/v1/" + key);
        EXPECT_EQ(*server.requests()[0].header("Agent-version"), c.sentVersion);
        EXPECT_TRUE(capture_.contains(Level::FINE, "Connecting to: " + c.base));
    }
}

TEST_F(ConfigurationDownloaderTest, ServerCertificateIsVerified) {
    const auto trusted = TestCertificates::issued({"IP:127.0.0.1"});
    const auto untrusted = TestCertificates::issued({"IP:127.0.0.1"});
    const auto otherAddress = TestCertificates::issued({"IP:127.0.0.2"});
    caFile_ = trusted.caFile();
    const struct {
        const TestCertificates* served;
        const char* what;
    } cases[] = {{&untrusted, "unknown issuer"}, {&otherAddress, "other address"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useKey("127.0.0.1", 8443);
        const auto before = listing();
        TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                              on("127.0.0.1", 8443, c.served));
        const std::exception_ptr failure = enrol();
        EXPECT_EQ(rootOf(failure).rfind("javax.net.ssl.SSLException: ", 0), 0u)
            << chainText(failure);
        EXPECT_EQ(server.requestCount(), 0u);
        EXPECT_EQ(listing(), before);
    }
    // A port of 8443 means TLS; a server speaking plain HTTP there is a failure too.
    useKey("127.0.0.1", 8443);
    TestHttpServer plain([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                         on("127.0.0.1", 8443));
    EXPECT_NE(enrol(), nullptr);
    EXPECT_TRUE(fs::exists(path("license")));
}

TEST_F(ConfigurationDownloaderTest, RedirectsAreFollowedWithTheVersionHeader) {
    for (int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        const std::string key = useKey("127.0.0.1", 8080);
        TestHttpServer second(TestHttpServer::routes({{"/final", Reply::of(200, goodArchive())}}),
                              on("127.0.0.2", 8081));
        TestHttpServer first(
            TestHttpServer::routes(
                {{"/connector/v1/" + key, Reply::redirect(status, "/moved")},
                 {"/moved", Reply::redirect(status, "http://127.0.0.2:8081/final?x=1")}}),
            on("127.0.0.1", 8080));
        ASSERT_EQ(enrol(), nullptr);
        expectEnrolled();
        ASSERT_EQ(first.requestCount(), 2u);
        ASSERT_EQ(second.requestCount(), 1u);
        EXPECT_EQ(second.requests()[0].target, "/final?x=1");
        for (const auto& request :
             {first.requests()[0], first.requests()[1], second.requests()[0]}) {
            EXPECT_EQ(request.method, "GET");
            ASSERT_EQ(request.headerCount("Agent-version"), 1u);
            EXPECT_EQ(*request.header("Agent-version"), "4.2.0");
        }
    }
}

TEST_F(ConfigurationDownloaderTest, RedirectFromHttpToHttpsIsFollowed) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    caFile_ = certificates.caFile();
    useKey("127.0.0.1", 8080);
    TestHttpServer secure([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8443, &certificates));
    TestHttpServer clear(
        [](const RecordedRequest&) { return Reply::redirect(302, "https://127.0.0.1:8443/cfg"); },
        on("127.0.0.1", 8080));
    ASSERT_EQ(enrol(), nullptr);
    expectEnrolled();
    ASSERT_EQ(secure.requestCount(), 1u);
    EXPECT_EQ(secure.requests()[0].target, "/cfg");
    EXPECT_EQ(*secure.requests()[0].header("Agent-version"), "4.2.0");
}

TEST_F(ConfigurationDownloaderTest, RedirectsThatAreRefused) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    caFile_ = certificates.caFile();
    TestHttpServer clear([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                         on("127.0.0.1", 8080));

    // HTTPS never continues in clear.
    useKey("127.0.0.1", 8443);
    {
        TestHttpServer secure(
            [](const RecordedRequest&) { return Reply::redirect(302, "http://127.0.0.1:8080/x"); },
            on("127.0.0.1", 8443, &certificates));
        const std::exception_ptr failure = enrol();
        EXPECT_EQ(rootOf(failure),
                  "java.net.ProtocolException: Redirect from HTTPS to HTTP refused: "
                  "http://127.0.0.1:8080");
        EXPECT_EQ(clear.requestCount(), 0u);
    }

    const auto endless = [](const RecordedRequest& request) {
        const std::string next =
            request.target.starts_with("/n")
                ? "/n" + std::to_string(std::stoi(request.target.substr(2)) + 1)
                : "/n0";
        return Reply::redirect(301, next);
    };
    const struct {
        TestHttpServer::Handler handler;
        std::string root;
        std::size_t requests;
    } cases[] = {
        {[](const RecordedRequest&) {
             return Reply::of(308, "moved", {{"Location", "/x"}});
         },
         "java.lang.RuntimeException: Invalid response code 308: moved", 1},
        {[](const RecordedRequest& request) {
             return Reply::redirect(302, request.target == "/a" ? "/b" : "/a");
         },
         "java.net.ProtocolException: Circular redirect to http://127.0.0.2:8080", 3},
        {endless, "java.net.ProtocolException: Maximum redirects (50) exceeded", 51},
        {[](const RecordedRequest& request) {
             return Reply::redirect(301, "http://[bad" + request.target);
         },
         "java.net.ProtocolException: Invalid redirect location", 1},
        {[](const RecordedRequest&) { return Reply::of(301, "no location"); },
         "java.net.ProtocolException: Received redirect response 301 but no location header", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        useKey("127.0.0.2", 8080);
        TestHttpServer server(c.handler, on("127.0.0.2", 8080));
        const std::exception_ptr failure = enrol();
        EXPECT_EQ(rootOf(failure), c.root) << chainText(failure);
        EXPECT_EQ(server.requestCount(), c.requests);
        EXPECT_TRUE(fs::exists(path("license")));
        EXPECT_FALSE(fs::exists(path("certificate")));
    }
}

struct StatusCase {
    std::function<Reply(const std::string& key)> reply;
    std::function<std::string(const std::string& key)> root;
};

std::vector<StatusCase> statusCases() {
    const auto fixed = [](std::string text) { return [text](const std::string&) { return text; }; };
    return {
        {[](const std::string&) { return Reply::of(404, "Not here"); },
         fixed("java.lang.RuntimeException: Invalid response code 404: Not here")},
        {[](const std::string&) { return Reply::of(500, ""); },
         fixed("java.lang.RuntimeException: Invalid response code 500: ")},
        {[](const std::string&) { return Reply::of(304); },
         fixed("java.lang.RuntimeException: Invalid response code 304: UNKNOWN")},
        {[](const std::string&) { return Reply::of(401, "bad \xFF byte"); },
         fixed("java.lang.RuntimeException: Invalid response code 401: bad \xEF\xBF\xBD byte")},
        {[](const std::string&) { return Reply::of(204); },
         fixed("java.net.ProtocolException: Response 204 carries no body")},
        {[](const std::string& key) { return Reply::of(403, "unknown key " + key); },
         [](const std::string& key) {
             return "java.lang.RuntimeException: Invalid response code 403: unknown key " +
                    key.substr(0, 5) + "***********";
         }},
        // A text of the HTTP client that quotes the server is masked as well.
        {[](const std::string& key) {
             return Reply::raw("HTTP/1.1 200 OK\r\n: no name " + key +
                               "\r\nContent-Length: 0\r\n\r\n");
         },
         [](const std::string& key) {
             return "java.net.ProtocolException: Invalid header: : no name " + key.substr(0, 5) +
                    "***********";
         }},
        {[](const std::string&) { return Reply::of(200, std::string((16u << 20) + 1, 'z')); },
         fixed("java.net.ProtocolException: Response body exceeds 16777216 bytes")},
    };
}

TEST_F(ConfigurationDownloaderTest, StatusOutsideSuccessFailsWithoutCertificate) {
    for (const StatusCase& c : statusCases()) {
        const std::string key = useKey("127.0.0.1", 8080);
        TestHttpServer server([&](const RecordedRequest&) { return c.reply(key); },
                              on("127.0.0.1", 8080));
        const std::exception_ptr failure = enrol();
        EXPECT_EQ(rootOf(failure), c.root(key)) << chainText(failure);
        // The failure of the exchange is the cause of the one raised.
        EXPECT_EQ(platform::lang::describe(failure),
                  "java.lang.RuntimeException: " +
                      platform::lang::describe(platform::logging::failureChain(failure)[1]));
        EXPECT_TRUE(fs::exists(path("license")));
        EXPECT_FALSE(fs::exists(path("certificate")));
    }
}

TEST_F(ConfigurationDownloaderTest, FailedDownloadWithCertificateWarnsAndKeepsEverything) {
    writeFile("certificate", "old token\n");
    writeFile("agent.properties", "old\n");
    for (const StatusCase& c : statusCases()) {
        capture_.clear();
        const std::string key = useKey("127.0.0.1", 8080);
        const auto before = listing();
        TestHttpServer server([&](const RecordedRequest&) { return c.reply(key); },
                              on("127.0.0.1", 8080));
        ASSERT_EQ(enrol(), nullptr);
        EXPECT_EQ(listing(), before);
        const auto entries = capture_.entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.back().level, Level::WARNING);
        EXPECT_EQ(entries.back().message, "Error downloading agent certificates");
        EXPECT_EQ(rootOf(entries.back().record.thrown), c.root(key));
    }
}

TEST_F(ConfigurationDownloaderTest, KeyFileProblems) {
    const std::string good = KeyMaker::make(99, "127.0.0.1", 8080);
    const struct {
        std::optional<std::string> text;  // absent: no readable key file
        std::string root;
    } cases[] = {
        {"licenseKey=\n",
         "java.lang.RuntimeException: Invalid key, should be 16 characters length:  and contain "
         "letters only"},
        {good + "Q", "java.lang.RuntimeException: Invalid key, should be 16 characters length: " +
                         good.substr(0, 5) + "************ and contain letters only"},
        {good.substr(0, 15) + (good[15] == 'A' ? "B" : "A"),
         "java.lang.RuntimeException: ChecksumError for value: " + good.substr(0, 5) +
             "***********"},
        {KeyMaker::make(99, std::uint64_t{1} << 32, 80, 'A'),
         "java.lang.NumberFormatException: String value DNCHBNM exceeds range of unsigned int."},
        {std::nullopt, "java.io.IOException: Unable to read " + path("license") + ": "},
    };
    keys_.push_back(good);
    for (bool withCertificate : {false, true}) {
        if (withCertificate) writeFile("certificate", "old token\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.root);
            capture_.clear();
            if (c.text) {
                writeFile("license", *c.text);
            } else {
                fs::remove(path("license"));
                fs::create_directory(path("license"));  // exists, but cannot be read as a file
            }
            const std::exception_ptr failure = enrol();
            const std::exception_ptr reported = withCertificate && !capture_.entries().empty()
                                                    ? capture_.entries().back().record.thrown
                                                    : failure;
            EXPECT_EQ(failure == nullptr, withCertificate);
            EXPECT_EQ(rootOf(reported).substr(0, c.root.size()), c.root) << chainText(reported);
            EXPECT_TRUE(fs::exists(path("license")));
            if (!c.text) fs::remove(path("license"));
        }
    }
}

TEST_F(ConfigurationDownloaderTest, UnusableArchivesAreRefusedAsAWhole) {
    const struct {
        std::string body;
        std::string message;  // of the RuntimeException raised
    } cases[] = {
        {ZipBuilder::build({{"certificate", "new"}, {"agent.properties", "new"}, {"extra", "new"}}),
         COUNT_TEXT},
        {ZipBuilder::build({{"certificate", "first"}, {"certificate", "second"}}), COUNT_TEXT},
        {ZipBuilder::build({{"certificate", "new"}}), COUNT_TEXT},
        {"", COUNT_TEXT},
        {"<html>not an archive</html>", COUNT_TEXT},
        {ZipBuilder::build({{"certificate", "new"}, {"../evil", "new"}}),
         "Configuration archive is invalid. Entry name is not a plain file name: ../evil"},
        {ZipBuilder::build({{"certificate", "new"}, {"sub\\evil", "new"}}),
         "Configuration archive is invalid. Entry name is not a plain file name: sub\\evil"},
        {ZipBuilder::build({{"certificate", "new", false, true}, {"agent.properties", "new"}}),
         "java.util.zip.ZipException: "},
    };
    for (bool withCertificate : {false, true}) {
        if (withCertificate) writeFile("certificate", "old token\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            useKey("127.0.0.1", 8080);
            const auto before = listing();
            TestHttpServer server([&](const RecordedRequest&) { return Reply::of(200, c.body); },
                                  on("127.0.0.1", 8080));
            // Refused also when a certificate exists: the server did answer, wrongly.
            const std::exception_ptr failure = enrol();
            ASSERT_NE(failure, nullptr);
            try {
                std::rethrow_exception(failure);
            } catch (const RuntimeException& refused) {
                EXPECT_EQ(refused.getMessage()->substr(0, c.message.size()), c.message);
            }
            EXPECT_EQ(listing(), before);
            EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil"));
        }
    }
}

TEST_F(ConfigurationDownloaderTest, FilesAreReplacedWithoutFollowingLinks) {
    TempDirectory outside;
    const fs::path target = outside.path() / "victim";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, path("agent.properties"));
    fs::create_symlink(outside.path() / "missing", path("certificate"));
    useKey("127.0.0.1", 8080);
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8080));
    ASSERT_EQ(enrol(), nullptr);
    expectEnrolled();
    EXPECT_FALSE(fs::is_symlink(path("agent.properties")));
    EXPECT_FALSE(fs::is_symlink(path("certificate")));
    EXPECT_EQ(readFile(target), "untouched");
    EXPECT_FALSE(fs::exists(outside.path() / "missing"));
}

TEST_F(ConfigurationDownloaderTest, FileThatCannotBeReplacedLeavesNoTraces) {
    fs::create_directory(path("certificate"));
    std::ofstream(dir_.path() / "certificate" / "inside") << "x";
    writeFile("agent.properties", "old\n");
    useKey("127.0.0.1", 8080);
    const auto before = listing();
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8080));
    const std::exception_ptr failure = enrol();
    EXPECT_EQ(
        rootOf(failure).rfind("java.io.IOException: Unable to replace " + path("certificate"), 0),
        0u)
        << chainText(failure);
    EXPECT_EQ(listing(), before);
}

TEST_F(ConfigurationDownloaderTest, ExistenceChecks) {
    const ConfigurationDownloader plain = downloader();
    EXPECT_FALSE(plain.keyFileExists());
    EXPECT_FALSE(plain.certificateExists());
    writeFile("license", "x");
    fs::create_symlink(dir_.path() / "elsewhere", path("certificate"));
    EXPECT_TRUE(plain.keyFileExists());
    EXPECT_FALSE(plain.certificateExists());  // a dangling link
    writeFile("elsewhere", "token");
    EXPECT_TRUE(plain.certificateExists());

    // A directory path that is a file: checking fails, which counts as absent.
    const ConfigurationDownloader broken(dir_.path() / "license", "1");
    EXPECT_FALSE(broken.keyFileExists());
    EXPECT_FALSE(broken.certificateExists());
}

TEST_F(ConfigurationDownloaderTest, ExchangeFailures) {
    // Nothing listens on port 9.
    useKey("127.0.0.1", 9);
    EXPECT_EQ(rootOf(enrol()).rfind("java.net.ConnectException: ", 0), 0u);

    socketTimeout_ = 200ms;
    useKey("127.0.0.1", 8080);
    TestHttpServer silent([](const RecordedRequest&) { return Reply::silence(); },
                          on("127.0.0.1", 8080));
    EXPECT_EQ(rootOf(enrol()), "java.net.SocketTimeoutException: Read timed out");
    EXPECT_TRUE(fs::exists(path("license")));
}

// --- through a proxy ------------------------------------------------------------------------

TEST_F(ConfigurationDownloaderTest, ProxyWithBasicAuthentication) {
    FakeProxy proxy("agent", "s3cret");
    const std::string key = useKey("127.0.0.1", 8080);
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8080));
    const std::string host = "127.0.0.1:" + std::to_string(proxy.port());
    ASSERT_EQ(enrol(ProxyConfiguration(host, "agent", "s3cret")), nullptr);
    expectEnrolled();

    const auto seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().admitted);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "http://127.0.0.1:8080/connector/v1/" + key);
        if (request.admitted) {
            EXPECT_EQ(request.proxyAuthorization, FakeProxy::basicCredentials("agent", "s3cret"));
        }
    }
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(*server.requests()[0].header("Agent-version"), "4.2.0");
    EXPECT_EQ(server.requests()[0].header("Proxy-Authorization"), nullptr);
    EXPECT_TRUE(capture_.contains(Level::INFO, "Connecting via proxy: http://" + host));
}

TEST_F(ConfigurationDownloaderTest, ProxyTunnelsHttps) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    caFile_ = certificates.caFile();
    FakeProxy proxy("agent", "s3cret");
    useKey("127.0.0.1", 8443);
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8443, &certificates));
    ASSERT_EQ(enrol(ProxyConfiguration("http://127.0.0.1:" + std::to_string(proxy.port()), "agent",
                                       "s3cret")),
              nullptr);
    expectEnrolled();
    const auto seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "CONNECT");
    EXPECT_EQ(seen.back().target, "127.0.0.1:8443");
    EXPECT_TRUE(seen.back().admitted);
}

TEST_F(ConfigurationDownloaderTest, ProxyCredentialsOnlyWithUserAndPassword) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8080));
    {
        // No credentials configured: none are sent.
        FakeProxy open;
        useKey("127.0.0.1", 8080);
        ASSERT_EQ(enrol(ProxyConfiguration("127.0.0.1:" + std::to_string(open.port()), "", "")),
                  nullptr);
        for (const auto& request : open.requests())
            EXPECT_EQ(request.proxyAuthorization, std::nullopt);
    }
    // Without a certificate every failure is raised.
    fs::remove(path("certificate"));
    const struct {
        std::string user;
        std::string password;
    } refused[] = {{"agent", "wrong"}, {"agent", ""}, {"", "s3cret"}};
    for (const auto& c : refused) {
        FakeProxy proxy("agent", "s3cret");
        useKey("127.0.0.1", 8080);
        const std::exception_ptr failure = enrol(
            ProxyConfiguration("127.0.0.1:" + std::to_string(proxy.port()), c.user, c.password));
        EXPECT_EQ(rootOf(failure), "java.lang.RuntimeException: Invalid response code 407: ")
            << chainText(failure);
        for (const auto& request : proxy.requests()) {
            if (c.user.empty() || c.password.empty()) {
                EXPECT_EQ(request.proxyAuthorization, std::nullopt);
            }
        }
    }
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ConfigurationDownloaderTest, UnusableProxyHostTexts) {
    const struct {
        std::string host;
        std::string root;
    } cases[] = {
        {"http://127.0.0.1:abc",
         "java.lang.IllegalArgumentException: Invalid proxy port: http://127.0.0.1:abc"},
        {"http://127.0.0.1:0",
         "java.lang.IllegalArgumentException: Invalid proxy port: http://127.0.0.1:0"},
        {"http://proxy.example:3128/",
         "java.lang.IllegalArgumentException: Invalid proxy host: http://proxy.example:3128/"},
        {"http://", "java.lang.IllegalArgumentException: Invalid proxy host: http://"},
        {"http://agent:s3cret@127.0.0.1:3128",
         "java.lang.IllegalArgumentException: Proxy host must not carry user information"},
        {"ftp://127.0.0.1:21",
         "java.lang.IllegalArgumentException: Invalid proxy host: http://ftp://127.0.0.1:21"},
        {"httpx://127.0.0.1:21",
         "java.lang.IllegalArgumentException: Unsupported proxy scheme: httpx"},
    };
    for (const auto& c : cases) {
        useKey("127.0.0.1", 8080);
        const std::exception_ptr failure = enrol(ProxyConfiguration(c.host, "agent", "s3cret"));
        EXPECT_EQ(rootOf(failure), c.root);
        EXPECT_EQ(chainText(failure).find("s3cret"), std::string::npos);
    }
}

TEST_F(ConfigurationDownloaderTest, ThroughTinyproxy) {
    const auto certificates = TestCertificates::issued({"IP:127.0.0.1"});
    caFile_ = certificates.caFile();
    support::http::TestProxy proxy("agent", "s3cret");
    useKey("127.0.0.1", 8443);
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, goodArchive()); },
                          on("127.0.0.1", 8443, &certificates));
    ASSERT_EQ(enrol(ProxyConfiguration("http://127.0.0.1:" + std::to_string(proxy.port()), "agent",
                                       "s3cret")),
              nullptr);
    expectEnrolled();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_NE(proxy.log().find("127.0.0.1:8443"), std::string::npos) << proxy.log();
}

}  // namespace
}  // namespace connector::client::keyutil
