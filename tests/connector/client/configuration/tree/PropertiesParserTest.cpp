#include "connector/client/configuration/tree/PropertiesParser.h"

#include <gtest/gtest.h>

namespace connector::client::configuration::tree {
namespace {

using platform::properties::Properties;

TreeNode::Ptr parse(std::vector<Properties::Entry> entries) {
    return PropertiesParser::parse(Properties(std::move(entries)));
}

std::vector<std::string> childIds(const TreeNode& node) {
    std::vector<std::string> ids;
    for (const auto& child : node.getChildren()) ids.push_back(child->getId());
    return ids;
}

// "path=value" for every node below the root, depth first in tree order; "path" alone when
// the node has no value.
void describe(const TreeNode& node, std::vector<std::string>& out) {
    for (const auto& child : node.getChildren()) {
        out.push_back(child->getPath() + (child->getValue() ? "=" + *child->getValue() : ""));
        describe(*child, out);
    }
}
std::vector<std::string> describe(const TreeNode::Ptr& root) {
    std::vector<std::string> out;
    describe(*root, out);
    return out;
}

TEST(PropertiesParserTest, EmptyMapGivesABareRoot) {
    const auto root = parse({});
    EXPECT_EQ(root->getId(), "");
    EXPECT_EQ(root->getPath(), "");
    EXPECT_FALSE(root->getValue());
    EXPECT_TRUE(root->getChildren().empty());
}

TEST(PropertiesParserTest, BuildsNodesWithIdsPathsAndValues) {
    const auto root = parse({{"agent.server.url", "ws://s"}, {"agent.logger.stacksize", "5"}});
    const auto server = root->getChild("agent")->getChild("server");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->getId(), "server");
    EXPECT_EQ(server->getPath(), "agent.server");
    EXPECT_FALSE(server->getValue());
    EXPECT_EQ(server->getChild("url")->getValue(), "ws://s");
    EXPECT_EQ(server->getChild("url")->getPath(), "agent.server.url");
    EXPECT_FALSE(server->getChild("missing"));
}

TEST(PropertiesParserTest, SiblingsComeInReverseOfFirstRegistration) {
    const auto root = parse({{"x.a", "1"}, {"y", "2"}, {"x.b", "3"}, {"z", "4"}, {"x.c", "5"}});
    EXPECT_EQ(childIds(*root), (std::vector<std::string>{"z", "y", "x"}));
    EXPECT_EQ(childIds(*root->getChild("x")), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(PropertiesParserTest, PrefixSiblingsStayApart) {
    for (const auto& entries : {std::vector<Properties::Entry>{{"a.b", "1"}, {"a.bc", "2"}},
                                std::vector<Properties::Entry>{{"a.bc", "2"}, {"a.b", "1"}}}) {
        const auto a = parse(entries)->getChild("a");
        ASSERT_EQ(a->getChildren().size(), 2u);
        EXPECT_EQ(a->getChild("b")->getValue(), "1");
        EXPECT_EQ(a->getChild("bc")->getValue(), "2");
    }
}

TEST(PropertiesParserTest, ANodeMayHaveAValueAndChildren) {
    EXPECT_EQ(describe(parse({{"a", "1"}, {"a.b", "2"}})),
              (std::vector<std::string>{"a=1", "a.b=2"}));
}

TEST(PropertiesParserTest, TrailingDotsBuildNodesButCarryNoValue) {
    EXPECT_EQ(describe(parse({{"a.b.", "v"}})), (std::vector<std::string>{"a", "a.b"}));
    EXPECT_TRUE(describe(parse({{".", "v"}, {"..", "w"}})).empty());
}

TEST(PropertiesParserTest, SkipsKeysWithEmptyLeadingOrInnerSegments) {
    EXPECT_EQ(describe(parse({{"", "e"}, {".x", "1"}, {"a..b", "2"}, {"..c", "3"}, {"a.c", "4"}})),
              (std::vector<std::string>{"a", "a.c=4"}));
    EXPECT_FALSE(parse({{"", "e"}})->getValue());
}

TEST(PropertiesParserTest, CutsSegmentsWithoutTrailingEmptyOnes) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(PropertiesParser::segments("a.b.c"), (V{"a", "b", "c"}));
    EXPECT_EQ(PropertiesParser::segments("a.b.."), (V{"a", "b"}));
    EXPECT_EQ(PropertiesParser::segments("a..b"), (V{"a", "", "b"}));
    EXPECT_EQ(PropertiesParser::segments(".a"), (V{"", "a"}));
    EXPECT_EQ(PropertiesParser::segments(""), V{});
    EXPECT_EQ(PropertiesParser::segments(".."), V{});
}

}  // namespace
}  // namespace connector::client::configuration::tree
