#include "connector/client/configuration/ProxyConfigurationProcessor.h"

#include "connector/client/configuration/tree/Constraints.h"
#include "connector/client/configuration/tree/PreparationContext.h"

namespace connector::client::configuration {
namespace {

using tree::Constraints;
using Text = std::shared_ptr<const tree::NodeProperty<std::string>>;

class PreparedProxy final : public tree::PreparedNode<ProxyConfiguration> {
  public:
    explicit PreparedProxy(tree::PreparationContext& context)
        : host_(context.prepareStringProperty("proxyHost")),
          user_(context.prepareStringProperty("proxyUser")),
          passwordHash_(context.prepareEncryptedProperty("proxyPasswordHash")),
          password_(context.prepareStringProperty("proxyPassword")) {}

    std::optional<ProxyConfiguration> create(tree::CreationContext& context) override {
        bool valid = Constraints::require(context, *host_);
        valid = Constraints::optional(context, *user_) && valid;
        valid = Constraints::optional(context, *passwordHash_) && valid;
        valid = Constraints::optional(context, *password_) && valid;
        if (!valid) return std::nullopt;
        std::optional<std::string> password = passwordHash_->getValue();
        if (!password) password = password_->getValue();
        return ProxyConfiguration(*host_->getValue(), user_->getValue().value_or(""),
                                  password.value_or(""));
    }

  private:
    Text host_;
    Text user_;
    Text passwordHash_;
    Text password_;
};

}  // namespace

std::unique_ptr<tree::PreparedNode<ProxyConfiguration>>
ProxyConfigurationProcessor::ProxyMapping::newPreparedNode(
    tree::PreparationContext& context) const {
    return std::make_unique<PreparedProxy>(context);
}

const ConfigurationProcessor<ProxyConfiguration> ProxyConfigurationProcessor::PROCESSOR(
    FILENAME, std::make_shared<const ProxyMapping>(), false);

}  // namespace connector::client::configuration
