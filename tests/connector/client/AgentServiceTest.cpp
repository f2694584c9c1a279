// The bootstrap in this process, as far as it goes before it starts the device and server
// parts: the proxy password rewrite, the version, the start-up failures and their log lines,
// and a stop with nothing started.
#include "connector/client/AgentService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "connector/client/configuration/PasswordEncrypter.h"
#include "connector/client/configuration/ProxyConfigurationProcessor.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/StackTrace.h"
#include "platform/properties/PropertiesEditor.h"
#include "support/logging/LogFiles.h"

namespace connector::client {
namespace {

using platform::logging::Level;
using platform::logging::LogCapture;
using support::logging::readFile;
using support::logging::TempDirectory;

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string decrypt(const std::string& cipherText) {
    return configuration::PasswordEncrypter().decrypt(cipherText);
}

// The text after "proxyPasswordHash=" on its line, as written (the editor may escape it).
std::string hashIn(const std::string& text) {
    const std::string key = "proxyPasswordHash=";
    const std::size_t begin = text.find(key);
    EXPECT_NE(begin, std::string::npos) << text;
    if (begin == std::string::npos) return "";
    const std::size_t end = text.find_first_of("\r\n", begin);
    return text.substr(begin + key.size(), end - begin - key.size());
}

// The stored hash as the reader sees it, decrypted.
std::string storedPassword(const std::filesystem::path& file) {
    auto hash = platform::properties::PropertiesEditor::open(file).get("proxyPasswordHash");
    EXPECT_TRUE(hash);
    return hash ? decrypt(*hash) : "";
}

TEST(AgentServiceTest, ClearProxyPasswordIsReplacedByItsEncryptedFormKeepingTheRest) {
    TempDirectory directory;
    const auto file = directory.path() / "proxy.properties";
    writeFile(file,
              "# proxy of the office\r\n"
              "proxyHost = proxy.office:3128\r\n"
              "\r\n"
              "proxyUser=agent\r\n"
              "# the password, in clear for now\r\n"
              "proxyPassword=s3cret pass,word\\\\x\r\n"
              "! the end\r\n");
    LogCapture capture(AgentService::LOGGER_NAME);
    AgentService::encryptPasswords(directory.path());

    const std::string text = readFile(file);
    const std::string hash = hashIn(text);
    EXPECT_EQ(text,
              "# proxy of the office\r\n"
              "proxyHost = proxy.office:3128\r\n"
              "\r\n"
              "proxyUser=agent\r\n"
              "! the end\r\n"
              "proxyPasswordHash=" +
                  hash + "\r\n");
    EXPECT_EQ(storedPassword(file), "s3cret pass,word\\x");
    auto proxy = configuration::ProxyConfigurationProcessor::PROCESSOR.read(directory.path());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->getProxyPassword(), "s3cret pass,word\\x");
    EXPECT_TRUE(capture.entries().empty());
}

TEST(AgentServiceTest, AnOldHashIsReplacedInPlace) {
    TempDirectory directory;
    const auto file = directory.path() / "proxy.properties";
    writeFile(file,
              "proxyHost=http://proxy:8080\n"
              "proxyPasswordHash=b2xk\n"
              "proxyUser=agent\n"
              "proxyPassword=new one\n");
    AgentService::encryptPasswords(directory.path());
    const std::string text = readFile(file);
    const std::string hash = hashIn(text);
    EXPECT_EQ(text,
              "proxyHost=http://proxy:8080\nproxyPasswordHash=" + hash + "\nproxyUser=agent\n");
    EXPECT_EQ(storedPassword(file), "new one");
}

TEST(AgentServiceTest, FilesWithoutAClearPasswordAreLeftAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> content;
        bool warns;
    } cases[] = {
        {"missing file", std::nullopt, false},
        {"no password", std::string("proxyHost=proxy:3128\nproxyPasswordHash=abcd\n"), false},
        {"malformed escape", std::string("proxyHost=proxy\nproxyPassword=\\u12\n"), true},
    };
    for (const auto& c : cases) {
        TempDirectory directory;
        const auto file = directory.path() / "proxy.properties";
        if (c.content) writeFile(file, *c.content);
        LogCapture capture(AgentService::LOGGER_NAME);
        AgentService::encryptPasswords(directory.path());
        if (c.content)
            EXPECT_EQ(readFile(file), *c.content) << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        EXPECT_EQ(capture.contains(Level::WARNING, "Exception encrypting password in config"),
                  c.warns)
            << c.name;
    }
}

TEST(AgentServiceTest, UnreadableProxyFileOnlyWarns) {
    TempDirectory directory;
    std::filesystem::create_directory(directory.path() / "proxy.properties");
    LogCapture capture(AgentService::LOGGER_NAME);
    AgentService::encryptPasswords(directory.path());
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Level::WARNING);
    EXPECT_EQ(entries[0].message, "Exception encrypting password in config");
    EXPECT_TRUE(entries[0].failure.has_value());
}

TEST(AgentServiceTest, VersionComesFromTheBuild) {
    EXPECT_EQ(AgentService::versionText(), "3.2.1");
    EXPECT_EQ(AgentService::versionLine(),
              "Connector Agent version: corvanta-connector-agent-backend:3.2.1.");
}

// Start-ups that end before anything is started. The logging configuration names no file, so
// that the records stay in this process's capture.
class AgentServiceStartTest : public testing::Test {
  protected:
    void writeConfig(const std::string& name, const std::string& bytes) {
        writeFile(directory_.path() / name, bytes);
    }
    void writeUsableLogging() { writeConfig("log.properties", "logging.directory=.\n"); }
    void writeUsableDeployment() {
        writeConfig("agent.properties",
                    "agent.server.url=ws://127.0.0.1:9\nagent.server.reconnectinterval=20000\n"
                    "agent.logger.stacksize=100\nagent.logger.pushlevel=WARNING\n");
    }
    // The failure's chain as text, after run() has failed.
    std::string failureOfRun(AgentService& service) {
        try {
            service.run();
        } catch (const platform::lang::RuntimeException& e) {
            EXPECT_EQ(e.getMessage(), "Exception occurred during bootstrap");
            return platform::logging::stackTraceText(std::current_exception());
        }
        ADD_FAILURE() << "run() did not fail";
        return {};
    }
    TempDirectory directory_;
};

TEST_F(AgentServiceStartTest, MissingLoggingConfigurationEndsTheStartWithItsLogLines) {
    LogCapture capture(AgentService::LOGGER_NAME);
    AgentService service(directory_.path().string());
    EXPECT_EQ(failureOfRun(service),
              "java.lang.RuntimeException: Exception occurred during bootstrap\n"
              "Caused by: java.lang.RuntimeException: Unable to configure logging. Stopping.\n");
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "INFO: Beginning bootstrap of Corvanta Connector Agent. Configuration: " +
                      directory_.path().string(),
                  "INFO: Connector Agent version: corvanta-connector-agent-backend:3.2.1.",
                  "INFO: Configuring logger.",
                  "SEVERE: Exception occurred during bootstrap",
              }));
}

TEST_F(AgentServiceStartTest, RelativeDirectoryIsResolvedAgainstTheWorkingFolder) {
    LogCapture capture(AgentService::LOGGER_NAME);
    AgentService service("some/relative/dir");
    failureOfRun(service);
    EXPECT_TRUE(capture.contains(
        Level::INFO, "Beginning bootstrap of Corvanta Connector Agent. Configuration: " +
                         (std::filesystem::current_path() / "some/relative/dir").string()));
}

TEST_F(AgentServiceStartTest, CertificateAndDeploymentFailuresInTheirOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> certificate;
        bool deployment;
        std::string cause;
    } cases[] = {
        {"no certificate", std::nullopt, false,
         "java.lang.RuntimeException: Certificate not found. Stopping."},
        {"no deployment", std::string("token\n"), false,
         "java.lang.RuntimeException: Unable to configure. Stopping."},
        {"empty certificate", std::string(""), true,
         "java.lang.RuntimeException: Certificate file is invalid"},
        {"empty second line", std::string("token\n\n"), true,
         "java.lang.RuntimeException: Certificate file is invalid"},
        {"two lines", std::string("token\r\nmore"), true,
         "java.lang.RuntimeException: Certificate file is invalid"},
        {"lone carriage returns", std::string("token\r\r"), true,
         "java.lang.RuntimeException: Certificate file is invalid"},
        {"not UTF-8", std::string("tok\xC3(en\n"), true,
         "java.nio.charset.MalformedInputException: Input length = 1"},
    };
    for (const auto& c : cases) {
        TempDirectory directory;
        writeFile(directory.path() / "log.properties", "logging.directory=.\n");
        if (c.deployment)
            writeFile(directory.path() / "agent.properties",
                      "agent.server.url=ws://127.0.0.1:9\nagent.server.reconnectinterval=1\n"
                      "agent.logger.stacksize=1\nagent.logger.pushlevel=INFO\n");
        if (c.certificate) writeFile(directory.path() / "certificate", *c.certificate);
        LogCapture capture(AgentService::LOGGER_NAME);
        AgentService service(directory.path().string());
        const std::string chain = failureOfRun(service);
        EXPECT_NE(chain.find("Caused by: " + c.cause + "\n"), std::string::npos)
            << c.name << ": " << chain;
        EXPECT_TRUE(capture.contains(Level::INFO, "Logger configured.")) << c.name;
        EXPECT_TRUE(capture.contains(Level::SEVERE, "Exception occurred during bootstrap"))
            << c.name;
        EXPECT_FALSE(capture.contains(Level::CONFIG, "Starting Corvanta Connector Agent."))
            << c.name;
    }
}

TEST_F(AgentServiceStartTest, StopBeforeAnythingWasStartedOnlyLogs) {
    LogCapture capture(AgentService::LOGGER_NAME);
    AgentService service(directory_.path().string());
    service.stop();
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"INFO: Stopping Corvanta Connector Agent.",
                                        "INFO: Corvanta Connector Agent stopped."}));
}

}  // namespace
}  // namespace connector::client
