#include "connector/client/configuration/ConfigurationProcessor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "connector/client/configuration/Configurator.h"
#include "connector/client/configuration/DeploymentConfigurationProcessor.h"
#include "connector/client/configuration/LoggingConfigurationProcessor.h"
#include "connector/client/configuration/PasswordEncrypter.h"
#include "connector/client/configuration/ProxyConfigurationProcessor.h"
#include "connector/client/configuration/tree/PreparationContext.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/properties/PropertiesEditor.h"

namespace connector::client::configuration {
namespace {

namespace fs = std::filesystem;
using platform::logging::Level;
using platform::logging::LogCapture;
using LogFormat = LoggingConfiguration::LogFormat;
using Appender = LoggingConfiguration::AppenderConfiguration;

constexpr const char* LOGGER = "com.corvanta.connector.client.configuration.ConfigurationProcessor";

class ConfigurationProcessorTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) / ("configuration-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string display(const std::string& name) const { return (dir_ / name).string(); }

    // Reads the file with the processor and keeps the log lines of the read.
    template <class T>
    std::optional<T> read(const ConfigurationProcessor<T>& processor) {
        LogCapture capture(LOGGER);
        std::optional<T> value = processor.read(dir_);
        lines_ = capture.lines();
        entries_ = capture.entries();
        return value;
    }

    std::vector<std::string> reading(const std::string& name, const std::string& outcome) const {
        return {"FINE: Reading configuration file " + display(name), outcome};
    }
    std::vector<std::string> readFine(const std::string& name) const {
        return reading(name, "FINE: Successfully read configuration file " + display(name));
    }
    std::vector<std::string> failedReading(const std::string& name) const {
        return reading(name, "SEVERE: Failed reading configuration file " + display(name));
    }
    std::vector<std::string> failedToRead(const std::string& name) const {
        return reading(name, "SEVERE: Failed to read configuration file " + display(name));
    }

    fs::path dir_;
    std::vector<std::string> lines_;
    std::vector<platform::logging::CaptureHandler::Entry> entries_;
};

constexpr const char* AGENT = "agent.properties";
constexpr const char* LOG = "log.properties";
constexpr const char* PROXY = "proxy.properties";

const std::string DEPLOYMENT =
    "# deployment\n"
    "agent.server.url=wss://server.example/connector/v1\n"
    "agent.server.reconnectinterval=20000\n"
    "agent.logger.stacksize=-5\n"
    "agent.logger.pushlevel=WARNING\n"
    "console.cloud.gui.url=https://console.example\n"
    "unknown.key=ignored\n";

TEST_F(ConfigurationProcessorTest, ReadsTheDeploymentFile) {
    write(AGENT, DEPLOYMENT);
    const auto value = read(DeploymentConfigurationProcessor::PROCESSOR);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, DeploymentConfiguration("wss://server.example/connector/v1", 20000, -5,
                                              Level::WARNING, "https://console.example"));
    EXPECT_EQ(lines_, readFine(AGENT));
}

TEST_F(ConfigurationProcessorTest, DeploymentValuesAreChecked) {
    const std::string base =
        "agent.server.url=u\nagent.server.reconnectinterval=1\nagent.logger.stacksize=2\n";
    struct Case {
        std::string file;
        std::optional<Level> level;  // nothing: the file fails
    } cases[] = {
        {base + "agent.logger.pushlevel=INFO", Level::INFO},
        {base + "agent.logger.pushlevel=800", Level::INFO},
        {base + "agent.logger.pushlevel=123", Level::parse("123")},
        {base + "agent.logger.pushlevel=info", std::nullopt},
        {base + "agent.logger.pushlevel=", std::nullopt},
        {base, std::nullopt},
        {"agent.server.url=u\nagent.server.reconnectinterval=1 \nagent.logger.stacksize=2\n"
         "agent.logger.pushlevel=INFO",
         std::nullopt},
    };
    for (const Case& c : cases) {
        write(AGENT, c.file);
        const auto value = read(DeploymentConfigurationProcessor::PROCESSOR);
        if (c.level) {
            ASSERT_TRUE(value) << c.file;
            EXPECT_EQ(value->getLoggerPushLevel().intValue(), c.level->intValue()) << c.file;
            EXPECT_FALSE(value->getCloudGuiUrl());
            EXPECT_EQ(lines_, readFine(AGENT));
        } else {
            EXPECT_FALSE(value) << c.file;
            EXPECT_EQ(lines_, failedReading(AGENT)) << c.file;
        }
    }
    EXPECT_EQ(Level::parse("123").getName(), "123");
}

TEST_F(ConfigurationProcessorTest, FilesThatCannotBeReadFailWithTheFailureAttached) {
    const auto value = read(DeploymentConfigurationProcessor::PROCESSOR);  // missing, required
    EXPECT_FALSE(value);
    EXPECT_EQ(lines_, failedToRead(AGENT));
    ASSERT_TRUE(entries_.back().failure);
    EXPECT_NE(entries_.back().failure->find("java.io.IOException"), std::string::npos);

    write(AGENT, DEPLOYMENT + "bad=\\u12x4\n");
    EXPECT_FALSE(read(DeploymentConfigurationProcessor::PROCESSOR));
    EXPECT_EQ(lines_, failedToRead(AGENT));
    EXPECT_TRUE(entries_.back().failure);

    fs::create_directories(dir_ / LOG);  // a directory is no file
    EXPECT_FALSE(read(LoggingConfigurationProcessor::PROCESSOR));
    EXPECT_EQ(lines_, failedToRead(LOG));
}

TEST_F(ConfigurationProcessorTest, DisplaysTheFileAsGivenMadeAbsolute) {
    write(AGENT, DEPLOYMENT);
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    LogCapture capture(LOGGER);
    EXPECT_TRUE(DeploymentConfigurationProcessor::PROCESSOR.read("."));
    EXPECT_TRUE(DeploymentConfigurationProcessor::PROCESSOR.read());
    fs::current_path(previous);
    const std::string cwd = dir_.string();
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "FINE: Reading configuration file " + cwd + "/./agent.properties",
                  "FINE: Successfully read configuration file " + cwd + "/./agent.properties",
                  "FINE: Reading configuration file " + cwd + "/agent.properties",
                  "FINE: Successfully read configuration file " + cwd + "/agent.properties",
              }));
}

TEST_F(ConfigurationProcessorTest, ReadsTheLoggingFile) {
    write(LOG,
          "logging.directory=logs\n"
          "logging.handler.main.filename=agent%g.log\n"
          "logging.handler.main.level=FINE\n"
          "logging.handler.main.limit=1000000\n"
          "logging.handler.main.count=3\n"
          "logging.handler.mainx.filename=agent.xml\n"
          "logging.handler.mainx.level=900\n"
          "logging.handler.mainx.format=XML\n"
          "logging.handler.mainx.limit=0\n"
          "logging.handler.mainx.count=1\n");
    const auto value = read(LoggingConfigurationProcessor::PROCESSOR);
    ASSERT_TRUE(value);
    EXPECT_EQ(lines_, readFine(LOG));
    EXPECT_EQ(value->getLogsDirectory(), fs::path("logs"));
    std::vector<Appender> appenders = value->getAppenderConfigurations();
    std::sort(appenders.begin(), appenders.end(),
              [](const Appender& a, const Appender& b) { return a.getName() < b.getName(); });
    EXPECT_EQ(appenders, (std::vector<Appender>{
                             {"main", "agent%g.log", Level::FINE, LogFormat::SIMPLE, 1000000, 3},
                             {"mainx", "agent.xml", Level::WARNING, LogFormat::XML, 0, 1},
                         }));
}

TEST_F(ConfigurationProcessorTest, LoggingFileCases) {
    const std::string appender =
        "logging.handler.a.filename=f\nlogging.handler.a.level=INFO\n"
        "logging.handler.a.limit=1\nlogging.handler.a.count=1\n";
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::size_t> appenders;  // nothing: the mapping fails
    } cases[] = {
        {"no appenders", "logging.directory=/var/log/agent\n", 0},
        {"handler without children", "logging.directory=d\nlogging.handler=x\n", 0},
        {"appender", "logging.directory=d\n" + appender, 1},
        {"lower-case format", "logging.directory=d\n" + appender + "logging.handler.a.format=xml\n",
         std::nullopt},
        {"bare appender key", "logging.directory=d\n" + appender + "logging.handler.b=x\n",
         std::nullopt},
        {"bad limit", "logging.directory=d\n" + appender + "logging.handler.a.limit=1k\n",
         std::nullopt},
        {"no directory", appender, std::nullopt},
    };
    for (const Case& c : cases) {
        write(LOG, c.file);
        const auto value = read(LoggingConfigurationProcessor::PROCESSOR);
        if (c.appenders) {
            ASSERT_TRUE(value) << c.name;
            EXPECT_EQ(value->getAppenderConfigurations().size(), *c.appenders) << c.name;
            EXPECT_EQ(lines_, readFine(LOG)) << c.name;
        } else {
            EXPECT_FALSE(value) << c.name;
            EXPECT_EQ(lines_, failedReading(LOG)) << c.name;
        }
    }
}

TEST_F(ConfigurationProcessorTest, LogsDirectoryThatIsNoPathFailsTheRead) {
    write(LOG, "logging.directory=lo\\u0000gs\n");
    EXPECT_FALSE(read(LoggingConfigurationProcessor::PROCESSOR));
    EXPECT_EQ(lines_, failedToRead(LOG));
    ASSERT_TRUE(entries_.back().failure);
    EXPECT_NE(entries_.back().failure->find("InvalidPathException"), std::string::npos);
}

TEST_F(ConfigurationProcessorTest, MissingProxyFileMeansNoProxy) {
    const auto value = read(ProxyConfigurationProcessor::PROCESSOR);
    EXPECT_FALSE(value);
    EXPECT_FALSE(ProxyConfiguration::isEnabled(value));
    EXPECT_EQ(lines_,
              reading(PROXY, "INFO: Configuration file " + display(PROXY) + " doesn't exist"));
    EXPECT_FALSE(fs::exists(dir_ / PROXY));
}

TEST_F(ConfigurationProcessorTest, ProxyFileCases) {
    PasswordEncrypter encrypter;
    const std::string hash = encrypter.encrypt("from hash");
    struct Case {
        const char* name;
        std::string file;
        std::optional<ProxyConfiguration> expected;
    } cases[] = {
        {"host only", "proxyHost=proxy.local:3128", ProxyConfiguration("proxy.local:3128", "", "")},
        {"clear password", "proxyHost=p\nproxyUser=jo\nproxyPassword=pa ss,word",
         ProxyConfiguration("p", "jo", "pa ss,word")},
        {"hash wins", "proxyHost=p\nproxyUser=jo\nproxyPassword=clear\nproxyPasswordHash=" + hash,
         ProxyConfiguration("p", "jo", "from hash")},
        {"user only", "proxyUser=jo", std::nullopt},
    };
    for (const Case& c : cases) {
        write(PROXY, c.file);
        const auto value = read(ProxyConfigurationProcessor::PROCESSOR);
        EXPECT_EQ(value, c.expected) << c.name;
        EXPECT_EQ(lines_, c.expected ? readFine(PROXY) : failedReading(PROXY)) << c.name;
    }

    write(PROXY, "proxyHost=p\nproxyPasswordHash=bm90IGEgY2lwaGVyIHRleHQ=");
    EXPECT_FALSE(read(ProxyConfigurationProcessor::PROCESSOR));
    EXPECT_EQ(lines_, failedToRead(PROXY));
    ASSERT_TRUE(entries_.back().failure);
    EXPECT_NE(entries_.back().failure->find("EncryptionException"), std::string::npos);
}

TEST_F(ConfigurationProcessorTest, EncryptedPasswordWrittenByTheEditorReadsBack) {
    write(PROXY,
          "# proxy\nproxyHost=proxy.local:3128\nproxyUser=jo\n"
          "# the password, replaced at start\nproxyPassword=pa ss,word "
          "\\u00e9\nproxyPasswordHash=old\n");
    auto editor = platform::properties::PropertiesEditor::open(dir_ / PROXY);
    editor.set("proxyPasswordHash", PasswordEncrypter().encrypt(*editor.get("proxyPassword")));
    editor.remove("proxyPassword");
    editor.save();
    const auto value = read(ProxyConfigurationProcessor::PROCESSOR);
    EXPECT_EQ(value, ProxyConfiguration("proxy.local:3128", "jo", "pa ss,word \u00e9"));
    EXPECT_EQ(lines_, readFine(PROXY));
}

TEST(ProxyConfigurationTest, HostsGetASchemeUnlessTheyBeginWithHttp) {
    const std::pair<const char*, const char*> hosts[] = {
        {"proxy:3128", "http://proxy:3128"},    {"http://proxy:3128", "http://proxy:3128"},
        {"https://proxy", "https://proxy"},     {"HTTP://proxy", "http://HTTP://proxy"},
        {"http-proxy:8080", "http-proxy:8080"}, {"", "http://"},
    };
    for (const auto& [given, expected] : hosts)
        EXPECT_EQ(ProxyConfiguration(given, "", "").getProxyHost(), expected) << given;
}

TEST(ProxyConfigurationTest, EnabledAndAuthentication) {
    EXPECT_FALSE(ProxyConfiguration::isEnabled(std::nullopt));
    EXPECT_FALSE(ProxyConfiguration::isAuthRequired(std::nullopt));
    EXPECT_TRUE(ProxyConfiguration::isEnabled(ProxyConfiguration("", "", "")));
    EXPECT_FALSE(ProxyConfiguration::isAuthRequired(ProxyConfiguration("p", "jo", "")));
    EXPECT_FALSE(ProxyConfiguration::isAuthRequired(ProxyConfiguration("p", "", "pw")));
    EXPECT_TRUE(ProxyConfiguration::isAuthRequired(ProxyConfiguration("p", "jo", "pw")));
}

// A mapping that builds its value and still reports an issue, which none of the three file
// mappings can do.
class ValueWithIssue final : public tree::TreeMapping<int> {
  public:
    std::unique_ptr<tree::PreparedNode<int>> newPreparedNode(
        tree::PreparationContext&) const override {
        struct Node final : tree::PreparedNode<int> {
            std::optional<int> create(tree::CreationContext& context) override {
                context.report(std::string("the issue text"));
                return 7;
            }
        };
        return std::make_unique<Node>();
    }
};

TEST_F(ConfigurationProcessorTest, IssuesAreSummedUpNeverShown) {
    const ConfigurationProcessor<int> processor("custom.properties",
                                                std::make_shared<const ValueWithIssue>());
    EXPECT_TRUE(processor.isRequired());
    write("custom.properties", "a=1\n");
    EXPECT_EQ(read(processor), 7);
    EXPECT_EQ(lines_,
              reading("custom.properties", "WARNING: Successfully read configuration file " +
                                               display("custom.properties") +
                                               ". However there were some issues."));
}

TEST_F(ConfigurationProcessorTest, ConfiguratorReadsEachFile) {
    write(AGENT, DEPLOYMENT);
    write(LOG, "logging.directory=d\n");
    const Configurator configurator(dir_);
    EXPECT_TRUE(configurator.getDeploymentConfiguration());
    EXPECT_TRUE(configurator.getLoggingConfiguration());
    EXPECT_FALSE(configurator.getProxyConfiguration());
}

}  // namespace
}  // namespace connector::client::configuration
