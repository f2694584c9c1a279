#include "connector/api/v1/TaskData.h"

#include <gtest/gtest.h>

#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "platform/lang/Boxed.h"

namespace connector::api::v1 {
namespace {

using platform::lang::Long;
using platform::lang::String;

TEST(TaskData, EqualByIdAndPayloadWhateverTheType) {
    const TaskData data("42", TaskTypeReferences::QUERY(), String::of("payload"));
    struct Case {
        const char* what;
        TaskData other;
        bool equal;
    } cases[] = {
        {"other type", TaskData("42", TaskTypeReferences::DISCOVER(), String::of("payload")), true},
        {"absent type", TaskData("42", nullptr, String::of("payload")), true},
        {"other id", TaskData("43", TaskTypeReferences::QUERY(), String::of("payload")), false},
        {"absent id", TaskData(std::nullopt, TaskTypeReferences::QUERY(), String::of("payload")),
         false},
        {"other payload", TaskData("42", TaskTypeReferences::QUERY(), String::of("other")), false},
        {"payload of another class", TaskData("42", TaskTypeReferences::QUERY(), Long::of(5)),
         false},
        {"absent payload", TaskData("42", TaskTypeReferences::QUERY(), nullptr), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data.equals(c.other), c.equal) << c.what;
        EXPECT_EQ(c.other.equals(data), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(data.hashCode(), c.other.hashCode()) << c.what;
        }
    }
    EXPECT_TRUE(
        TaskData(std::nullopt, nullptr, nullptr).equals(TaskData(std::nullopt, nullptr, nullptr)));
}

TEST(TaskData, HashMatchesTheJdk) {
    struct Case {
        TaskData data;
        std::int32_t expected;  // Objects.hash(id, data) as printed by the JDK
    } cases[] = {
        {TaskData("task-42", nullptr, Long::of(5)), -411358016},
        {TaskData("7", nullptr, nullptr), 2666},
        {TaskData(std::nullopt, nullptr, Long::of(5)), 966},
        {TaskData(std::nullopt, nullptr, nullptr), 961},
        {TaskData("\xC3\xA9t\xC3\xA9-\xF0\x9F\x98\x80", nullptr, String::of("payload")),
         -859278435},
    };
    for (const auto& c : cases) EXPECT_EQ(c.data.hashCode(), c.expected) << c.data.toString();
}

TEST(TaskData, TextShowsIdAndPayload) {
    EXPECT_EQ(TaskData("7", TaskTypeReferences::QUERY(), nullptr).toString(), "TaskData 7: null");
    EXPECT_EQ(TaskData("7", TaskTypeReferences::QUERY(), Long::of(5)).toString(), "TaskData 7: 5");
    EXPECT_EQ(TaskData(std::nullopt, nullptr, nullptr).toString(), "TaskData null: null");
}

TEST(TaskData, KeepsWhatItWasGiven) {
    auto payload = String::of("payload");
    auto type = TaskTypeReference::get("REBOOT");
    const TaskData data("1", type, payload);
    EXPECT_EQ(data.getId(), "1");
    EXPECT_EQ(data.getType(), type);
    EXPECT_EQ(data.getData(), payload);
    EXPECT_EQ(data.javaClassName(), "com.corvanta.connector.api.v1.TaskData");
}

TEST(TaskResponse, IsEqualOnlyToItself) {
    auto payload = String::of("result");
    const TaskResponse a("1", 0.5, payload, TaskStateReferences::RUNNING());
    const TaskResponse b("1", 0.5, payload, TaskStateReferences::RUNNING());
    EXPECT_TRUE(a.equals(a));
    EXPECT_FALSE(a.equals(b));
    EXPECT_EQ(a.getId(), "1");
    EXPECT_EQ(a.getProgress(), 0.5);
    EXPECT_EQ(a.getData(), payload);
    EXPECT_EQ(a.getState(), TaskStateReferences::RUNNING());

    const TaskResponse bare("2", std::nullopt, nullptr, TaskStateReferences::SUCCEEDED());
    EXPECT_FALSE(bare.getProgress().has_value());
    EXPECT_EQ(bare.getData(), nullptr);
    EXPECT_EQ(bare.javaClassName(), "com.corvanta.connector.api.v1.TaskResponse");
}

}  // namespace
}  // namespace connector::api::v1
