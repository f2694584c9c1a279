#include "connector/client/configuration/tree/PropertiesParser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace connector::client::configuration::tree {
namespace {

// Child ids of one path in the order they were first registered.
struct ChildIds {
    std::vector<std::string> order;
    std::unordered_set<std::string> known;
};

bool isDescendant(const std::string& path, const std::string& ancestor) {
    if (ancestor.empty()) return true;
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '.';
}

}  // namespace

std::vector<std::string_view> PropertiesParser::segments(std::string_view key) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = key.find('.', start);
        result.push_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    while (!result.empty() && result.back().empty()) result.pop_back();
    return result;
}

TreeNode::Ptr PropertiesParser::parse(const platform::properties::Properties& properties) {
    // Registration: every key adds its segments below their parent paths.
    std::unordered_map<std::string, ChildIds> children;
    children[""];
    for (const auto& [key, value] : properties.entries()) {
        const std::vector<std::string_view> parts = segments(key);
        // An empty segment before the last would make a node its own child or give a path
        // that another key's nodes can collide with.
        if (std::any_of(parts.begin(), parts.end(), [](std::string_view s) { return s.empty(); }))
            continue;
        std::string parent;
        for (std::string_view part : parts) {
            ChildIds& ids = children[parent];
            if (ids.known.emplace(part).second) ids.order.emplace_back(part);
            std::string path =
                parent.empty() ? std::string(part) : parent + "." + std::string(part);
            parent = std::move(path);
        }
    }

    // Walk: depth first from the root, pushing children in registration order.
    std::vector<std::string> visits;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        if (const auto it = children.find(path); it != children.end())
            for (const std::string& id : it->second.order)
                pending.push_back(path.empty() ? id : path + "." + id);
        visits.push_back(std::move(path));
    }

    // Build: in reverse visiting order every node collects its finished children.
    std::vector<TreeNode::Ptr> finished;
    for (auto it = visits.rbegin(); it != visits.rend(); ++it) {
        const std::string& path = *it;
        std::vector<TreeNode::Ptr> nodeChildren;
        while (!finished.empty() && isDescendant(finished.back()->getPath(), path)) {
            nodeChildren.push_back(std::move(finished.back()));
            finished.pop_back();
        }
        const std::size_t dot = path.rfind('.');
        std::string id = dot == std::string::npos ? path : path.substr(dot + 1);
        std::optional<std::string> value;
        if (!path.empty()) value = properties.get(path);
        finished.push_back(std::make_shared<const TreeNode>(std::move(id), path, std::move(value),
                                                            std::move(nodeChildren)));
    }
    return finished.back();
}

}  // namespace connector::client::configuration::tree
