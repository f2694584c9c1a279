// Builds the tree of dotted keys that the mappings read. Siblings come in the reverse order of
// their first appearance among the keys; no consumer may depend on that order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connector/client/configuration/tree/TreeNode.h"
#include "platform/properties/Properties.h"

namespace connector::client::configuration::tree {

class PropertiesParser {
  public:
    // The root of the tree of these keys. Keys whose first or an inner segment is empty (".x",
    // "a..b", and the empty key) are skipped: no node has such a path. Dots at the end of a key
    // are dropped for building nodes, so "a.b." makes the nodes of "a.b", but its value belongs
    // to no node.
    static TreeNode::Ptr parse(const platform::properties::Properties& properties);

    // A dotted key or path cut at every ".", without the empty segments at its end.
    static std::vector<std::string_view> segments(std::string_view key);
};

}  // namespace connector::client::configuration::tree
