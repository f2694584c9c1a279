// The enrolment: while the key file "license" lies in the configuration directory, the agent
// trades the key for a ZIP archive of its configuration files, fetched by one GET from the
// server the key names, writes the files into the directory and deletes the key file. Runs once,
// on the start-up thread.
//
// The key stays secret: every log line and error text shows it masked (KeyUtil::mask), and the
// download URL, which carries it, is never logged or put into a failure.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "connector/client/configuration/ProxyConfiguration.h"

namespace platform::http {
class HttpClient;
struct Request;
}  // namespace platform::http

namespace connector::client::keyutil {

class ConfigurationDownloader {
  public:
    static constexpr std::string_view KEY_FILE = "license";
    static constexpr std::string_view CERTIFICATE_FILE = "certificate";
    static constexpr std::int32_t ZIP_ENTRIES_COUNT = 2;
    static constexpr std::string_view CLIENT_VERSION_HEADER = "Agent-version";
    // Sent in CLIENT_VERSION_HEADER when the agent's version is not known.
    static constexpr std::string_view UNKNOWN_VERSION = "UNKNOWN-WEBSOCKET";
    // Largest archive accepted, counted after any content decoding.
    static constexpr std::size_t MAX_ARCHIVE_BYTES = std::size_t{16} << 20;
    // Redirects followed before the download fails.
    static constexpr int MAX_REDIRECTS = 50;

    struct Settings {
        std::chrono::milliseconds connectTimeout{30000};
        std::chrono::milliseconds socketTimeout{30000};
        // PEM file of trusted certificates in place of the platform's trust store; empty: the
        // platform's store.
        std::string caFile;
    };

    ConfigurationDownloader(std::filesystem::path configurationDirectory,
                            std::optional<std::string> agentVersion);
    ConfigurationDownloader(std::filesystem::path configurationDirectory,
                            std::optional<std::string> agentVersion, Settings settings);

    // Whether the key file exists (links followed; a failure to check counts as absent).
    bool keyFileExists() const;
    // The same for "certificate".
    bool certificateExists() const;

    // The whole enrolment. Returns after success, and after a failed download while a
    // certificate exists (logged as a warning; nothing written, the key file kept). Throws
    // RuntimeException otherwise, and always for an archive that cannot be used; an archive
    // is checked as a whole, so a refused one writes nothing.
    void downloadCertificate(
        const std::optional<configuration::ProxyConfiguration>& proxyConfiguration) const;

  private:
    struct Download {
        std::string key;
        std::vector<std::uint8_t> archive;
    };

    std::optional<Download> downloadAgentConfig(
        const std::filesystem::path& configFile,
        const std::optional<configuration::ProxyConfiguration>& proxyConfiguration) const;
    std::vector<std::uint8_t> download(
        const std::string& key,
        const std::optional<configuration::ProxyConfiguration>& proxyConfiguration) const;
    std::unique_ptr<platform::http::HttpClient> buildClient(
        const std::optional<configuration::ProxyConfiguration>& proxyConfiguration) const;
    void getRequestInterceptor(platform::http::Request& request) const;
    void extractConfiguration(const std::filesystem::path& configFile,
                              std::span<const std::uint8_t> agentConfiguration) const;

    const std::filesystem::path configurationDirectory_;
    const std::optional<std::string> agentVersion_;
    const Settings settings_;
};

}  // namespace connector::client::keyutil
