#include "connector/client/task/TasksExecutorModule.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "connector/client/task/UnableToStartTaskException.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::task {

// The running executions by task id, one per id. An entry is put under the same lock that the
// task's remover takes to mark the task ended, so an ended task is never entered.
struct TasksExecutorModule::Registry {
    mutable std::mutex mutex;  // taken alone; never held while a task is stopped
    std::unordered_map<std::string, std::shared_ptr<TaskExecution>> tasks;
};

// The finish listener of one task: marks it ended and removes its id, whichever execution the
// entry belongs to.
class TasksExecutorModule::Remover final : public TaskReporter::TaskFinishListener {
  public:
    explicit Remover(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {}

    void onFinish(const std::string& taskId) override {
        std::lock_guard lock(registry_->mutex);
        ended_ = true;
        registry_->tasks.erase(taskId);
    }

    // Enters the execution unless the task has already ended.
    void enter(const std::string& taskId, std::shared_ptr<TaskExecution> execution) {
        std::lock_guard lock(registry_->mutex);
        if (!ended_) registry_->tasks.insert_or_assign(taskId, std::move(execution));
    }

  private:
    const std::shared_ptr<Registry> registry_;
    bool ended_ = false;  // guarded by the registry's mutex
};

TasksExecutorModule::TasksExecutorModule(
    std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient, Timing timing)
    : timing_(std::move(timing)),
      tavrelClient_(std::move(tavrelClient)),
      runningTasks_(std::make_shared<Registry>()) {
    initialize();
}

TasksExecutorModule::~TasksExecutorModule() {
    executor_->shutdown();
}

void TasksExecutorModule::initialize() {
    executor_ =
        std::make_shared<platform::concurrent::CachedThreadPool>(timing_.poolKeepAlive, "task");
    auto queryTasksExecutor = std::make_shared<QueryTasksExecutor>(executor_, tavrelClient_);
    auto discoveryTasksExecutor =
        std::make_shared<DiscoveryTasksExecutor>(executor_, tavrelClient_);
    defaultTasksExecutor_ =
        std::make_shared<DefaultTasksExecutor>(discoveryTasksExecutor, queryTasksExecutor);
}

void TasksExecutorModule::startTask(
    const std::shared_ptr<const api::v1::TaskData>& data,
    const std::shared_ptr<api::v1::AgentConnector>& agentConnector) {
    // The id keys the registry and every response: a task without one cannot be run.
    if (!data || !data->getId()) throw UnableToStartTaskException("Task without id");
    const std::string& taskId = *data->getId();
    auto remover = std::make_shared<Remover>(runningTasks_);
    auto reporter = std::make_shared<TaskReporter>(agentConnector, taskId, remover, timing_.clock,
                                                   timing_.progressReportPeriod);
    auto execution = defaultTasksExecutor_->start(data->getType(), data->getData(), reporter);
    remover->enter(taskId, std::move(execution));
}

void TasksExecutorModule::cancelTask(const std::string& taskId) {
    std::shared_ptr<TaskExecution> execution;
    {
        std::lock_guard lock(runningTasks_->mutex);
        auto found = runningTasks_->tasks.find(taskId);
        if (found == runningTasks_->tasks.end()) return;
        execution = found->second;
    }
    execution->stop();
}

void TasksExecutorModule::cancelAllTasks() {
    std::vector<std::shared_ptr<TaskExecution>> snapshot;
    {
        std::lock_guard lock(runningTasks_->mutex);
        snapshot.reserve(runningTasks_->tasks.size());
        for (const auto& [id, execution] : runningTasks_->tasks) snapshot.push_back(execution);
    }
    for (const auto& execution : snapshot) execution->stop();
}

void TasksExecutorModule::stop() {
    executor_->shutdown();
    try {
        executor_->awaitTermination(timing_.shutdownTimeout);
    } catch (const platform::lang::InterruptedException&) {
        throw platform::lang::RuntimeException(std::current_exception());
    }
}

bool TasksExecutorModule::isRunning(const std::string& taskId) const {
    std::lock_guard lock(runningTasks_->mutex);
    return runningTasks_->tasks.contains(taskId);
}

std::size_t TasksExecutorModule::runningTaskCount() const {
    std::lock_guard lock(runningTasks_->mutex);
    return runningTasks_->tasks.size();
}

}  // namespace connector::client::task
