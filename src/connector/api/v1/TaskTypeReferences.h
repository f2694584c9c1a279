// The task types the agent knows. Each is made once, on first use.
#pragma once

#include "connector/api/v1/TaskTypeReference.h"

namespace connector::api::v1 {

class TaskTypeReferences {
  public:
    TaskTypeReferences() = delete;

    static const TaskTypeReference::Ptr& QUERY();
    static const TaskTypeReference::Ptr& DISCOVER();
};

}  // namespace connector::api::v1
