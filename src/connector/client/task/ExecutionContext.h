// Where an executing task puts its results, progress and end; the task reporter turns them into
// responses to the server.
#pragma once

#include <exception>

#include "platform/lang/Object.h"

namespace connector::client::task {

class ExecutionContext {
  public:
    virtual ~ExecutionContext() = default;

    // The payload of the next response; nothing is sent yet.
    virtual void reportResult(platform::lang::Ref result) = 0;
    // The share done, as a fraction; sent at most once per progress window.
    virtual void reportProgress(double progress) = 0;
    // Sends a RUNNING response with what there is now.
    virtual void flush() = 0;
    // The final responses; each ends the task.
    virtual void succeeded() = 0;
    virtual void stopped() = 0;
    virtual void failed(std::exception_ptr cause) = 0;
    // The task ended before its work began: nothing is sent, and it leaves the running tasks.
    virtual void abandoned() = 0;

  protected:
    ExecutionContext() = default;
};

}  // namespace connector::client::task
