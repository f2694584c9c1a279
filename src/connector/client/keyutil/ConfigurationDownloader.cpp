#include "connector/client/keyutil/ConfigurationDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "connector/api/v1/Endpoints.h"
#include "connector/client/keyutil/ConfigurationArchive.h"
#include "connector/client/keyutil/KeyUtil.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "platform/http/HttpUrl.h"
#include "platform/http/RedirectPolicy.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/logging/Logger.h"

namespace connector::client::keyutil {

namespace {

using configuration::ProxyConfiguration;
using platform::http::HttpClient;
using platform::http::HttpUrl;
using platform::http::ProtocolException;
using platform::http::Request;
using platform::http::Response;
using platform::lang::IllegalArgumentException;
using platform::lang::IOException;
using platform::lang::RuntimeException;
using platform::lang::Throwable;
using platform::logging::Level;
using platform::logging::Logger;

// The key file holds a key of 16 letters, perhaps with a name and separators.
constexpr std::size_t MAX_KEY_FILE_BYTES = 64 * 1024;

Logger& logger() {
    static Logger& instance =
        Logger::getLogger("com.corvanta.connector.client.keyutil.ConfigurationDownloader");
    return instance;
}

std::string errnoText(int error) {
    return std::system_category().message(error);
}

// --- the key in failure texts ---------------------------------------------------------------

// A failure whose text had the key in it, rebuilt with the key masked; it keeps the class
// name of the failure it stands for.
class MaskedFailure final : public RuntimeException {
  public:
    MaskedFailure(std::string className, std::optional<std::string> message,
                  std::exception_ptr cause)
        : RuntimeException(make(std::move(message), std::move(cause))),
          className_(std::move(className)) {}

    std::string_view javaClassName() const noexcept override { return className_; }

  private:
    static RuntimeException make(std::optional<std::string> message, std::exception_ptr cause) {
        if (cause) return RuntimeException(message.value_or(""), std::move(cause));
        if (message) return RuntimeException(std::move(*message));
        return RuntimeException();
    }

    std::string className_;
};

std::size_t findKey(std::string_view text, std::string_view key, std::size_t from) {
    for (std::size_t pos = from; pos + key.size() <= text.size(); ++pos) {
        std::size_t i = 0;
        while (i < key.size() && (text[pos + i] == key[i] || text[pos + i] == key[i] - 'A' + 'a')) {
            ++i;
        }
        if (i == key.size()) return pos;
    }
    return std::string_view::npos;
}

std::string maskKeyIn(std::string_view text, std::string_view key) {
    std::string masked;
    const std::string shown = KeyUtil::mask(key);
    std::size_t from = 0;
    for (std::size_t at; (at = findKey(text, key, from)) != std::string_view::npos;
         from = at + key.size()) {
        masked.append(text.substr(from, at - from));
        masked += shown;
    }
    masked.append(text.substr(from));
    return masked;
}

struct FailureLink {
    std::string className;
    std::optional<std::string> message;
};

// The failure and its causes, with the key masked wherever a text holds it. Failures whose
// texts do not hold the key come back as they are.
std::exception_ptr maskKey(std::exception_ptr failure, std::string_view key) {
    if (key.empty()) return failure;
    std::vector<FailureLink> chain;
    bool holdsKey = false;
    for (std::exception_ptr link = failure; link && chain.size() < 64;) {
        try {
            std::rethrow_exception(link);
        } catch (const Throwable& throwable) {
            chain.push_back({std::string(throwable.javaClassName()), throwable.getMessage()});
            link = throwable.getCause();
        } catch (const std::exception& other) {
            chain.push_back({"java.lang.RuntimeException", std::string(other.what())});
            link = nullptr;
        } catch (...) {
            chain.push_back({"java.lang.RuntimeException", std::nullopt});
            link = nullptr;
        }
        const auto& message = chain.back().message;
        if (message && findKey(*message, key, 0) != std::string_view::npos) holdsKey = true;
    }
    if (!holdsKey) return failure;
    std::exception_ptr rebuilt;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        std::optional<std::string> message;
        if (link->message) message = maskKeyIn(*link->message, key);
        rebuilt = std::make_exception_ptr(
            MaskedFailure(std::move(link->className), std::move(message), rebuilt));
    }
    return rebuilt;
}

// --- the key file -----------------------------------------------------------------------------

std::string readKeyFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IOException("Unable to read " + file.string() + ": " + errnoText(errno));
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throw IOException("Unable to read " + file.string() + ": " + errnoText(error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > MAX_KEY_FILE_BYTES) {
            ::close(fd);
            throw IOException("Key file " + file.string() + " is larger than " +
                              std::to_string(MAX_KEY_FILE_BYTES) + " bytes");
        }
    }
    ::close(fd);
    return bytes;
}

// "name=key" or a bare key: the text after the first "=".
std::string_view keyText(std::string_view fileText) {
    const std::size_t equals = fileText.find('=');
    return equals == std::string_view::npos ? fileText : fileText.substr(equals + 1);
}

// --- the proxy ------------------------------------------------------------------------------

// "scheme://host[:port]" (or "host[:port]" for http) as the HTTP client's proxy.
platform::http::ProxySettings proxySettingsOf(const ProxyConfiguration& configuration) {
    const std::string& text = configuration.getProxyHost();
    // Credentials belong in their own settings; this text is logged.
    if (text.find('@') != std::string::npos) {
        throw IllegalArgumentException("Proxy host must not carry user information");
    }
    platform::http::ProxySettings proxy;
    std::string_view rest = text;
    if (const std::size_t separator = rest.find("://"); separator != std::string_view::npos) {
        proxy.scheme = std::string(rest.substr(0, separator));
        rest.remove_prefix(separator + 3);
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        throw IllegalArgumentException("Invalid proxy host: " + text);
    }
    std::string_view host = rest;
    std::optional<std::string_view> port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            throw IllegalArgumentException("Invalid proxy host: " + text);
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                throw IllegalArgumentException("Invalid proxy host: " + text);
            port = rest.substr(close + 2);
        }
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) {
        throw IllegalArgumentException("Invalid proxy host: " + text);
    }
    proxy.host = std::string(host);
    if (port) {
        unsigned value = 0;
        const bool digits = !port->empty() && port->size() <= 5 &&
                            port->find_first_not_of("0123456789") == std::string_view::npos;
        if (digits) value = static_cast<unsigned>(std::stoul(std::string(*port)));
        if (!digits || value == 0 || value > 65535) {
            throw IllegalArgumentException("Invalid proxy port: " + text);
        }
        proxy.port = static_cast<std::uint16_t>(value);
    }
    if (ProxyConfiguration::isAuthRequired(configuration)) {
        proxy.user = configuration.getProxyUser();
        proxy.password = configuration.getProxyPassword();
    }
    return proxy;
}

// --- writing the files ----------------------------------------------------------------------

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

[[noreturn]] void fileFailure(const std::string& what, const std::filesystem::path& file,
                              int error) {
    throw RuntimeException(
        std::make_exception_ptr(IOException(what + " " + file.string() + ": " + errnoText(error))));
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& file) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fileFailure("Unable to write", file, errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// Temporary files of one extraction; those not yet renamed go when it ends.
class StagedFiles {
  public:
    explicit StagedFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}
    ~StagedFiles() {
        for (const auto& file : staged_) ::unlink(file.temporary.c_str());
    }
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Writes and syncs the content under a fresh name. O_EXCL and O_NOFOLLOW make sure that
    // nothing already there, link or file, is written through.
    void stage(const std::string& name, std::span<const std::uint8_t> content, mode_t mode) {
        std::filesystem::path temporary;
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            temporary = directory_ / (".enrolment-" + randomSuffix());
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
            if (fd < 0 && (errno != EEXIST || attempt == 16)) {
                fileFailure("Unable to create", directory_ / name, errno);
            }
        }
        FileDescriptor file(fd);
        staged_.push_back({temporary, directory_ / name});
        writeAll(file.get(), content, staged_.back().target);
        if (::fsync(file.get()) != 0) fileFailure("Unable to write", staged_.back().target, errno);
        if (::close(file.release()) != 0) {
            fileFailure("Unable to write", staged_.back().target, errno);
        }
    }

    // Puts every staged file in its place, in order. A rename replaces a link of that name
    // rather than following it.
    void commit() {
        while (!staged_.empty()) {
            const Staged& next = staged_.front();
            if (::rename(next.temporary.c_str(), next.target.c_str()) != 0) {
                fileFailure("Unable to replace", next.target, errno);
            }
            staged_.erase(staged_.begin());
        }
        const FileDescriptor directory(
            ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() >= 0) ::fsync(directory.get());
    }

  private:
    struct Staged {
        std::filesystem::path temporary;
        std::filesystem::path target;
    };

    static std::string randomSuffix() {
        static constexpr char HEX[] = "0123456789abcdef";
        std::random_device random;
        std::string suffix;
        for (int i = 0; i < 12; ++i) suffix += HEX[random() & 0xF];
        return suffix;
    }

    std::filesystem::path directory_;
    std::vector<Staged> staged_;
};

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::exists(file, error) && !error;
}

}  // namespace

ConfigurationDownloader::ConfigurationDownloader(std::filesystem::path configurationDirectory,
                                                 std::optional<std::string> agentVersion)
    : ConfigurationDownloader(std::move(configurationDirectory), std::move(agentVersion),
                              Settings{}) {}

ConfigurationDownloader::ConfigurationDownloader(std::filesystem::path configurationDirectory,
                                                 std::optional<std::string> agentVersion,
                                                 Settings settings)
    : configurationDirectory_(std::move(configurationDirectory)),
      agentVersion_(std::move(agentVersion)),
      settings_(std::move(settings)) {}

bool ConfigurationDownloader::keyFileExists() const {
    return fileExists(configurationDirectory_ / KEY_FILE);
}

bool ConfigurationDownloader::certificateExists() const {
    return fileExists(configurationDirectory_ / CERTIFICATE_FILE);
}

void ConfigurationDownloader::downloadCertificate(
    const std::optional<ProxyConfiguration>& proxyConfiguration) const {
    const std::filesystem::path keyFile = configurationDirectory_ / KEY_FILE;
    const std::optional<Download> fetched = downloadAgentConfig(keyFile, proxyConfiguration);
    if (!fetched) return;
    try {
        extractConfiguration(keyFile, fetched->archive);
    } catch (...) {
        std::rethrow_exception(maskKey(std::current_exception(), fetched->key));
    }
}

std::optional<ConfigurationDownloader::Download> ConfigurationDownloader::downloadAgentConfig(
    const std::filesystem::path& configFile,
    const std::optional<ProxyConfiguration>& proxyConfiguration) const {
    std::string key;
    try {
        const std::string fileText = readKeyFile(configFile);
        key = KeyUtil::normalizeKey(keyText(fileText));
        logger().info("Downloading certificates for key: " + KeyUtil::mask(key));
        return Download{key, download(key, proxyConfiguration)};
    } catch (...) {
        const std::exception_ptr failure = maskKey(std::current_exception(), key);
        if (certificateExists()) {
            logger().log(Level::WARNING, "Error downloading agent certificates", failure);
            return std::nullopt;
        }
        throw RuntimeException(failure);
    }
}

std::vector<std::uint8_t> ConfigurationDownloader::download(
    const std::string& key, const std::optional<ProxyConfiguration>& proxyConfiguration) const {
    const AddressInfo address = KeyUtil::getAddress(key);
    const std::string base = address.getUrlString();
    const std::unique_ptr<HttpClient> client = buildClient(proxyConfiguration);
    logger().fine("Connecting to: " + base);

    // Redirects are followed here rather than by the client, so that no failure text ever
    // carries a URL (they hold the key) and an HTTPS exchange is never continued in clear.
    const platform::http::RedirectPolicy redirects;
    HttpUrl url = HttpUrl::parse(base + std::string(api::v1::Endpoints::V1_PATH) + "/" + key);
    Request request;
    request.url = url.text();
    std::set<std::string> visited{url.text()};
    try {
        for (int followed = 0;; ++followed) {
            Response response = client->execute(request);
            if (redirects.isRedirected(request, response)) {
                const HttpUrl next = [&] {
                    try {
                        return url.resolve(response.header("Location")->value);
                    } catch (const IllegalArgumentException&) {
                        throw ProtocolException("Invalid redirect location");
                    }
                }();
                if (url.scheme() == "https" && next.scheme() != "https") {
                    throw ProtocolException("Redirect from HTTPS to HTTP refused: " +
                                            next.target());
                }
                if (followed >= MAX_REDIRECTS) {
                    throw ProtocolException("Maximum redirects (" + std::to_string(MAX_REDIRECTS) +
                                            ") exceeded");
                }
                if (!visited.insert(next.text()).second) {
                    throw ProtocolException("Circular redirect to " + next.target());
                }
                request = platform::http::RedirectPolicy::redirectRequest(request, response.status,
                                                                          next.text());
                url = next;
                continue;
            }
            if (response.status >= 200 && response.status <= 299) {
                if (!response.body) {
                    throw ProtocolException("Response " + std::to_string(response.status) +
                                            " carries no body");
                }
                return std::move(*response.body);
            }
            const std::string text = response.body
                                         ? platform::lang::sanitizeUtf8(std::string_view(
                                               reinterpret_cast<const char*>(response.body->data()),
                                               response.body->size()))
                                         : "UNKNOWN";
            throw RuntimeException("Invalid response code " + std::to_string(response.status) +
                                   ": " + maskKeyIn(text, key));
        }
    } catch (const IOException&) {
        throw RuntimeException(std::current_exception());
    }
}

std::unique_ptr<HttpClient> ConfigurationDownloader::buildClient(
    const std::optional<ProxyConfiguration>& proxyConfiguration) const {
    platform::http::ClientSettings settings;
    settings.connectTimeout = settings_.connectTimeout;
    settings.socketTimeout = settings_.socketTimeout;
    settings.connectionRequestTimeout = settings_.connectTimeout;
    settings.followRedirects = false;
    settings.tlsTrust = platform::http::TlsTrust::VERIFY;
    settings.caFile = settings_.caFile;
    settings.maxBodyBytes = MAX_ARCHIVE_BYTES;
    settings.interceptors.push_back([this](Request& request) { getRequestInterceptor(request); });
    if (ProxyConfiguration::isEnabled(proxyConfiguration)) {
        settings.proxy = proxySettingsOf(*proxyConfiguration);
        logger().info("Connecting via proxy: " + proxyConfiguration->getProxyHost());
    }
    return std::make_unique<HttpClient>(std::move(settings));
}

void ConfigurationDownloader::getRequestInterceptor(Request& request) const {
    request.addHeader(std::string(CLIENT_VERSION_HEADER),
                      agentVersion_.value_or(std::string(UNKNOWN_VERSION)));
}

void ConfigurationDownloader::extractConfiguration(
    const std::filesystem::path& configFile,
    std::span<const std::uint8_t> agentConfiguration) const {
    const std::vector<ConfigurationArchive::Entry> entries =
        ConfigurationArchive::read(agentConfiguration, ZIP_ENTRIES_COUNT);
    StagedFiles files(configurationDirectory_);
    for (const ConfigurationArchive::Entry& entry : entries) {
        // The token is the agent's password towards its server.
        const mode_t mode = entry.name == CERTIFICATE_FILE ? 0600 : 0666;
        files.stage(entry.name, entry.content, mode);
    }
    files.commit();
    logger().info("Removing key file");
    if (::unlink(configFile.c_str()) != 0 && errno != ENOENT) {
        fileFailure("Unable to delete", configFile, errno);
    }
}

}  // namespace connector::client::keyutil
