// A task sent by the server: its id, its type and the task description (a ClientRequest for
// QUERY, a ClientDiscoveryRequest for DISCOVER), all kept as received.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "connector/api/v1/TaskTypeReference.h"
#include "platform/lang/Object.h"

namespace connector::api::v1 {

class TaskData final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME = "com.corvanta.connector.api.v1.TaskData";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    // Nothing is checked: absent fields and unknown types are kept.
    TaskData(std::optional<std::string> id, TaskTypeReference::Ptr type, platform::lang::Ref data)
        : id_(std::move(id)), type_(std::move(type)), data_(std::move(data)) {}

    const std::optional<std::string>& getId() const noexcept { return id_; }
    const TaskTypeReference::Ptr& getType() const noexcept { return type_; }
    const platform::lang::Ref& getData() const noexcept { return data_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // Equal ids and equal payloads; the type takes no part.
    bool equals(const platform::lang::Object& other) const override;
    // 31 * (31 + hash of id) + hash of data, absent counting 0.
    std::int32_t hashCode() const override;
    // "TaskData <id>: <payload text>", absent parts as null.
    std::string toString() const override;

  private:
    std::optional<std::string> id_;
    TaskTypeReference::Ptr type_;
    platform::lang::Ref data_;
};

}  // namespace connector::api::v1
