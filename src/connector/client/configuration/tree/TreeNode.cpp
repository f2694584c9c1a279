#include "connector/client/configuration/tree/TreeNode.h"

namespace connector::client::configuration::tree {

TreeNode::Ptr TreeNode::getChild(std::string_view subId) const {
    for (const Ptr& child : children_)
        if (child->getId() == subId) return child;
    return nullptr;
}

}  // namespace connector::client::configuration::tree
