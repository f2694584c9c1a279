// Any properties bytes: building the tree and mapping it with the deployment and logging
// mappings ends, and a node's children always have distinct ids.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "connector/client/configuration/DeploymentConfigurationProcessor.h"
#include "connector/client/configuration/LoggingConfigurationProcessor.h"
#include "connector/client/configuration/tree/Mapper.h"
#include "connector/client/configuration/tree/PropertiesParser.h"
#include "platform/lang/Exceptions.h"
#include "platform/properties/Properties.h"

namespace cfg = connector::client::configuration;

namespace {

void checkNode(const cfg::tree::TreeNode& node) {
    std::set<std::string> ids;
    for (const auto& child : node.getChildren()) {
        if (child->getId().empty() || !ids.insert(child->getId()).second) std::abort();
        if (child->getPath() != cfg::tree::Mapper::joinPath(node.getPath(), child->getId()))
            std::abort();
        checkNode(*child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::properties::Properties properties;
    try {
        properties = platform::properties::Properties::parse(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::lang::IllegalArgumentException&) {
        return 0;
    }
    const auto root = cfg::tree::PropertiesParser::parse(properties);
    checkNode(*root);
    cfg::tree::Mapper::process(
        std::shared_ptr<const cfg::tree::TreeMapping<cfg::DeploymentConfiguration>>(
            std::make_shared<const cfg::DeploymentConfigurationProcessor::DeploymentMapping>()),
        root);
    try {
        cfg::tree::Mapper::process(
            std::shared_ptr<const cfg::tree::TreeMapping<cfg::LoggingConfiguration>>(
                std::make_shared<const cfg::LoggingConfigurationProcessor::LoggingModel>()),
            root);
    } catch (const cfg::InvalidPathException&) {
        // a logs directory with a NUL character
    }
    return 0;
}
