#include "connector/client/configuration/tree/ProcessingIssue.h"

namespace connector::client::configuration::tree {

std::string_view ProcessingIssue::placementTypeName(PlacementType type) noexcept {
    switch (type) {
        case PlacementType::SUBTREE:
            return "SUBTREE";
        case PlacementType::VALUE:
            return "VALUE";
    }
    return "";
}

std::string ProcessingIssue::Placement::toString() const {
    return "Placement{path='" + path_ + "', type=" + std::string(placementTypeName(type_)) + "}";
}

}  // namespace connector::client::configuration::tree
