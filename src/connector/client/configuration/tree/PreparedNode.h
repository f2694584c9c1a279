// The second pass of a mapping: reads the properties it declared and builds its value.
#pragma once

#include <optional>

#include "connector/client/configuration/tree/CreationContext.h"

namespace connector::client::configuration::tree {

template <class T>
class PreparedNode {
  public:
    virtual ~PreparedNode() = default;
    // Absent when a check failed; may throw ProcessingException, which becomes an issue
    // placed at the node.
    virtual std::optional<T> create(CreationContext& context) = 0;
};

}  // namespace connector::client::configuration::tree
