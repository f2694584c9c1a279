// One problem found while mapping a tree: what went wrong and where in the tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "connector/client/configuration/tree/ProcessingException.h"

namespace connector::client::configuration::tree {

class ProcessingIssue {
  public:
    enum class PlacementType {
        SUBTREE,  // a node with everything below it
        VALUE,    // one value
    };
    static std::string_view placementTypeName(PlacementType type) noexcept;

    class Placement {
      public:
        Placement(std::string path, PlacementType type) : path_(std::move(path)), type_(type) {}
        // A dotted tree path.
        const std::string& getPath() const noexcept { return path_; }
        PlacementType getType() const noexcept { return type_; }
        // "Placement{path='a.b', type=VALUE}"
        std::string toString() const;
        friend bool operator==(const Placement&, const Placement&) = default;

      private:
        std::string path_;
        PlacementType type_;
    };

    // The mappings describe an issue by a text or by the exception that rejected the input.
    using Description = std::variant<std::string, ProcessingException>;

    explicit ProcessingIssue(Description description,
                             std::optional<Placement> placement = std::nullopt)
        : description_(std::move(description)), placement_(std::move(placement)) {}

    const Description& getDescription() const noexcept { return description_; }
    const std::optional<Placement>& getPlacement() const noexcept { return placement_; }

  private:
    Description description_;
    std::optional<Placement> placement_;
};

}  // namespace connector::client::configuration::tree
