// "log.properties": the logs directory and one rotating file per appender below
// "logging.handler.<name>.".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/client/configuration/ConfigurationProcessor.h"
#include "connector/client/configuration/LoggingConfiguration.h"
#include "connector/client/configuration/tree/Parser.h"
#include "connector/client/configuration/tree/TreeMapping.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Level.h"

namespace connector::client::configuration {

// A text the host does not accept as a path.
using InvalidPathException = platform::lang::Failure<"java.nio.file.InvalidPathException",
                                                     platform::lang::IllegalArgumentException>;

class LoggingConfigurationProcessor {
  public:
    static constexpr const char* FILENAME = "log.properties";

    // An appender without its name, which is the key segment it was found under.
    class PartialAppenderConfiguration {
      public:
        PartialAppenderConfiguration(std::string filename, platform::logging::Level level,
                                     LoggingConfiguration::LogFormat format, std::int32_t limit,
                                     std::int32_t count)
            : filename_(std::move(filename)),
              level_(level),
              format_(format),
              limit_(limit),
              count_(count) {}

        LoggingConfiguration::AppenderConfiguration named(std::string name) const {
            return {std::move(name), filename_, level_, format_, limit_, count_};
        }

      private:
        std::string filename_;
        platform::logging::Level level_;
        LoggingConfiguration::LogFormat format_;
        std::int32_t limit_;
        std::int32_t count_;
    };

    // "filename" (text), "level" (a level), "limit" and "count" (integers), all required;
    // "format" (SIMPLE or XML) optional, SIMPLE when missing.
    class AppenderModel final : public tree::TreeMapping<PartialAppenderConfiguration> {
      public:
        std::unique_ptr<tree::PreparedNode<PartialAppenderConfiguration>> newPreparedNode(
            tree::PreparationContext& context) const override;
    };

    // "logging.directory" (a path) required; every child of "logging.handler" an appender, none
    // of which may fail.
    class LoggingModel final : public tree::TreeMapping<LoggingConfiguration> {
      public:
        std::unique_ptr<tree::PreparedNode<LoggingConfiguration>> newPreparedNode(
            tree::PreparationContext& context) const override;
    };

    // A level name in exact case, or a decimal value (see platform::logging::Level::parse).
    static std::shared_ptr<const tree::Parser<platform::logging::Level>> levelParser();
    // "SIMPLE" or "XML", exact case.
    static std::shared_ptr<const tree::Parser<LoggingConfiguration::LogFormat>> logFormatParser();
    // The text as a host path, unchanged; a text with a NUL character is no path and throws
    // InvalidPathException, which is not a ProcessingException and so fails the whole read.
    static std::shared_ptr<const tree::Parser<std::filesystem::path>> pathParser();

    static const ConfigurationProcessor<LoggingConfiguration> PROCESSOR;
};

}  // namespace connector::client::configuration
