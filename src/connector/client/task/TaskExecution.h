// A started task as the registry of running tasks holds it: the one thing it can do is stop.
#pragma once

namespace connector::client::task {

class TaskExecution {
  public:
    virtual ~TaskExecution() = default;
    // Stops the task: a query not yet begun never runs, a running one has its cancellation
    // fired; a discovery reports STOPPED.
    virtual void stop() = 0;

  protected:
    TaskExecution() = default;
};

}  // namespace connector::client::task
