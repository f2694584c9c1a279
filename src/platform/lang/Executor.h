// A pool of threads that takes tasks: the worker pool of the task layer implements it, and
// scans and probes are handed to it.
#pragma once

#include <functional>

#include "platform/lang/Exceptions.h"

namespace platform::lang {

class Executor {
  public:
    virtual ~Executor() = default;
    // Runs the task on one of the executor's threads some time later. Throws
    // RejectedExecutionException when the executor takes no more tasks (it has been shut down).
    virtual void execute(std::function<void()> task) = 0;
};

using RejectedExecutionException =
    Failure<"java.util.concurrent.RejectedExecutionException", RuntimeException>;

}  // namespace platform::lang
