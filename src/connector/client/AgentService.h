// The agent's bootstrap. run() prepares the configuration directory (proxy password encryption,
// enrolment), configures logging, builds the credentials, wires the device-access client, the
// task layer and the server link together and starts the connection thread; stop() takes them
// down again. The three entries (service, console, command) each make one for a directory.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::api::client {
class TavrelClient;
}
namespace connector::client::task {
class TasksExecutorModule;
}
namespace connector::client::websocket {
class ConnectorClientBootstrap;
}

namespace connector::client {

class AgentService {
  public:
    static constexpr std::string_view LOGGER_NAME = "com.corvanta.connector.client.AgentService";

    // Start-up failures with texts of their own; everything the called parts raise comes
    // through unchanged as the cause of "Exception occurred during bootstrap".
    static constexpr std::string_view NO_LOGGING = "Unable to configure logging. Stopping.";
    static constexpr std::string_view NO_CERTIFICATE = "Certificate not found. Stopping.";
    static constexpr std::string_view NO_DEPLOYMENT = "Unable to configure. Stopping.";
    static constexpr std::string_view INVALID_CERTIFICATE = "Certificate file is invalid";
    static constexpr std::string_view BOOTSTRAP_FAILED = "Exception occurred during bootstrap";

    static constexpr std::string_view CERTIFICATE_FILE = "certificate";
    static constexpr std::string_view PROXY_FILE = "proxy.properties";

    // Keeps the directory as given (absolute, or relative to the working folder).
    explicit AgentService(std::string configPath);
    ~AgentService();
    AgentService(const AgentService&) = delete;
    AgentService& operator=(const AgentService&) = delete;

    // The whole start-up, on the calling thread. A failure is logged SEVERE and raised as
    // platform::lang::RuntimeException "Exception occurred during bootstrap" carrying it; what
    // was made up to then stays.
    void run();
    // The stop sequence, on the calling thread; parts not made yet are skipped, so it may come
    // while run() is still starting. The connection thread is not waited for.
    void stop();

    // Replaces a clear-text "proxyPassword" in "proxy.properties" by its encrypted form
    // "proxyPasswordHash", keeping the rest of the file; failures only warn.
    static void encryptPasswords(const std::filesystem::path& configurationDirectory);

    // The agent's version: the build's implementation version, if it names one.
    static std::optional<std::string> versionText();
    // "Connector Agent version: <title>:<version>." with "null" for what the build lacks.
    static std::string versionLine();

    const std::string& getConfigPath() const noexcept { return configPath_; }

  private:
    const std::string configPath_;

    // Written by run() and read by stop(), which may come on another thread while run() works.
    mutable std::mutex mutex_;  // taken alone, never held while calling out
    std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient_;
    std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule_;
    std::shared_ptr<websocket::ConnectorClientBootstrap> clientBootstrap_;
};

}  // namespace connector::client
