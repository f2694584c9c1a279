// The task layer: starts the tasks the server sends on one worker pool, keeps the running ones
// by task id so that the server can cancel them, and stops the pool at the end. A task enters
// the registry once its executor has started it, unless it has ended by then, and leaves it
// when its reporter reports its end.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "connector/api/v1/AgentConnector.h"
#include "connector/api/v1/TaskData.h"
#include "connector/client/task/DefaultTasksExecutor.h"
#include "connector/client/task/TaskReporter.h"
#include "platform/concurrent/CachedThreadPool.h"
#include "tavrel/api/client/TavrelClient.h"

namespace connector::client::task {

class TasksExecutorModule {
  public:
    static constexpr std::chrono::milliseconds SHUTDOWN_TIMEOUT{10000};

    // The time constants; the defaults are the agent's.
    struct Timing {
        std::chrono::milliseconds shutdownTimeout = SHUTDOWN_TIMEOUT;
        std::chrono::milliseconds progressReportPeriod = TaskReporter::PROGRESS_REPORT_PERIOD;
        std::chrono::milliseconds poolKeepAlive =
            platform::concurrent::CachedThreadPool::DEFAULT_KEEP_ALIVE;
        // Wall-clock milliseconds for the progress windows; empty for the system clock.
        TaskReporter::Clock clock;
    };

    explicit TasksExecutorModule(std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient)
        : TasksExecutorModule(std::move(tavrelClient), Timing{}) {}
    TasksExecutorModule(std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient,
                        Timing timing);
    // Shuts the pool down without waiting; running tasks finish on their own.
    ~TasksExecutorModule();
    TasksExecutorModule(const TasksExecutorModule&) = delete;
    TasksExecutorModule& operator=(const TasksExecutorModule&) = delete;

    // Starts the task; its responses go to `agentConnector`. Throws UnableToStartTaskException
    // (nothing started, nothing sent) for a task without id, an unknown type or a description
    // of the wrong kind.
    void startTask(const std::shared_ptr<const api::v1::TaskData>& data,
                   const std::shared_ptr<api::v1::AgentConnector>& agentConnector);
    // Stops the running task of that id; an id not running does nothing.
    void cancelTask(const std::string& taskId);
    // Stops the tasks running now; tasks started meanwhile are not touched.
    void cancelAllTasks();
    // No new jobs; waits up to the shutdown time-out for the running ones, without stopping
    // them. Throws RuntimeException (cause: InterruptedException) when the waiting thread's
    // task is cancelled.
    void stop();

    bool isRunning(const std::string& taskId) const;
    std::size_t runningTaskCount() const;
    const std::shared_ptr<platform::concurrent::CachedThreadPool>& getExecutor() const noexcept {
        return executor_;
    }

  private:
    struct Registry;
    class Remover;

    void initialize();

    const Timing timing_;
    const std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient_;
    const std::shared_ptr<Registry> runningTasks_;
    std::shared_ptr<platform::concurrent::CachedThreadPool> executor_;
    std::shared_ptr<DefaultTasksExecutor> defaultTasksExecutor_;
};

}  // namespace connector::client::task
