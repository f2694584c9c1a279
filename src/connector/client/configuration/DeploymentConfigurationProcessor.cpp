#include "connector/client/configuration/DeploymentConfigurationProcessor.h"

#include "connector/client/configuration/LoggingConfigurationProcessor.h"
#include "connector/client/configuration/tree/Constraints.h"
#include "connector/client/configuration/tree/Parsers.h"
#include "connector/client/configuration/tree/PreparationContext.h"

namespace connector::client::configuration {
namespace {

using tree::Constraints;
using tree::NodeProperty;

class PreparedDeployment final : public tree::PreparedNode<DeploymentConfiguration> {
  public:
    explicit PreparedDeployment(tree::PreparationContext& context)
        : serverUrl_(context.prepareStringProperty("agent.server.url")),
          reconnectInterval_(context.prepareValueProperty("agent.server.reconnectinterval",
                                                          tree::Parsers::integer())),
          loggerStackSize_(
              context.prepareValueProperty("agent.logger.stacksize", tree::Parsers::integer())),
          loggerPushLevel_(context.prepareValueProperty(
              "agent.logger.pushlevel", LoggingConfigurationProcessor::levelParser())),
          cloudGuiUrl_(context.prepareStringProperty("console.cloud.gui.url")) {}

    std::optional<DeploymentConfiguration> create(tree::CreationContext& context) override {
        bool valid = Constraints::require(context, *serverUrl_);
        valid = Constraints::require(context, *reconnectInterval_) && valid;
        valid = Constraints::require(context, *loggerStackSize_) && valid;
        valid = Constraints::require(context, *loggerPushLevel_) && valid;
        valid = Constraints::optional(context, *cloudGuiUrl_) && valid;
        if (!valid) return std::nullopt;
        return DeploymentConfiguration(*serverUrl_->getValue(), *reconnectInterval_->getValue(),
                                       *loggerStackSize_->getValue(), *loggerPushLevel_->getValue(),
                                       cloudGuiUrl_->getValue());
    }

  private:
    std::shared_ptr<const NodeProperty<std::string>> serverUrl_;
    std::shared_ptr<const NodeProperty<std::int32_t>> reconnectInterval_;
    std::shared_ptr<const NodeProperty<std::int32_t>> loggerStackSize_;
    std::shared_ptr<const NodeProperty<platform::logging::Level>> loggerPushLevel_;
    std::shared_ptr<const NodeProperty<std::string>> cloudGuiUrl_;
};

}  // namespace

std::unique_ptr<tree::PreparedNode<DeploymentConfiguration>>
DeploymentConfigurationProcessor::DeploymentMapping::newPreparedNode(
    tree::PreparationContext& context) const {
    return std::make_unique<PreparedDeployment>(context);
}

const ConfigurationProcessor<DeploymentConfiguration> DeploymentConfigurationProcessor::PROCESSOR(
    FILENAME, std::make_shared<const DeploymentMapping>());

}  // namespace connector::client::configuration
