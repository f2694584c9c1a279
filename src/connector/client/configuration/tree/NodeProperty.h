// The answer to a property that a mapping declared while preparing, read while creating.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connector/client/configuration/tree/ProcessingIssue.h"

namespace connector::client::configuration::tree {

// The value of a map property: entry id to entry value, in the order of the node's children.
template <class T>
using NodeMap = std::vector<std::pair<std::string, T>>;

template <class T>
class NodeProperty {
  public:
    using Value = T;
    virtual ~NodeProperty() = default;

    // Only while the owning mapping creates its value.
    virtual std::optional<T> getValue() const = 0;
    virtual bool isPresent() const = 0;
    // Only while the owning mapping creates its value: the value was there but was refused.
    virtual bool hasFailed() const = 0;
    virtual const ProcessingIssue::Placement& getPlacement() const = 0;
};

}  // namespace connector::client::configuration::tree
