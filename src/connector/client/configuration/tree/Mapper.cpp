#include "connector/client/configuration/tree/Mapper.h"

#include "connector/client/configuration/PasswordEncrypter.h"
#include "connector/client/configuration/tree/PreparationContext.h"
#include "connector/client/configuration/tree/PropertiesParser.h"

namespace connector::client::configuration::tree {
namespace {

using Stage = Mapper::ConfigurationStage;

[[noreturn]] void wrongStage(Stage current, Stage required) {
    throw platform::lang::RuntimeException("Action performed in invalid stage. Current stage " +
                                           std::string(Mapper::stageName(current)) +
                                           ". Action allowed in stage " +
                                           std::string(Mapper::stageName(required)));
}

// The PreparationContext of one node context, valid while that context prepares.
class NodePreparationContext final : public PreparationContext {
  public:
    NodePreparationContext(const Mapper::ConfigurationContext& owner, TreeNode::Ptr node,
                           Mapper::SharedIssues issues,
                           std::vector<std::shared_ptr<Mapper::ConfigurationContext>>& dependencies)
        : owner_(owner),
          node_(std::move(node)),
          issues_(std::move(issues)),
          dependencies_(dependencies) {}

    std::shared_ptr<const NodeProperty<std::string>> prepareStringProperty(
        std::string_view path) override {
        return textProperty<Mapper::StringNodeProperty>(path,
                                                        [](std::string text) { return text; });
    }

    std::shared_ptr<const NodeProperty<std::string>> prepareEncryptedProperty(
        std::string_view path) override {
        // Made whether or not there is a value, so that a cipher that cannot be set up fails
        // every read of an encrypted property alike.
        PasswordEncrypter encrypter;
        return textProperty<Mapper::EncryptedNodeProperty>(
            path, [&](const std::string& text) { return encrypter.decrypt(text); });
    }

  protected:
    Target locate(std::string_view path) const override {
        owner_.ensureStage(Stage::PREPARING);
        Target target{node_, Mapper::joinPath(node_->getPath(), path)};
        if (path.empty()) return target;
        for (std::string_view segment : PropertiesParser::segments(path)) {
            target.node = target.node->getChild(segment);
            if (!target.node) break;
        }
        return target;
    }

    void addDependency(std::shared_ptr<Mapper::ConfigurationContext> context) override {
        dependencies_.push_back(std::move(context));
    }

    const Mapper::SharedIssues& issues() const override { return issues_; }

    std::weak_ptr<const Mapper::ConfigurationContext> owner() const override {
        return owner_.weak_from_this();
    }

  private:
    template <class Property, class Convert>
    std::shared_ptr<const NodeProperty<std::string>> textProperty(std::string_view path,
                                                                  Convert&& convert) {
        Target target = locate(path);
        ProcessingIssue::Placement placement(std::move(target.fullPath),
                                             ProcessingIssue::PlacementType::VALUE);
        if (!target.node || !target.node->getValue())
            return std::make_shared<const Mapper::NotPresentNodeProperty<std::string>>(
                std::move(placement), owner());
        return std::make_shared<const Property>(convert(*target.node->getValue()),
                                                std::move(placement), owner());
    }

    const Mapper::ConfigurationContext& owner_;
    TreeNode::Ptr node_;
    Mapper::SharedIssues issues_;
    std::vector<std::shared_ptr<Mapper::ConfigurationContext>>& dependencies_;
};

}  // namespace

std::string_view Mapper::stageName(ConfigurationStage stage) noexcept {
    switch (stage) {
        case Stage::PLACEHOLDER:
            return "PLACEHOLDER";
        case Stage::PREPARING:
            return "PREPARING";
        case Stage::PREPARED:
            return "PREPARED";
        case Stage::CREATING:
            return "CREATING";
        case Stage::CREATED:
            return "CREATED";
        case Stage::DISPOSED:
            return "DISPOSED";
    }
    return "";
}

std::string Mapper::joinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string joined;
    joined.reserve(a.size() + 1 + b.size());
    joined.append(a).append(".").append(b);
    return joined;
}

void Mapper::ConfigurationContext::ensureStage(ConfigurationStage required) const {
    if (stage_ != required) wrongStage(stage_, required);
}

std::vector<std::shared_ptr<Mapper::ConfigurationContext>> Mapper::ConfigurationContext::prepare() {
    ensureStage(Stage::PLACEHOLDER);
    stage_ = Stage::PREPARING;
    std::vector<std::shared_ptr<ConfigurationContext>> created = doPrepare();
    stage_ = Stage::PREPARED;
    return created;
}

void Mapper::ConfigurationContext::create() {
    ensureStage(Stage::PREPARED);
    stage_ = Stage::CREATING;
    createValue();
    stage_ = Stage::CREATED;
}

void Mapper::ConfigurationContext::dispose() {
    stage_ = Stage::DISPOSED;
    doDispose();
}

void Mapper::ensureCreating(const std::weak_ptr<const ConfigurationContext>& owner) {
    const std::shared_ptr<const ConfigurationContext> context = owner.lock();
    // A property kept beyond its run has outlived its owner, which counts as disposed.
    if (!context) wrongStage(Stage::DISPOSED, Stage::CREATING);
    context->ensureStage(Stage::CREATING);
}

void Mapper::NodeCreationContext::report(ProcessingIssue::Description description) {
    issues_->emplace_back(
        std::move(description),
        ProcessingIssue::Placement(path_, ProcessingIssue::PlacementType::SUBTREE));
}

void Mapper::NodeCreationContext::report(ProcessingIssue::Description description,
                                         ProcessingIssue::Placement placement) {
    issues_->emplace_back(std::move(description), std::move(placement));
}

void Mapper::withPreparationContext(
    const ConfigurationContext& owner, const TreeNode::Ptr& node, const SharedIssues& issues,
    std::vector<std::shared_ptr<ConfigurationContext>>& dependencies,
    const std::function<void(PreparationContext&)>& body) {
    NodePreparationContext context(owner, node, issues, dependencies);
    body(context);
}

}  // namespace connector::client::configuration::tree
