#include "connector/client/task/DiscoveryTasksExecutor.h"

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/client/task/UnableToStartTaskException.h"

namespace connector::client::task {

using tavrel::api::client::discovery::ClientDiscoveryRequest;

DiscoveryTasksExecutor::DiscoveryMonitor::DiscoveryMonitor(
    std::shared_ptr<ExecutionContext> executionContext)
    : executionContext_(std::move(executionContext)) {}

void DiscoveryTasksExecutor::DiscoveryMonitor::onResult(
    const tavrel::api::client::ClientResponse::Ptr& result) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    executionContext_->reportResult(result);
    executionContext_->flush();
}

void DiscoveryTasksExecutor::DiscoveryMonitor::onProgress(double progress) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    executionContext_->reportProgress(progress);
}

void DiscoveryTasksExecutor::DiscoveryMonitor::onFinish() {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    executionContext_->succeeded();
}

void DiscoveryTasksExecutor::DiscoveryMonitor::stop() {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    executionContext_->stopped();
}

DiscoveryTasksExecutor::DiscoveryTasksExecutor(
    std::shared_ptr<platform::concurrent::CachedThreadPool> executor,
    std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient)
    : executor_(std::move(executor)), tavrelClient_(std::move(tavrelClient)) {}

std::shared_ptr<TaskExecution> DiscoveryTasksExecutor::start(
    const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
    const std::shared_ptr<ExecutionContext>& executionContext) {
    if (!type || !type->equals(*api::v1::TaskTypeReferences::DISCOVER()))
        throw platform::lang::IllegalArgumentException();
    if (!taskDescription) throw UnableToStartTaskException("No task description");
    try {
        auto request = std::dynamic_pointer_cast<const ClientDiscoveryRequest>(taskDescription);
        if (!request)
            throw platform::lang::ClassCastException(
                "class " + std::string(taskDescription->javaClassName()) +
                " cannot be cast to class " + std::string(ClientDiscoveryRequest::JAVA_CLASS_NAME));
        return discover(std::move(request), executionContext);
    } catch (const std::exception&) {
        throw UnableToStartTaskException(std::current_exception());
    }
}

std::shared_ptr<DiscoveryTasksExecutor::DiscoveryMonitor> DiscoveryTasksExecutor::discover(
    std::shared_ptr<const ClientDiscoveryRequest> request,
    const std::shared_ptr<ExecutionContext>& executionContext) {
    auto monitor = std::make_shared<DiscoveryMonitor>(executionContext);
    executor_->execute([client = tavrelClient_, pool = executor_, request = std::move(request),
                        monitor] { client->performDiscovery(pool, request, monitor); });
    return monitor;
}

}  // namespace connector::client::task
