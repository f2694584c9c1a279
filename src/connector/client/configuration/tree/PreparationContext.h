// What a mapping may do while it prepares: declare the properties it will read. Paths are
// relative to the node being mapped ("" is the node itself) and use the dotted key syntax.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "connector/client/configuration/tree/Mapper.h"
#include "connector/client/configuration/tree/NodeProperty.h"
#include "connector/client/configuration/tree/Parser.h"
#include "connector/client/configuration/tree/TreeMapping.h"
#include "connector/client/configuration/tree/TreeNode.h"

namespace connector::client::configuration::tree {

class PreparationContext {
  public:
    virtual ~PreparationContext() = default;

    // The text of the key, if the key is there.
    virtual std::shared_ptr<const NodeProperty<std::string>> prepareStringProperty(
        std::string_view path) = 0;
    // The key's text decrypted at once with a new PasswordEncrypter; a failure to decrypt
    // throws EncryptionException, which ends the whole run.
    virtual std::shared_ptr<const NodeProperty<std::string>> prepareEncryptedProperty(
        std::string_view path) = 0;

    // The key's text parsed in the second pass; a ProcessingException of the parser becomes an
    // issue placed at the value, and the property has failed.
    template <class T>
    std::shared_ptr<const NodeProperty<T>> prepareValueProperty(
        std::string_view path, std::shared_ptr<const Parser<T>> parser);
    // The node mapped with its own mapping.
    template <class T>
    std::shared_ptr<const NodeProperty<T>> prepareNodeProperty(
        std::string_view path, std::shared_ptr<const TreeMapping<T>> mapping);
    // Every child of the node mapped with the mapping, keyed by the child's id; a missing node
    // gives an empty map.
    template <class T>
    std::shared_ptr<const NodeProperty<NodeMap<T>>> prepareMapProperty(
        std::string_view path, std::shared_ptr<const TreeMapping<T>> mapping);

  protected:
    struct Target {
        TreeNode::Ptr node;  // nullptr when there is no such node
        std::string fullPath;
    };
    // Finds the node of a relative path; throws the wrong-stage error unless the owner is
    // preparing.
    virtual Target locate(std::string_view path) const = 0;
    virtual void addDependency(std::shared_ptr<Mapper::ConfigurationContext> context) = 0;
    virtual const Mapper::SharedIssues& issues() const = 0;
    virtual std::weak_ptr<const Mapper::ConfigurationContext> owner() const = 0;
};

template <class T>
std::shared_ptr<const NodeProperty<T>> PreparationContext::prepareValueProperty(
    std::string_view path, std::shared_ptr<const Parser<T>> parser) {
    Target target = locate(path);
    ProcessingIssue::Placement placement(std::move(target.fullPath),
                                         ProcessingIssue::PlacementType::VALUE);
    if (!target.node || !target.node->getValue())
        return std::make_shared<const Mapper::NotPresentNodeProperty<T>>(std::move(placement),
                                                                         owner());
    auto field = std::make_shared<Mapper::FieldConfigurationContext<T>>(std::move(parser),
                                                                        target.node, issues());
    addDependency(field);
    return std::make_shared<const Mapper::ContextNodeProperty<T>>(std::move(field),
                                                                  std::move(placement), owner());
}

template <class T>
std::shared_ptr<const NodeProperty<T>> PreparationContext::prepareNodeProperty(
    std::string_view path, std::shared_ptr<const TreeMapping<T>> mapping) {
    Target target = locate(path);
    ProcessingIssue::Placement placement(std::move(target.fullPath),
                                         ProcessingIssue::PlacementType::SUBTREE);
    if (!target.node)
        return std::make_shared<const Mapper::NotPresentNodeProperty<T>>(std::move(placement),
                                                                         owner());
    auto context = std::make_shared<Mapper::NodeConfigurationContext<T>>(std::move(mapping),
                                                                         target.node, issues());
    addDependency(context);
    return std::make_shared<const Mapper::ContextNodeProperty<T>>(std::move(context),
                                                                  std::move(placement), owner());
}

template <class T>
std::shared_ptr<const NodeProperty<NodeMap<T>>> PreparationContext::prepareMapProperty(
    std::string_view path, std::shared_ptr<const TreeMapping<T>> mapping) {
    Target target = locate(path);
    typename Mapper::MapNodeProperty<T>::Entries entries;
    if (target.node) {
        entries.reserve(target.node->getChildren().size());
        for (const TreeNode::Ptr& child : target.node->getChildren()) {
            auto context =
                std::make_shared<Mapper::NodeConfigurationContext<T>>(mapping, child, issues());
            addDependency(context);
            entries.emplace_back(
                child->getId(),
                std::make_shared<const Mapper::ContextNodeProperty<T>>(
                    std::move(context),
                    ProcessingIssue::Placement(Mapper::joinPath(target.fullPath, child->getId()),
                                               ProcessingIssue::PlacementType::SUBTREE),
                    owner()));
        }
    }
    return std::make_shared<const Mapper::MapNodeProperty<T>>(
        std::move(entries), std::string(path),
        ProcessingIssue::Placement(std::move(target.fullPath),
                                   ProcessingIssue::PlacementType::SUBTREE),
        owner());
}

}  // namespace connector::client::configuration::tree
