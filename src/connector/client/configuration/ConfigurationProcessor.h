// Reads one properties file of the configuration directory into a typed value: parse, build the
// tree, map it, and log one outcome line for the file. It never throws: what cannot be read
// gives nothing, and the caller decides what to do without a value. The issues found while
// mapping are summed up in the outcome line and never shown one by one.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "connector/client/configuration/tree/Mapper.h"
#include "connector/client/configuration/tree/PropertiesParser.h"
#include "connector/client/configuration/tree/TreeMapping.h"
#include "platform/logging/Logger.h"
#include "platform/properties/Properties.h"

namespace connector::client::configuration {

// The parts of a read that do not depend on the value type.
class ConfigurationFile {
  public:
    static platform::logging::Logger& logger();
    // The file's absolute path as text, not normalised further.
    static std::string displayForm(const std::filesystem::path& file);
    // The file's entries; nothing for a missing file that is not required (logged at INFO).
    // Throws for a missing required file, an unreadable one, or a malformed escape.
    static std::optional<platform::properties::Properties> load(const std::filesystem::path& file,
                                                                const std::string& display,
                                                                bool required);
    static void logOutcome(const std::string& display, bool hasValue, bool hasIssues);
    static void logFailure(const std::string& display, std::exception_ptr failure) noexcept;
};

template <class T>
class ConfigurationProcessor {
  public:
    // A required file.
    ConfigurationProcessor(std::filesystem::path filename,
                           std::shared_ptr<const tree::TreeMapping<T>> model)
        : ConfigurationProcessor(std::move(filename), std::move(model), true) {}
    ConfigurationProcessor(std::filesystem::path filename,
                           std::shared_ptr<const tree::TreeMapping<T>> model, bool required)
        : filename_(std::move(filename)), model_(std::move(model)), required_(required) {}

    // Reads the file in that directory.
    std::optional<T> read(const std::filesystem::path& configurationDirectory) const noexcept {
        std::string display;
        try {
            const std::filesystem::path file = configurationDirectory / filename_;
            display = ConfigurationFile::displayForm(file);
            ConfigurationFile::logger().fine(
                [&] { return "Reading configuration file " + display; });
            std::optional<platform::properties::Properties> properties =
                ConfigurationFile::load(file, display, required_);
            if (!properties) return std::nullopt;
            tree::ProcessResult<T> result =
                tree::Mapper::process(model_, tree::PropertiesParser::parse(*properties));
            ConfigurationFile::logOutcome(display, result.getResult().has_value(),
                                          !result.getIssues().empty());
            return result.getResult();
        } catch (...) {
            ConfigurationFile::logFailure(display, std::current_exception());
            return std::nullopt;
        }
    }
    // Reads the file relative to the process's working directory.
    std::optional<T> read() const noexcept { return read(std::filesystem::path()); }

    const std::filesystem::path& getFilename() const noexcept { return filename_; }
    bool isRequired() const noexcept { return required_; }

  private:
    std::filesystem::path filename_;
    std::shared_ptr<const tree::TreeMapping<T>> model_;
    bool required_;
};

}  // namespace connector::client::configuration
