// The checks a mapping applies to its properties while it creates its value.
#pragma once

#include "connector/client/configuration/tree/CreationContext.h"
#include "connector/client/configuration/tree/NodeProperty.h"

namespace connector::client::configuration::tree {

class Constraints {
  public:
    static constexpr const char* REQUIRED = "Property is required.";

    // A missing property is reported as "Property is required." at its placement; otherwise
    // true unless the property has failed (which its own issue already reports).
    template <class T>
    static bool require(CreationContext& context, const NodeProperty<T>& property) {
        if (!property.isPresent()) {
            context.report(std::string(REQUIRED), property.getPlacement());
            return false;
        }
        return !property.hasFailed();
    }

    // False only when the property is present and has failed; never reports.
    template <class T>
    static bool optional(CreationContext&, const NodeProperty<T>& property) {
        return !property.isPresent() || !property.hasFailed();
    }
};

}  // namespace connector::client::configuration::tree
