#include "connector/api/v1/TaskTypeReferences.h"

namespace connector::api::v1 {

namespace {
struct Holder {
    TaskTypeReference::Ptr query = TaskTypeReference::get("QUERY");
    TaskTypeReference::Ptr discover = TaskTypeReference::get("DISCOVER");
};
const Holder& holder() {
    static const Holder h;
    return h;
}
}  // namespace

const TaskTypeReference::Ptr& TaskTypeReferences::QUERY() {
    return holder().query;
}
const TaskTypeReference::Ptr& TaskTypeReferences::DISCOVER() {
    return holder().discover;
}

}  // namespace connector::api::v1
