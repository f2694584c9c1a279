// Starts one kind of task (or dispatches by kind) and returns its execution.
#pragma once

#include <memory>

#include "connector/api/v1/TaskTypeReference.h"
#include "connector/client/task/ExecutionContext.h"
#include "connector/client/task/TaskExecution.h"
#include "platform/lang/Object.h"

namespace connector::client::task {

class TasksExecutor {
  public:
    virtual ~TasksExecutor() = default;
    // Throws UnableToStartTaskException for a type or description it cannot run.
    virtual std::shared_ptr<TaskExecution> start(
        const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
        const std::shared_ptr<ExecutionContext>& executionContext) = 0;

  protected:
    TasksExecutor() = default;
};

}  // namespace connector::client::task
