// The task states the agent reports: RUNNING while a task runs; SUCCEEDED, FAILED and STOPPED
// are final. Each is made once, on first use.
#pragma once

#include "connector/api/v1/TaskStateReference.h"

namespace connector::api::v1 {

class TaskStateReferences {
  public:
    TaskStateReferences() = delete;

    static const TaskStateReference::Ptr& RUNNING();
    static const TaskStateReference::Ptr& SUCCEEDED();
    static const TaskStateReference::Ptr& FAILED();
    static const TaskStateReference::Ptr& STOPPED();
};

}  // namespace connector::api::v1
