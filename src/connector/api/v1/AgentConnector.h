// The contract of the server link. Every operation takes the session it concerns first; a
// caller without one (the task reporter) passes nullptr and the link uses its current session.
#pragma once

#include <memory>
#include <string>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/api/v1/AgentSession.h"
#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"

namespace connector::api::v1 {

class AgentConnector {
  public:
    virtual ~AgentConnector() = default;

    // Opens the link and presents the credentials.
    virtual void connect(const std::shared_ptr<AgentSession>& session,
                         std::shared_ptr<const AgentCredentials> credentials) = 0;
    // An incoming task, to be handed to task execution.
    virtual void sendTask(const std::shared_ptr<AgentSession>& session,
                          std::shared_ptr<const TaskData> data) = 0;
    // An incoming cancel text: a task id, ALL_TASKS or SHUTDOWN.
    virtual void cancel(const std::shared_ptr<AgentSession>& session,
                        const std::string& taskId) = 0;
    // Sends one report to the server.
    virtual void reportResult(const std::shared_ptr<AgentSession>& session,
                              std::shared_ptr<const TaskResponse> report) = 0;

  protected:
    AgentConnector() = default;
};

}  // namespace connector::api::v1
