#include "connector/client/configuration/ConfigurationProcessor.h"

#include <system_error>

namespace connector::client::configuration {

platform::logging::Logger& ConfigurationFile::logger() {
    static platform::logging::Logger& logger = platform::logging::Logger::getLogger(
        "com.corvanta.connector.client.configuration.ConfigurationProcessor");
    return logger;
}

std::string ConfigurationFile::displayForm(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? file.string() : absolute.string();
}

std::optional<platform::properties::Properties> ConfigurationFile::load(
    const std::filesystem::path& file, const std::string& display, bool required) {
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    // A file that cannot even be looked at is left to the read below, which names the reason.
    if (!exists && !error && !required) {
        logger().info([&] { return "Configuration file " + display + " doesn't exist"; });
        return std::nullopt;
    }
    return platform::properties::Properties::load(file);
}

void ConfigurationFile::logOutcome(const std::string& display, bool hasValue, bool hasIssues) {
    if (!hasValue)
        logger().severe("Failed reading configuration file " + display);
    else if (!hasIssues)
        logger().fine([&] { return "Successfully read configuration file " + display; });
    else
        logger().warning("Successfully read configuration file " + display +
                         ". However there were some issues.");
}

void ConfigurationFile::logFailure(const std::string& display,
                                   std::exception_ptr failure) noexcept {
    try {
        logger().log(platform::logging::Level::SEVERE,
                     "Failed to read configuration file " + display, std::move(failure));
    } catch (...) {
        // The read gives nothing either way; a logging fault must not escape it.
    }
}

}  // namespace connector::client::configuration
