// A named task type carried by TaskData. Types are recognised by equality with the constants of
// TaskTypeReferences, never by identity: every get() and every stream read makes a new one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lang/Object.h"

namespace connector::api::v1 {

class TaskTypeReference final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const TaskTypeReference>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.connector.api.v1.TaskTypeReference";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // A new instance on every call; the name is not checked against the known ones. It is
    // absent only in a value read from a malformed stream.
    static Ptr get(std::optional<std::string> name);

    const std::optional<std::string>& getName() const noexcept { return name_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // Equal names (two absent names count as equal); hash of the name, 0 when absent.
    bool equals(const platform::lang::Object& other) const override;
    std::int32_t hashCode() const override;
    // "TaskTypeReference{name='QUERY'}"
    std::string toString() const override;

  private:
    explicit TaskTypeReference(std::optional<std::string> name) : name_(std::move(name)) {}
    std::optional<std::string> name_;
};

}  // namespace connector::api::v1
