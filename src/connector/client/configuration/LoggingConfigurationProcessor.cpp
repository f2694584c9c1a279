#include "connector/client/configuration/LoggingConfigurationProcessor.h"

#include "connector/client/configuration/tree/Constraints.h"
#include "connector/client/configuration/tree/Parsers.h"
#include "connector/client/configuration/tree/PreparationContext.h"

namespace connector::client::configuration {
namespace {

using platform::logging::Level;
using tree::Constraints;
using tree::NodeProperty;
using LogFormat = LoggingConfiguration::LogFormat;
using Partial = LoggingConfigurationProcessor::PartialAppenderConfiguration;

class PathParser final : public tree::Parser<std::filesystem::path> {
  public:
    std::filesystem::path parse(std::string_view text) const override {
        if (text.find('\0') != std::string_view::npos)
            throw InvalidPathException("Nul character not allowed: " + std::string(text));
        return std::filesystem::path(text);
    }
};

class PreparedAppender final : public tree::PreparedNode<Partial> {
  public:
    explicit PreparedAppender(tree::PreparationContext& context)
        : filename_(context.prepareStringProperty("filename")),
          level_(
              context.prepareValueProperty("level", LoggingConfigurationProcessor::levelParser())),
          format_(context.prepareValueProperty("format",
                                               LoggingConfigurationProcessor::logFormatParser())),
          limit_(context.prepareValueProperty("limit", tree::Parsers::integer())),
          count_(context.prepareValueProperty("count", tree::Parsers::integer())) {}

    std::optional<Partial> create(tree::CreationContext& context) override {
        bool valid = Constraints::require(context, *filename_);
        valid = Constraints::require(context, *level_) && valid;
        valid = Constraints::optional(context, *format_) && valid;
        valid = Constraints::require(context, *limit_) && valid;
        valid = Constraints::require(context, *count_) && valid;
        if (!valid) return std::nullopt;
        return Partial(*filename_->getValue(), *level_->getValue(),
                       format_->getValue().value_or(LogFormat::SIMPLE), *limit_->getValue(),
                       *count_->getValue());
    }

  private:
    std::shared_ptr<const NodeProperty<std::string>> filename_;
    std::shared_ptr<const NodeProperty<Level>> level_;
    std::shared_ptr<const NodeProperty<LogFormat>> format_;
    std::shared_ptr<const NodeProperty<std::int32_t>> limit_;
    std::shared_ptr<const NodeProperty<std::int32_t>> count_;
};

class PreparedLogging final : public tree::PreparedNode<LoggingConfiguration> {
  public:
    explicit PreparedLogging(tree::PreparationContext& context)
        : logsDirectory_(context.prepareValueProperty("logging.directory",
                                                      LoggingConfigurationProcessor::pathParser())),
          appenders_(context.prepareMapProperty(
              "logging.handler",
              std::shared_ptr<const tree::TreeMapping<Partial>>(
                  std::make_shared<const LoggingConfigurationProcessor::AppenderModel>()))) {}

    std::optional<LoggingConfiguration> create(tree::CreationContext& context) override {
        bool valid = Constraints::require(context, *logsDirectory_);
        valid = Constraints::require(context, *appenders_) && valid;
        if (!valid) return std::nullopt;
        std::vector<LoggingConfiguration::AppenderConfiguration> appenders;
        tree::NodeMap<Partial> entries = *appenders_->getValue();
        appenders.reserve(entries.size());
        for (auto& [name, partial] : entries) appenders.push_back(partial.named(std::move(name)));
        return LoggingConfiguration(*logsDirectory_->getValue(), std::move(appenders));
    }

  private:
    std::shared_ptr<const NodeProperty<std::filesystem::path>> logsDirectory_;
    std::shared_ptr<const NodeProperty<tree::NodeMap<Partial>>> appenders_;
};

}  // namespace

std::shared_ptr<const tree::Parser<Level>> LoggingConfigurationProcessor::levelParser() {
    static const auto parser =
        tree::Parsers::valueOf([](std::string_view text) { return Level::parse(text); });
    return parser;
}

std::shared_ptr<const tree::Parser<LogFormat>> LoggingConfigurationProcessor::logFormatParser() {
    static const auto parser = tree::Parsers::valueOf([](std::string_view text) {
        if (const auto format = LoggingConfiguration::logFormatValueOf(text)) return *format;
        throw platform::lang::IllegalArgumentException("No log format named \"" +
                                                       std::string(text) + "\"");
    });
    return parser;
}

std::shared_ptr<const tree::Parser<std::filesystem::path>>
LoggingConfigurationProcessor::pathParser() {
    static const std::shared_ptr<const tree::Parser<std::filesystem::path>> parser =
        std::make_shared<const PathParser>();
    return parser;
}

std::unique_ptr<tree::PreparedNode<Partial>>
LoggingConfigurationProcessor::AppenderModel::newPreparedNode(
    tree::PreparationContext& context) const {
    return std::make_unique<PreparedAppender>(context);
}

std::unique_ptr<tree::PreparedNode<LoggingConfiguration>>
LoggingConfigurationProcessor::LoggingModel::newPreparedNode(
    tree::PreparationContext& context) const {
    return std::make_unique<PreparedLogging>(context);
}

const ConfigurationProcessor<LoggingConfiguration> LoggingConfigurationProcessor::PROCESSOR(
    FILENAME, std::make_shared<const LoggingModel>());

}  // namespace connector::client::configuration
