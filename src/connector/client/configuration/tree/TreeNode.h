// One node of the tree built from dotted keys: "agent.server.url" gives the nodes "agent",
// "agent.server" and "agent.server.url", the last one holding the key's value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace connector::client::configuration::tree {

class TreeNode {
  public:
    using Ptr = std::shared_ptr<const TreeNode>;

    TreeNode(std::string id, std::string path, std::optional<std::string> value,
             std::vector<Ptr> children)
        : id_(std::move(id)),
          path_(std::move(path)),
          value_(std::move(value)),
          children_(std::move(children)) {}

    // The last key segment; empty for the root.
    const std::string& getId() const noexcept { return id_; }
    // The dotted path from the root; empty for the root.
    const std::string& getPath() const noexcept { return path_; }
    // The value of the key equal to the path, if there is such a key.
    const std::optional<std::string>& getValue() const noexcept { return value_; }
    // The direct children in tree order; their ids differ.
    const std::vector<Ptr>& getChildren() const noexcept { return children_; }
    // The direct child with that id, or nullptr.
    Ptr getChild(std::string_view subId) const;

  private:
    std::string id_;
    std::string path_;
    std::optional<std::string> value_;
    std::vector<Ptr> children_;
};

}  // namespace connector::client::configuration::tree
