// A declarative mapping of one tree node into a value of type T. Mappings are stateless and may
// be shared by any number of nodes, runs and threads.
#pragma once

#include <memory>

#include "connector/client/configuration/tree/PreparedNode.h"

namespace connector::client::configuration::tree {

class PreparationContext;

template <class T>
class TreeMapping {
  public:
    using Value = T;
    virtual ~TreeMapping() = default;
    // Declares the properties the mapping needs (the context is valid only during this call)
    // and returns what builds the value in the second pass.
    virtual std::unique_ptr<PreparedNode<T>> newPreparedNode(PreparationContext& context) const = 0;
};

}  // namespace connector::client::configuration::tree
