#include "connector/api/v1/TaskStateReferences.h"

namespace connector::api::v1 {

namespace {
struct Holder {
    TaskStateReference::Ptr running = TaskStateReference::get("RUNNING");
    TaskStateReference::Ptr succeeded = TaskStateReference::get("SUCCEEDED");
    TaskStateReference::Ptr failed = TaskStateReference::get("FAILED");
    TaskStateReference::Ptr stopped = TaskStateReference::get("STOPPED");
};
const Holder& holder() {
    static const Holder h;
    return h;
}
}  // namespace

const TaskStateReference::Ptr& TaskStateReferences::RUNNING() {
    return holder().running;
}
const TaskStateReference::Ptr& TaskStateReferences::SUCCEEDED() {
    return holder().succeeded;
}
const TaskStateReference::Ptr& TaskStateReferences::FAILED() {
    return holder().failed;
}
const TaskStateReference::Ptr& TaskStateReferences::STOPPED() {
    return holder().stopped;
}

}  // namespace connector::api::v1
