#include "connector/client/AgentService.h"

#include <pthread.h>

#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/client/BuildInfo.h"
#include "connector/client/configuration/DeploymentConfigurationProcessor.h"
#include "connector/client/configuration/LoggingConfigurationProcessor.h"
#include "connector/client/configuration/PasswordEncrypter.h"
#include "connector/client/configuration/ProxyConfigurationProcessor.h"
#include "connector/client/keyutil/ConfigurationDownloader.h"
#include "connector/client/logging/LoggingConfigurator.h"
#include "connector/client/logging/snmpengine/SnmpEngineLogging.h"
#include "connector/client/task/TasksExecutorModule.h"
#include "connector/client/util/AddressResolver.h"
#include "connector/client/websocket/ConnectorClientBootstrap.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/logging/Logger.h"
#include "platform/properties/FileBytes.h"
#include "platform/properties/PropertiesEditor.h"
#include "tavrel/client/TavrelClientImpl.h"
#include "tavrel/discovery/DiscoveryExecutorProvider.h"
#include "tavrel/http/HttpConnectorProvider.h"
#include "tavrel/snmp/connector/SnmpConnectorProvider.h"
#include "tavrel/tipsi/TipsiConnectorProvider.h"

namespace connector::client {

namespace {

using platform::lang::RuntimeException;
using platform::logging::Level;

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(AgentService::LOGGER_NAME);
    return instance;
}

// The read failures of the token file, under the names the server's logs know.
using MalformedInputException = platform::lang::Failure<"java.nio.charset.MalformedInputException",
                                                        platform::lang::IOException>;
using NoSuchFileException =
    platform::lang::Failure<"java.nio.file.NoSuchFileException", platform::lang::IOException>;

// The lines of a text file read as UTF-8, split at "\n", "\r" and "\r\n"; a line end at the
// very end starts no further line.
std::vector<std::string> readAllLines(const std::filesystem::path& file) {
    std::optional<std::string> bytes = platform::properties::FileBytes::read(file);
    if (!bytes) throw NoSuchFileException(file.string());
    if (!platform::lang::isValidUtf8(*bytes)) throw MalformedInputException("Input length = 1");
    std::vector<std::string> lines;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(rest);
            break;
        }
        lines.emplace_back(rest.substr(0, end));
        const std::size_t next =
            rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? end + 2 : end + 1;
        rest.remove_prefix(next);
    }
    return lines;
}

std::filesystem::path absoluteDirectory(const std::string& configPath) {
    // An empty text is the working folder, as it is for every other relative path.
    if (configPath.empty()) return std::filesystem::current_path();
    return std::filesystem::absolute(configPath);
}

}  // namespace

AgentService::AgentService(std::string configPath) : configPath_(std::move(configPath)) {}

AgentService::~AgentService() = default;

std::optional<std::string> AgentService::versionText() {
    if (!BuildInfo::IMPLEMENTATION_VERSION) return std::nullopt;
    return std::string(*BuildInfo::IMPLEMENTATION_VERSION);
}

std::string AgentService::versionLine() {
    return "Connector Agent version: " +
           std::string(BuildInfo::IMPLEMENTATION_TITLE.value_or("null")) + ":" +
           std::string(BuildInfo::IMPLEMENTATION_VERSION.value_or("null")) + ".";
}

void AgentService::encryptPasswords(const std::filesystem::path& configurationDirectory) {
    try {
        platform::properties::PropertiesEditor editor =
            platform::properties::PropertiesEditor::open(configurationDirectory / PROXY_FILE);
        if (!editor.exists()) return;
        const std::optional<std::string> password = editor.get("proxyPassword");
        if (!password) return;
        configuration::PasswordEncrypter encrypter;
        editor.set("proxyPasswordHash", encrypter.encrypt(*password));
        editor.remove("proxyPassword");
        editor.save();
    } catch (...) {
        logger().log(Level::WARNING, "Exception encrypting password in config",
                     std::current_exception());
    }
}

void AgentService::run() {
    try {
        const std::filesystem::path directory = absoluteDirectory(configPath_);
        logger().log(Level::INFO,
                     "Beginning bootstrap of Corvanta Connector Agent. Configuration: {0}",
                     directory);
        logger().info(versionLine());

        encryptPasswords(directory);
        const std::optional<configuration::ProxyConfiguration> proxy =
            configuration::ProxyConfigurationProcessor::PROCESSOR.read(directory);
        const keyutil::ConfigurationDownloader downloader(directory, versionText());

        logger().info("Configuring logger.");
        const std::optional<configuration::LoggingConfiguration> logging =
            configuration::LoggingConfigurationProcessor::PROCESSOR.read(directory);
        if (!logging) throw RuntimeException(std::string(NO_LOGGING));
        logging::LoggingConfigurator::configure(*logging);
        logger().info("Logger configured.");
        logger().info(versionLine());

        if (downloader.keyFileExists()) downloader.downloadCertificate(proxy);
        if (!downloader.certificateExists()) throw RuntimeException(std::string(NO_CERTIFICATE));
        const std::optional<configuration::DeploymentConfiguration> deployment =
            configuration::DeploymentConfigurationProcessor::PROCESSOR.read(directory);
        if (!deployment) throw RuntimeException(std::string(NO_DEPLOYMENT));
        std::vector<std::string> lines = readAllLines(directory / CERTIFICATE_FILE);
        if (lines.size() != 1) throw RuntimeException(std::string(INVALID_CERTIFICATE));
        std::string token = std::move(lines.front());

        logging::snmpengine::SnmpEngineLogging::configure();
        const std::shared_ptr<const platform::lang::Set> networks =
            util::AddressResolver::getAddresses();
        // The set as its text form, "[192.168.1.0/24, 10.0.0.0/8]".
        logger().log(Level::INFO, "Local network addresses: {0}", networks->toString());
        auto localNetworks = std::make_shared<api::v1::AgentCredentials::Networks>();
        for (const auto& network : *networks) localNetworks->emplace_back(network->toString());
        auto credentials = std::make_shared<const api::v1::AgentCredentials>(
            std::move(token), versionText(), std::move(localNetworks),
            std::make_shared<const api::v1::AgentCredentials::Params>(
                util::AddressResolver::getLocalAddresses()));

        logger().config("Starting Corvanta Connector Agent.");
        auto discoveryExecutor = tavrel::discovery::DiscoveryExecutorProvider::get();
        const std::vector<std::shared_ptr<tavrel::api::client::ConnectorProvider>> providers{
            std::make_shared<tavrel::snmp::connector::SnmpConnectorProvider>(),
            std::make_shared<tavrel::tipsi::TipsiConnectorProvider>(),
            std::make_shared<tavrel::http::HttpConnectorProvider>(),
        };
        auto tavrelClient = std::make_shared<tavrel::client::TavrelClientImpl>(
            std::move(discoveryExecutor), providers);
        {
            std::lock_guard lock(mutex_);
            tavrelClient_ = tavrelClient;
        }
        auto tasksExecutorModule = std::make_shared<task::TasksExecutorModule>(tavrelClient);
        {
            std::lock_guard lock(mutex_);
            tasksExecutorModule_ = tasksExecutorModule;
        }
        auto clientBootstrap = std::make_shared<websocket::ConnectorClientBootstrap>(
            std::move(credentials), tasksExecutorModule, deployment->getServerUrl(), proxy);
        {
            std::lock_guard lock(mutex_);
            clientBootstrap_ = clientBootstrap;
        }
        // Not waited for at stop: the loop ends by itself once stopped, holding its own
        // reference to the bootstrap.
        std::thread([clientBootstrap] {
            ::pthread_setname_np(::pthread_self(), "Connection Loop");
            clientBootstrap->run();
        }).detach();

        logger().config("Corvanta Connector Agent started.");
        logger().info("Finished bootstrap of Corvanta Connector Agent.");
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logger().log(Level::SEVERE, BOOTSTRAP_FAILED, failure);
        throw RuntimeException(std::string(BOOTSTRAP_FAILED), failure);
    }
}

void AgentService::stop() {
    logger().info("Stopping Corvanta Connector Agent.");
    std::shared_ptr<websocket::ConnectorClientBootstrap> clientBootstrap;
    std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule;
    std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient;
    {
        std::lock_guard lock(mutex_);
        clientBootstrap = clientBootstrap_;
        tasksExecutorModule = tasksExecutorModule_;
        tavrelClient = tavrelClient_;
    }
    if (clientBootstrap) clientBootstrap->stop();
    if (tasksExecutorModule) tasksExecutorModule->stop();
    if (tavrelClient) tavrelClient->shutdown();
    logger().info("Corvanta Connector Agent stopped.");
}

}  // namespace connector::client
