#include <gtest/gtest.h>

#include <string>

#include "connector/api/v1/Constants.h"
#include "connector/api/v1/Endpoints.h"
#include "connector/api/v1/TaskStateReference.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReference.h"
#include "connector/api/v1/TaskTypeReferences.h"

namespace connector::api::v1 {
namespace {

TEST(TaskReferences, ConstantsHoldTheirNamesAndJdkHashes) {
    struct Case {
        const platform::lang::Object& constant;
        std::optional<std::string> name;
        std::int32_t hash;  // String.hashCode as printed by the JDK
        const char* text;
    } cases[] = {
        {*TaskTypeReferences::QUERY(), TaskTypeReferences::QUERY()->getName(), 77406376,
         "TaskTypeReference{name='QUERY'}"},
        {*TaskTypeReferences::DISCOVER(), TaskTypeReferences::DISCOVER()->getName(), 1055811561,
         "TaskTypeReference{name='DISCOVER'}"},
        {*TaskStateReferences::RUNNING(), TaskStateReferences::RUNNING()->getName(), -2026200673,
         "TaskStateReference{name='RUNNING'}"},
        {*TaskStateReferences::SUCCEEDED(), TaskStateReferences::SUCCEEDED()->getName(), -562638271,
         "TaskStateReference{name='SUCCEEDED'}"},
        {*TaskStateReferences::FAILED(), TaskStateReferences::FAILED()->getName(), 2066319421,
         "TaskStateReference{name='FAILED'}"},
        {*TaskStateReferences::STOPPED(), TaskStateReferences::STOPPED()->getName(), -1166336595,
         "TaskStateReference{name='STOPPED'}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant.hashCode(), c.hash) << c.text;
        EXPECT_EQ(c.constant.toString(), c.text);
    }
    EXPECT_EQ(TaskTypeReferences::QUERY(), TaskTypeReferences::QUERY()) << "made once";
    EXPECT_EQ(TaskTypeReferences::QUERY()->javaClassName(),
              "com.corvanta.connector.api.v1.TaskTypeReference");
    EXPECT_EQ(TaskStateReferences::RUNNING()->javaClassName(),
              "com.corvanta.connector.api.v1.TaskStateReference");
}

TEST(TaskReferences, GetMakesANewEqualInstanceEveryTime) {
    auto first = TaskTypeReference::get("QUERY");
    auto second = TaskTypeReference::get("QUERY");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->equals(*second));
    EXPECT_TRUE(first->equals(*TaskTypeReferences::QUERY()));
    EXPECT_EQ(first->hashCode(), TaskTypeReferences::QUERY()->hashCode());
    EXPECT_FALSE(first->equals(*TaskTypeReferences::DISCOVER()));

    auto unknown = TaskStateReference::get("PAUSED");
    EXPECT_EQ(unknown->getName(), "PAUSED") << "unknown names are kept";
}

TEST(TaskReferences, TypeAndStateOfOneNameDiffer) {
    auto type = TaskTypeReference::get("RUNNING");
    EXPECT_FALSE(type->equals(*TaskStateReferences::RUNNING()));
    EXPECT_FALSE(TaskStateReferences::RUNNING()->equals(*type));
    EXPECT_EQ(type->hashCode(), TaskStateReferences::RUNNING()->hashCode());
}

TEST(TaskReferences, AbsentNameFromAMalformedStream) {
    auto absent = TaskTypeReference::get(std::nullopt);
    EXPECT_EQ(absent->hashCode(), 0);
    EXPECT_EQ(absent->toString(), "TaskTypeReference{name='null'}");
    EXPECT_TRUE(absent->equals(*TaskTypeReference::get(std::nullopt)));
    EXPECT_FALSE(absent->equals(*TaskTypeReference::get("null")));
    EXPECT_FALSE(TaskTypeReferences::QUERY()->equals(*absent));
    EXPECT_EQ(TaskStateReference::get(std::nullopt)->toString(), "TaskStateReference{name='null'}");
}

TEST(ProtocolTexts, AreFixed) {
    EXPECT_EQ(Constants::ALL_TASKS, "ALL_TASKS");
    EXPECT_EQ(Constants::SHUTDOWN, "SHUTDOWN");
    EXPECT_EQ(Constants::AGENT_IP, "AGENT_IP");
    EXPECT_EQ(Constants::AGENT_HOSTNAME, "AGENT_HOSTNAME");
    EXPECT_EQ(Endpoints::V1_PATH, "/connector/v1");
}

}  // namespace
}  // namespace connector::api::v1
