// Maps a tree into a typed value in two passes. First every mapping declares the properties it
// needs, which creates the contexts of nested nodes and parsed values (breadth first); then the
// contexts are created from the last to the first, so that a parent reads finished child
// values. What goes wrong is collected as processing issues instead of ending the run; only
// failures other than ProcessingException (a failed decryption, a wrong-stage call) escape.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/client/configuration/tree/CreationContext.h"
#include "connector/client/configuration/tree/NodeProperty.h"
#include "connector/client/configuration/tree/Parser.h"
#include "connector/client/configuration/tree/ProcessResult.h"
#include "connector/client/configuration/tree/ProcessingException.h"
#include "connector/client/configuration/tree/ProcessingIssue.h"
#include "connector/client/configuration/tree/TreeMapping.h"
#include "connector/client/configuration/tree/TreeNode.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::configuration::tree {

class Mapper {
  public:
    enum class ConfigurationStage { PLACEHOLDER, PREPARING, PREPARED, CREATING, CREATED, DISPOSED };
    static std::string_view stageName(ConfigurationStage stage) noexcept;

    using IssueList = std::vector<ProcessingIssue>;
    // The one issue list of a run, shared by all of its contexts.
    using SharedIssues = std::shared_ptr<IssueList>;

    // join(a, b): b when a is empty, a when b is empty, else a + "." + b.
    static std::string joinPath(std::string_view a, std::string_view b);

    // Maps rootNode with rootModel.
    template <class T>
    static ProcessResult<T> process(const std::shared_ptr<const TreeMapping<T>>& rootModel,
                                    const TreeNode::Ptr& rootNode);

    // The staged life of one mapped node or parsed value.
    class ConfigurationContext : public std::enable_shared_from_this<ConfigurationContext> {
      public:
        virtual ~ConfigurationContext() = default;
        // Returns the contexts created while preparing, in creation order.
        std::vector<std::shared_ptr<ConfigurationContext>> prepare();
        void create();
        void dispose();
        ConfigurationStage getStage() const noexcept { return stage_; }
        // Throws the wrong-stage RuntimeException unless the context is in that stage.
        void ensureStage(ConfigurationStage required) const;

      protected:
        ConfigurationContext() = default;
        virtual std::vector<std::shared_ptr<ConfigurationContext>> doPrepare() = 0;
        virtual void doDispose() {}

      private:
        // Runs the typed doCreate and keeps its value.
        virtual void createValue() = 0;

        ConfigurationStage stage_ = ConfigurationStage::PLACEHOLDER;
    };

    template <class T>
    class ValueContext : public ConfigurationContext {
      public:
        const std::optional<T>& getValue() const {
            ensureStage(ConfigurationStage::CREATED);
            return value_;
        }

      protected:
        virtual std::optional<T> doCreate() = 0;

      private:
        void createValue() final { value_ = doCreate(); }
        std::optional<T> value_;
    };

    // Maps one tree node with one mapping.
    template <class T>
    class NodeConfigurationContext final : public ValueContext<T> {
      public:
        NodeConfigurationContext(std::shared_ptr<const TreeMapping<T>> model,
                                 TreeNode::Ptr treeNode, SharedIssues issues)
            : model_(std::move(model)),
              treeNode_(std::move(treeNode)),
              issues_(std::move(issues)) {}

      protected:
        std::vector<std::shared_ptr<ConfigurationContext>> doPrepare() override;
        std::optional<T> doCreate() override;

      private:
        std::shared_ptr<const TreeMapping<T>> model_;
        TreeNode::Ptr treeNode_;
        std::unique_ptr<PreparedNode<T>> preparedNode_;
        SharedIssues issues_;
        std::vector<std::shared_ptr<ConfigurationContext>> dependencies_;
    };

    // Parses the value of one tree node, which must have a value.
    template <class T>
    class FieldConfigurationContext final : public ValueContext<T> {
      public:
        FieldConfigurationContext(std::shared_ptr<const Parser<T>> parser, TreeNode::Ptr node,
                                  SharedIssues issues)
            : parser_(std::move(parser)), node_(std::move(node)), issues_(std::move(issues)) {}

      protected:
        std::vector<std::shared_ptr<ConfigurationContext>> doPrepare() override { return {}; }
        std::optional<T> doCreate() override {
            try {
                return parser_->parse(*node_->getValue());
            } catch (const ProcessingException& e) {
                issues_->emplace_back(
                    e, ProcessingIssue::Placement(node_->getPath(),
                                                  ProcessingIssue::PlacementType::VALUE));
                return std::nullopt;
            }
        }

      private:
        std::shared_ptr<const Parser<T>> parser_;
        TreeNode::Ptr node_;
        SharedIssues issues_;
    };

    // The CreationContext of one node context.
    class NodeCreationContext final : public CreationContext {
      public:
        NodeCreationContext(std::string path, SharedIssues issues)
            : path_(std::move(path)), issues_(std::move(issues)) {}
        void report(ProcessingIssue::Description description) override;
        void report(ProcessingIssue::Description description,
                    ProcessingIssue::Placement placement) override;

      private:
        std::string path_;
        SharedIssues issues_;
    };

    // The base of every property: its placement and the node context that prepared it, whose
    // stage decides whether the property may be read.
    template <class T>
    class OwnedProperty : public NodeProperty<T> {
      public:
        OwnedProperty(ProcessingIssue::Placement placement,
                      std::weak_ptr<const ConfigurationContext> owner)
            : placement_(std::move(placement)), owner_(std::move(owner)) {}
        const ProcessingIssue::Placement& getPlacement() const override { return placement_; }

      protected:
        void ensureReadable() const { ensureCreating(owner_); }

      private:
        ProcessingIssue::Placement placement_;
        std::weak_ptr<const ConfigurationContext> owner_;
    };

    template <class T>
    class NotPresentNodeProperty final : public OwnedProperty<T> {
      public:
        using OwnedProperty<T>::OwnedProperty;
        std::optional<T> getValue() const override {
            this->ensureReadable();
            return std::nullopt;
        }
        bool isPresent() const override { return false; }
        bool hasFailed() const override {
            this->ensureReadable();
            return false;
        }
    };

    // A text known when it was prepared: a plain or a decrypted one.
    class TextNodeProperty : public OwnedProperty<std::string> {
      public:
        std::optional<std::string> getValue() const override {
            ensureReadable();
            return value_;
        }
        bool isPresent() const override { return true; }
        bool hasFailed() const override {
            ensureReadable();
            return false;
        }

        TextNodeProperty(std::string value, ProcessingIssue::Placement placement,
                         std::weak_ptr<const ConfigurationContext> owner)
            : OwnedProperty(std::move(placement), std::move(owner)), value_(std::move(value)) {}

      private:
        std::string value_;
    };

    class StringNodeProperty final : public TextNodeProperty {
      public:
        using TextNodeProperty::TextNodeProperty;
    };

    class EncryptedNodeProperty final : public TextNodeProperty {
      public:
        // The plain text, decrypted while preparing.
        using TextNodeProperty::TextNodeProperty;
    };

    // The value of a child context: a nested node or a parsed value.
    template <class T>
    class ContextNodeProperty final : public OwnedProperty<T> {
      public:
        ContextNodeProperty(std::shared_ptr<const ValueContext<T>> context,
                            ProcessingIssue::Placement placement,
                            std::weak_ptr<const ConfigurationContext> owner)
            : OwnedProperty<T>(std::move(placement), std::move(owner)),
              context_(std::move(context)) {}
        std::optional<T> getValue() const override {
            this->ensureReadable();
            return context_->getValue();
        }
        bool isPresent() const override { return true; }
        bool hasFailed() const override {
            this->ensureReadable();
            return !context_->getValue().has_value();
        }

      private:
        std::shared_ptr<const ValueContext<T>> context_;
    };

    // One nested node per child of a node, keyed by the child's id.
    template <class T>
    class MapNodeProperty final : public OwnedProperty<NodeMap<T>> {
      public:
        using Entries = NodeMap<std::shared_ptr<const ContextNodeProperty<T>>>;
        MapNodeProperty(Entries entries, std::string path, ProcessingIssue::Placement placement,
                        std::weak_ptr<const ConfigurationContext> owner)
            : OwnedProperty<NodeMap<T>>(std::move(placement), std::move(owner)),
              entries_(std::move(entries)),
              path_(std::move(path)) {}

        // Read it only when hasFailed() is false: an entry without a value throws.
        std::optional<NodeMap<T>> getValue() const override {
            this->ensureReadable();
            NodeMap<T> values;
            values.reserve(entries_.size());
            for (const auto& [id, entry] : entries_) {
                std::optional<T> value = entry->getValue();
                if (!value)
                    throw platform::lang::IllegalStateException("Map entry '" + id +
                                                                "' has no value");
                values.emplace_back(id, std::move(*value));
            }
            return values;
        }
        bool isPresent() const override { return true; }
        bool hasFailed() const override {
            this->ensureReadable();
            for (const auto& entry : entries_)
                if (entry.second->hasFailed()) return true;
            return false;
        }
        const Entries& getEntries() const noexcept { return entries_; }
        // The relative path the property was prepared with.
        const std::string& getRelativePath() const noexcept { return path_; }

      private:
        Entries entries_;
        std::string path_;
    };

    // Runs body with the PreparationContext bound to a node context, collecting the contexts
    // that body's declarations create.
    static void withPreparationContext(
        const ConfigurationContext& owner, const TreeNode::Ptr& node, const SharedIssues& issues,
        std::vector<std::shared_ptr<ConfigurationContext>>& dependencies,
        const std::function<void(PreparationContext&)>& body);

  private:
    static void ensureCreating(const std::weak_ptr<const ConfigurationContext>& owner);
};

template <class T>
std::vector<std::shared_ptr<Mapper::ConfigurationContext>>
Mapper::NodeConfigurationContext<T>::doPrepare() {
    std::vector<std::shared_ptr<ConfigurationContext>> dependencies;
    withPreparationContext(
        *this, treeNode_, issues_, dependencies,
        [this](PreparationContext& context) { preparedNode_ = model_->newPreparedNode(context); });
    if (!preparedNode_)
        throw platform::lang::IllegalStateException("A mapping gave no prepared node for '" +
                                                    treeNode_->getPath() + "'");
    dependencies_ = dependencies;
    return dependencies;
}

template <class T>
std::optional<T> Mapper::NodeConfigurationContext<T>::doCreate() {
    // The dependencies are read only by this node's create; afterwards they are done, also
    // when a failure passes through.
    struct DisposeAfterwards {
        const std::vector<std::shared_ptr<ConfigurationContext>>& contexts;
        ~DisposeAfterwards() {
            for (const auto& context : contexts) context->dispose();
        }
    } disposeAfterwards{dependencies_};
    NodeCreationContext context(treeNode_->getPath(), issues_);
    try {
        return preparedNode_->create(context);
    } catch (const ProcessingException& e) {
        issues_->emplace_back(e,
                              ProcessingIssue::Placement(treeNode_->getPath(),
                                                         ProcessingIssue::PlacementType::SUBTREE));
        return std::nullopt;
    }
}

template <class T>
ProcessResult<T> Mapper::process(const std::shared_ptr<const TreeMapping<T>>& rootModel,
                                 const TreeNode::Ptr& rootNode) {
    auto issues = std::make_shared<IssueList>();
    auto root = std::make_shared<NodeConfigurationContext<T>>(rootModel, rootNode, issues);
    std::vector<std::shared_ptr<ConfigurationContext>> contexts{root};
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        std::vector<std::shared_ptr<ConfigurationContext>> created = contexts[i]->prepare();
        contexts.insert(contexts.end(), created.begin(), created.end());
    }
    for (std::size_t i = contexts.size(); i-- > 0;) contexts[i]->create();
    std::optional<T> result = root->getValue();
    root->dispose();
    return ProcessResult<T>::of(std::move(result), std::move(*issues));
}

}  // namespace connector::client::configuration::tree
