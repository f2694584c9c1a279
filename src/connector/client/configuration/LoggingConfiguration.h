// The settings of "log.properties": where the log files go and one rotating file per appender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/logging/Level.h"

namespace connector::client::configuration {

class LoggingConfiguration {
  public:
    // The layout of an appender's file.
    enum class LogFormat { SIMPLE, XML };

    // The constant's name, "SIMPLE" or "XML".
    static constexpr std::string_view logFormatName(LogFormat format) noexcept {
        switch (format) {
            case LogFormat::SIMPLE:
                return "SIMPLE";
            case LogFormat::XML:
                return "XML";
        }
        return "";
    }
    // The constant of that exact name.
    static constexpr std::optional<LogFormat> logFormatValueOf(std::string_view name) noexcept {
        if (name == "SIMPLE") return LogFormat::SIMPLE;
        if (name == "XML") return LogFormat::XML;
        return std::nullopt;
    }

    class AppenderConfiguration {
      public:
        AppenderConfiguration(std::string name, std::string filename,
                              platform::logging::Level level, LogFormat format, std::int32_t limit,
                              std::int32_t count)
            : name_(std::move(name)),
              filename_(std::move(filename)),
              level_(level),
              format_(format),
              limit_(limit),
              count_(count) {}

        const std::string& getName() const noexcept { return name_; }
        // The file-name pattern, with "%g", "%u" and the other placeholders of the file handler.
        const std::string& getFilename() const noexcept { return filename_; }
        platform::logging::Level getLevel() const noexcept { return level_; }
        LogFormat getFormat() const noexcept { return format_; }
        // Bytes per file; 0 means no limit.
        std::int32_t getLimit() const noexcept { return limit_; }
        // Number of files kept.
        std::int32_t getCount() const noexcept { return count_; }

        friend bool operator==(const AppenderConfiguration&,
                               const AppenderConfiguration&) = default;

      private:
        std::string name_;
        std::string filename_;
        platform::logging::Level level_;
        LogFormat format_;
        std::int32_t limit_;
        std::int32_t count_;
    };

    LoggingConfiguration(std::filesystem::path logsDirectory,
                         std::vector<AppenderConfiguration> appenderConfigurations)
        : logsDirectory_(std::move(logsDirectory)),
          appenderConfigurations_(std::move(appenderConfigurations)) {}

    // As given; a relative directory is relative to the process's working directory.
    const std::filesystem::path& getLogsDirectory() const noexcept { return logsDirectory_; }
    // In no defined order.
    const std::vector<AppenderConfiguration>& getAppenderConfigurations() const noexcept {
        return appenderConfigurations_;
    }

    friend bool operator==(const LoggingConfiguration&, const LoggingConfiguration&) = default;

  private:
    std::filesystem::path logsDirectory_;
    std::vector<AppenderConfiguration> appenderConfigurations_;
};

}  // namespace connector::client::configuration
