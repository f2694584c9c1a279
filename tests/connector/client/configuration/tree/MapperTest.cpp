#include "connector/client/configuration/tree/Mapper.h"

#include <gtest/gtest.h>

#include <functional>

#include "connector/client/configuration/EncryptionException.h"
#include "connector/client/configuration/PasswordEncrypter.h"
#include "connector/client/configuration/tree/Constraints.h"
#include "connector/client/configuration/tree/Parsers.h"
#include "connector/client/configuration/tree/PreparationContext.h"
#include "connector/client/configuration/tree/PropertiesParser.h"

namespace connector::client::configuration::tree {
namespace {

using platform::properties::Properties;
using Type = ProcessingIssue::PlacementType;

// A mapping made of two functions: the prepare pass returns the create pass.
template <class T>
class LambdaMapping final : public TreeMapping<T> {
  public:
    using Create = std::function<std::optional<T>(CreationContext&)>;
    using Prepare = std::function<Create(PreparationContext&)>;
    explicit LambdaMapping(Prepare prepare) : prepare_(std::move(prepare)) {}

    std::unique_ptr<PreparedNode<T>> newPreparedNode(PreparationContext& context) const override {
        struct Node final : PreparedNode<T> {
            explicit Node(Create c) : create_(std::move(c)) {}
            std::optional<T> create(CreationContext& context) override { return create_(context); }
            Create create_;
        };
        return std::make_unique<Node>(prepare_(context));
    }

  private:
    Prepare prepare_;
};

template <class T>
std::shared_ptr<const TreeMapping<T>> mapping(typename LambdaMapping<T>::Prepare prepare) {
    return std::make_shared<const LambdaMapping<T>>(std::move(prepare));
}

template <class T>
ProcessResult<T> run(const std::shared_ptr<const TreeMapping<T>>& model,
                     std::vector<Properties::Entry> entries) {
    return Mapper::process(model, PropertiesParser::parse(Properties(std::move(entries))));
}

// "text @ Placement{...}" or "exception: message @ Placement{...}" for every issue.
std::vector<std::string> issues(const std::vector<ProcessingIssue>& list) {
    std::vector<std::string> out;
    for (const auto& issue : list) {
        std::string line;
        if (const auto* text = std::get_if<std::string>(&issue.getDescription()))
            line = *text;
        else
            line = "exception";
        out.push_back(line + " @ " +
                      (issue.getPlacement() ? issue.getPlacement()->toString() : "nowhere"));
    }
    return out;
}

// Maps the key "n" (below an optional prefix) with the integer parser, required.
std::shared_ptr<const TreeMapping<int>> requiredInteger(std::string key) {
    return mapping<int>([key](PreparationContext& context) {
        auto n = context.prepareValueProperty(key, Parsers::integer());
        return [n](CreationContext& c) -> std::optional<int> {
            if (!Constraints::require(c, *n)) return std::nullopt;
            return n->getValue();
        };
    });
}

TEST(MapperTest, IntegerParserAcceptsOnlyPlainDecimals) {
    const std::pair<std::string, int> accepted[] = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, value] : accepted) {
        const auto result = run(requiredInteger("n"), {{"n", text}});
        EXPECT_EQ(result.getResult(), value) << text;
        EXPECT_TRUE(result.getIssues().empty()) << text;
    }
    const std::string refused[] = {" 42", "42 ", "4.2", "",    "2147483648", "-2147483649",
                                   "+",   "-",   "+-1", "1e3", "0x10",       "\u0663"};
    for (const std::string& text : refused) {
        const auto result = run(requiredInteger("a.n"), {{"a.n", text}});
        EXPECT_TRUE(result.hasFailed()) << text;
        ASSERT_EQ(issues(result.getIssues()),
                  std::vector<std::string>{"exception @ Placement{path='a.n', type=VALUE}"})
            << text;
        const auto& failure = std::get<ProcessingException>(result.getIssues()[0].getDescription());
        EXPECT_THROW(std::rethrow_exception(failure.getCause()), NumberFormatException) << text;
    }
}

TEST(MapperTest, MissingRequiredPropertyIsReportedOnceAtItsFullPath) {
    const auto result = run(mapping<std::string>([](PreparationContext& context) {
                                auto url = context.prepareStringProperty("agent.server.url");
                                return [url](CreationContext& c) -> std::optional<std::string> {
                                    if (!Constraints::require(c, *url)) return std::nullopt;
                                    return url->getValue();
                                };
                            }),
                            {{"agent.server.other", "x"}});
    EXPECT_TRUE(result.hasFailed());
    EXPECT_EQ(issues(result.getIssues()),
              std::vector<std::string>{
                  "Property is required. @ Placement{path='agent.server.url', type=VALUE}"});
}

TEST(MapperTest, EveryCheckIsEvaluated) {
    const auto model = mapping<int>([](PreparationContext& context) {
        auto a = context.prepareStringProperty("a");
        auto n1 = context.prepareValueProperty("n1", Parsers::integer());
        auto b = context.prepareNodeProperty("b", requiredInteger("n"));
        auto n2 = context.prepareValueProperty("n2", Parsers::integer());
        return [=](CreationContext& c) -> std::optional<int> {
            bool valid = Constraints::require(c, *a);
            valid = Constraints::require(c, *n1) && valid;
            valid = Constraints::require(c, *b) && valid;
            valid = Constraints::require(c, *n2) && valid;
            if (!valid) return std::nullopt;
            return 0;
        };
    });
    const auto result = run(model, {{"n1", "x"}, {"n2", "y"}});
    EXPECT_TRUE(result.hasFailed());
    // Parsed values are created (last prepared first) before the mapping that reads them.
    EXPECT_EQ(issues(result.getIssues()),
              (std::vector<std::string>{
                  "exception @ Placement{path='n2', type=VALUE}",
                  "exception @ Placement{path='n1', type=VALUE}",
                  "Property is required. @ Placement{path='a', type=VALUE}",
                  "Property is required. @ Placement{path='b', type=SUBTREE}",
              }));
}

TEST(MapperTest, StringPropertiesKeepEmptyTexts) {
    const auto model = mapping<std::string>([](PreparationContext& context) {
        auto s = context.prepareStringProperty("s");
        return [s](CreationContext& c) -> std::optional<std::string> {
            EXPECT_TRUE(s->isPresent());
            EXPECT_TRUE(Constraints::require(c, *s));
            return s->getValue();
        };
    });
    EXPECT_EQ(run(model, {{"s", ""}}).getResult(), "");
}

TEST(MapperTest, OptionalFailsOnlyForAFailedPresentProperty) {
    const auto model = mapping<std::string>([](PreparationContext& context) {
        auto missing = context.prepareValueProperty("missing", Parsers::integer());
        auto good = context.prepareValueProperty("good", Parsers::integer());
        auto bad = context.prepareValueProperty("bad", Parsers::integer());
        return [=](CreationContext& c) -> std::optional<std::string> {
            return std::string(Constraints::optional(c, *missing) ? "1" : "0") +
                   (Constraints::optional(c, *good) ? "1" : "0") +
                   (Constraints::optional(c, *bad) ? "1" : "0");
        };
    });
    const auto result = run(model, {{"good", "1"}, {"bad", "x"}});
    EXPECT_EQ(result.getResult(), "110");
    EXPECT_EQ(result.getIssues().size(), 1u);  // the parser's, none from optional
}

TEST(MapperTest, NestedMappingsAreCreatedBeforeTheirParents) {
    std::vector<std::string> created;
    const auto child = mapping<std::string>([&](PreparationContext& context) {
        auto name = context.prepareStringProperty("name");
        return [&, name](CreationContext& c) -> std::optional<std::string> {
            created.push_back("child");
            if (!Constraints::require(c, *name)) return std::nullopt;
            return name->getValue();
        };
    });
    const auto root = mapping<std::string>([&](PreparationContext& context) {
        auto inner = context.prepareNodeProperty("outer.inner", child);
        return [&, inner](CreationContext& c) -> std::optional<std::string> {
            created.push_back("root");
            if (!Constraints::require(c, *inner)) return std::nullopt;
            return "got " + *inner->getValue();
        };
    });
    EXPECT_EQ(run(root, {{"outer.inner.name", "x"}}).getResult(), "got x");
    EXPECT_EQ(created, (std::vector<std::string>{"child", "root"}));

    // A failed child fails the parent without a second issue.
    const auto failed = run(root, {{"outer.inner.other", "x"}});
    EXPECT_TRUE(failed.hasFailed());
    EXPECT_EQ(issues(failed.getIssues()),
              std::vector<std::string>{
                  "Property is required. @ Placement{path='outer.inner.name', type=VALUE}"});
}

TEST(MapperTest, ProcessingExceptionOfAMappingBecomesAnIssueAtItsNode) {
    const auto child = mapping<int>([](PreparationContext&) {
        return [](CreationContext&) -> std::optional<int> { throw ProcessingException("refused"); };
    });
    const auto root = mapping<int>([&](PreparationContext& context) {
        auto inner = context.prepareNodeProperty("a.b", child);
        return [inner](CreationContext& c) -> std::optional<int> {
            if (!Constraints::require(c, *inner)) return std::nullopt;
            return inner->getValue();
        };
    });
    const auto result = run(root, {{"a.b.c", "1"}});
    EXPECT_TRUE(result.hasFailed());
    ASSERT_EQ(issues(result.getIssues()),
              std::vector<std::string>{"exception @ Placement{path='a.b', type=SUBTREE}"});
    EXPECT_STREQ(std::get<ProcessingException>(result.getIssues()[0].getDescription()).what(),
                 "refused");
}

TEST(MapperTest, ReportsArePlacedAtTheNodeUnlessPlacedElsewhere) {
    const auto child = mapping<int>([](PreparationContext&) {
        return [](CreationContext& c) -> std::optional<int> {
            c.report(std::string("first"));
            c.report(ProcessingException("second"), ProcessingIssue::Placement("x.y", Type::VALUE));
            return 1;
        };
    });
    const auto root = mapping<int>([&](PreparationContext& context) {
        auto inner = context.prepareNodeProperty("a", child);
        return [inner](CreationContext&) { return inner->getValue(); };
    });
    const auto result = run(root, {{"a.k", "1"}});
    EXPECT_EQ(result.getResult(), 1);  // a value with issues
    EXPECT_EQ(issues(result.getIssues()),
              (std::vector<std::string>{"first @ Placement{path='a', type=SUBTREE}",
                                        "exception @ Placement{path='x.y', type=VALUE}"}));
}

TEST(MapperTest, MapPropertiesMapEveryChild) {
    const auto model = mapping<NodeMap<int>>([](PreparationContext& context) {
        auto items = context.prepareMapProperty("list.items", requiredInteger("n"));
        return [items](CreationContext& c) -> std::optional<NodeMap<int>> {
            const auto& map = dynamic_cast<const Mapper::MapNodeProperty<int>&>(*items);
            EXPECT_EQ(map.getPlacement().toString(), "Placement{path='list.items', type=SUBTREE}");
            for (const auto& [id, entry] : map.getEntries())
                EXPECT_EQ(entry->getPlacement().toString(),
                          "Placement{path='list.items." + id + "', type=SUBTREE}");
            if (!Constraints::require(c, *items)) return std::nullopt;
            return items->getValue();
        };
    });
    EXPECT_EQ(run(model, {{"list.items.a.n", "1"}, {"list.items.ab.n", "2"}}).getResult(),
              (NodeMap<int>{{"ab", 2}, {"a", 1}}));
    // A missing node gives an empty map that has not failed.
    const auto empty = run(model, {{"list.other", "1"}});
    EXPECT_EQ(empty.getResult(), NodeMap<int>{});
    EXPECT_TRUE(empty.getIssues().empty());
    // One failed entry fails the map.
    const auto failed = run(model, {{"list.items.a.n", "1"}, {"list.items.b", "2"}});
    EXPECT_TRUE(failed.hasFailed());
    EXPECT_EQ(issues(failed.getIssues()),
              std::vector<std::string>{
                  "Property is required. @ Placement{path='list.items.b.n', type=VALUE}"});
}

TEST(MapperTest, PropertiesAreReadOnlyWhileTheirOwnerCreates) {
    const auto early = mapping<std::string>([](PreparationContext& context) {
        auto s = context.prepareStringProperty("s");
        s->getValue();
        return [](CreationContext&) -> std::optional<std::string> { return ""; };
    });
    try {
        run(early, {{"s", "x"}});
        FAIL();
    } catch (const platform::lang::RuntimeException& e) {
        EXPECT_STREQ(e.what(),
                     "Action performed in invalid stage. Current stage PREPARING. Action allowed "
                     "in stage CREATING");
    }

    std::shared_ptr<const NodeProperty<int>> kept;
    const auto keeper = mapping<int>([&](PreparationContext& context) {
        auto n = context.prepareValueProperty("n", Parsers::integer());
        kept = n;
        return [n](CreationContext&) { return n->getValue(); };
    });
    const auto root = mapping<int>([&](PreparationContext& context) {
        auto inner = context.prepareNodeProperty("a", keeper);
        return [inner](CreationContext&) { return inner->getValue(); };
    });
    EXPECT_EQ(run(root, {{"a.n", "5"}}).getResult(), 5);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isPresent());
    try {
        kept->hasFailed();
        FAIL();
    } catch (const platform::lang::RuntimeException& e) {
        EXPECT_STREQ(e.what(),
                     "Action performed in invalid stage. Current stage DISPOSED. Action allowed "
                     "in stage CREATING");
    }
}

TEST(MapperTest, ContextsFollowTheirStages) {
    auto node = PropertiesParser::parse(Properties(std::vector<Properties::Entry>{{"n", "1"}}))
                    ->getChild("n");
    auto context = std::make_shared<Mapper::FieldConfigurationContext<int>>(
        Parsers::integer(), node, std::make_shared<Mapper::IssueList>());
    const auto expectStageError = [](auto&& action, const char* text) {
        try {
            action();
            ADD_FAILURE() << "no failure for " << text;
        } catch (const platform::lang::RuntimeException& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Action performed in invalid stage. ") + text);
        }
    };
    expectStageError([&] { context->create(); },
                     "Current stage PLACEHOLDER. Action allowed in stage PREPARED");
    EXPECT_TRUE(context->prepare().empty());
    EXPECT_EQ(context->getStage(), Mapper::ConfigurationStage::PREPARED);
    expectStageError([&] { context->prepare(); },
                     "Current stage PREPARED. Action allowed in stage PLACEHOLDER");
    expectStageError([&] { context->getValue(); },
                     "Current stage PREPARED. Action allowed in stage CREATED");
    context->create();
    EXPECT_EQ(context->getValue(), 1);
    context->dispose();
    expectStageError([&] { context->getValue(); },
                     "Current stage DISPOSED. Action allowed in stage CREATED");
}

TEST(MapperTest, ValueOfTurnsOnlyInvalidArgumentsIntoProcessingExceptions) {
    const auto parser = Parsers::valueOf([](std::string_view text) -> int {
        if (text == "bad") throw platform::lang::IllegalArgumentException("bad text");
        if (text == "fault") throw platform::lang::IllegalStateException("fault");
        return 1;
    });
    EXPECT_EQ(parser->parse("ok"), 1);
    try {
        parser->parse("bad");
        FAIL();
    } catch (const ProcessingException& e) {
        EXPECT_STREQ(e.what(), "java.lang.IllegalArgumentException: bad text");
        EXPECT_THROW(std::rethrow_exception(e.getCause()),
                     platform::lang::IllegalArgumentException);
    }
    EXPECT_THROW(parser->parse("fault"), platform::lang::IllegalStateException);

    // Such a failure ends the whole run.
    const auto model = mapping<int>([&](PreparationContext& context) {
        auto v = context.prepareValueProperty("v", parser);
        return [v](CreationContext&) { return v->getValue(); };
    });
    EXPECT_THROW(run(model, {{"v", "fault"}}), platform::lang::IllegalStateException);
}

TEST(MapperTest, EncryptedPropertiesAreDecryptedWhilePreparing) {
    const auto model = mapping<std::string>([](PreparationContext& context) {
        auto secret = context.prepareEncryptedProperty("p.hash");
        auto missing = context.prepareEncryptedProperty("p.other");
        return [=](CreationContext&) -> std::optional<std::string> {
            EXPECT_FALSE(missing->isPresent());
            EXPECT_EQ(missing->getPlacement().toString(), "Placement{path='p.other', type=VALUE}");
            return secret->getValue();
        };
    });
    const std::string hash = PasswordEncrypter().encrypt("s3cret pass");
    EXPECT_EQ(run(model, {{"p.hash", hash}}).getResult(), "s3cret pass");
    EXPECT_THROW(run(model, {{"p.hash", "not a cipher text"}}), EncryptionException);
}

TEST(MapperTest, ResultsAndPlacementsHaveTheirForms) {
    EXPECT_EQ(ProcessingIssue::Placement("a.b", Type::VALUE).toString(),
              "Placement{path='a.b', type=VALUE}");
    EXPECT_EQ(ProcessingIssue::Placement("", Type::SUBTREE).toString(),
              "Placement{path='', type=SUBTREE}");
    const ProcessingIssue issue(std::string("x"));
    EXPECT_FALSE(issue.getPlacement());
    EXPECT_FALSE(ProcessResult<int>::of(3, {issue}).hasFailed());
    EXPECT_TRUE(ProcessResult<int>::of(std::vector{issue}).hasFailed());
    EXPECT_TRUE(ProcessResult<int>::of(std::optional<int>(), {}).hasFailed());
    EXPECT_EQ(ProcessResult<int>::of(std::optional<int>(4), {issue, issue}).getIssues().size(), 2u);
    EXPECT_EQ(Mapper::joinPath("", "b"), "b");
    EXPECT_EQ(Mapper::joinPath("a", ""), "a");
    EXPECT_EQ(Mapper::joinPath("a", "b.c"), "a.b.c");
}

}  // namespace
}  // namespace connector::client::configuration::tree
