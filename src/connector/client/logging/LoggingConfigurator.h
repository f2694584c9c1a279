// Turns the logging configuration into rotating log files on the root logger: the root is set
// to ALL and every appender becomes a file handler with its own level and layout. Handlers
// already on the root (the event-log handler) stay.
#pragma once

#include <memory>
#include <string_view>

#include "connector/client/configuration/LoggingConfiguration.h"
#include "platform/logging/Formatter.h"

namespace connector::client::logging {

class LoggingConfigurator {
  public:
    // The two file layouts.
    class FormatName {
      public:
        static const FormatName SIMPLE;
        static const FormatName XML;

        constexpr std::string_view name() const noexcept { return name_; }
        constexpr int ordinal() const noexcept { return ordinal_; }
        // A new formatter of this layout; formatters are never shared between files.
        std::shared_ptr<platform::logging::Formatter> getFormatter() const;
        // The layout of a configured format; an unknown one logs a warning and gives the plain
        // text layout.
        static std::shared_ptr<platform::logging::Formatter> getFormatter(
            configuration::LoggingConfiguration::LogFormat name);

        friend constexpr bool operator==(const FormatName& a, const FormatName& b) noexcept {
            return a.ordinal_ == b.ordinal_;
        }

      private:
        constexpr FormatName(std::string_view name, int ordinal) noexcept
            : name_(name), ordinal_(ordinal) {}
        std::string_view name_;
        int ordinal_;
    };

    LoggingConfigurator() = default;

    // Sets the root logger to ALL and adds one file handler per appender, in list order. A
    // failure (platform::lang::IllegalArgumentException or platform::lang::IOException from a
    // file handler) ends the set-up at once; handlers added before it stay.
    static void configure(const configuration::LoggingConfiguration& configuration);
};

inline constexpr LoggingConfigurator::FormatName LoggingConfigurator::FormatName::SIMPLE{"SIMPLE",
                                                                                         0};
inline constexpr LoggingConfigurator::FormatName LoggingConfigurator::FormatName::XML{"XML", 1};

}  // namespace connector::client::logging
