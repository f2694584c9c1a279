#include "connector/client/logging/LoggingConfigurator.h"

#include <filesystem>
#include <string>

#include "platform/logging/FileHandler.h"
#include "platform/logging/Logger.h"
#include "platform/logging/SimpleFormatter.h"
#include "platform/logging/XmlFormatter.h"

namespace connector::client::logging {

namespace {

using configuration::LoggingConfiguration;
using platform::logging::Level;
using platform::logging::Logger;

Logger& logger() {
    static Logger& instance =
        Logger::getLogger("com.corvanta.connector.client.logging.LoggingConfigurator");
    return instance;
}

}  // namespace

std::shared_ptr<platform::logging::Formatter> LoggingConfigurator::FormatName::getFormatter()
    const {
    if (*this == XML) return std::make_shared<platform::logging::XmlFormatter>();
    return std::make_shared<platform::logging::SimpleFormatter>();
}

std::shared_ptr<platform::logging::Formatter> LoggingConfigurator::FormatName::getFormatter(
    LoggingConfiguration::LogFormat name) {
    switch (name) {
        case LoggingConfiguration::LogFormat::SIMPLE:
            return SIMPLE.getFormatter();
        case LoggingConfiguration::LogFormat::XML:
            return XML.getFormatter();
    }
    std::string_view known = LoggingConfiguration::logFormatName(name);
    std::string shown = known.empty() ? std::to_string(static_cast<int>(name)) : std::string(known);
    logger().log(Level::WARNING, "Specified unsupported formatter: {0}.", shown);
    return SIMPLE.getFormatter();
}

void LoggingConfigurator::configure(const LoggingConfiguration& configuration) {
    Logger& root = Logger::getLogger("");
    root.setLevel(Level::ALL);
    const std::string directory =
        std::filesystem::absolute(configuration.getLogsDirectory()).string();
    for (const auto& appender : configuration.getAppenderConfigurations()) {
        auto formatter = FormatName::getFormatter(appender.getFormat());
        std::string pattern = directory;
        pattern += std::filesystem::path::preferred_separator;
        pattern += appender.getFilename();
        auto handler = std::make_shared<platform::logging::FileHandler>(
            pattern, appender.getLimit(), appender.getCount());
        handler->setFormatter(std::move(formatter));
        handler->setLevel(appender.getLevel());
        root.addHandler(std::move(handler));
    }
}

}  // namespace connector::client::logging
