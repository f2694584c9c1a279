// One report of the agent on one task: progress while it runs, a result, or a final state. Two
// responses are equal only when they are the same object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "connector/api/v1/TaskStateReference.h"
#include "platform/lang/Object.h"

namespace connector::api::v1 {

class TaskResponse final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.connector.api.v1.TaskResponse";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    // `data`: a ClientResponse, the failure of a failed task, or absent.
    TaskResponse(std::optional<std::string> id, std::optional<double> progress,
                 platform::lang::Ref data, TaskStateReference::Ptr state)
        : id_(std::move(id)),
          progress_(progress),
          data_(std::move(data)),
          state_(std::move(state)) {}

    const std::optional<std::string>& getId() const noexcept { return id_; }
    const std::optional<double>& getProgress() const noexcept { return progress_; }
    const platform::lang::Ref& getData() const noexcept { return data_; }
    const TaskStateReference::Ptr& getState() const noexcept { return state_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    std::optional<std::string> id_;
    std::optional<double> progress_;
    platform::lang::Ref data_;
    TaskStateReference::Ptr state_;
};

}  // namespace connector::api::v1
