// The agent-server messages: task data, task responses and the task type and state references.
#include <typeinfo>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReference.h"
#include "connector/api/v1/TaskTypeReference.h"
#include "connector/api/v1/stream/Bindings.h"
#include "platform/objectstream/ObjectBinding.h"

namespace connector::api::v1::stream::bindings {

void addMessageClasses(os::BasicCatalog& catalog) {
    using os::FieldValues;
    using os::ObjectBinding;
    using os::ObjectWriter;
    static const ObjectBinding<TaskTypeReference> type(
        ownClass(TaskTypeReference::JAVA_CLASS_NAME, TaskTypeReference::SERIAL_VERSION_UID,
                 {{'L', "name", "Ljava/lang/String;"}}),
        [](ObjectWriter& out, const TaskTypeReference& t) { writeText(out, t.getName()); },
        [](const FieldValues& f) -> lang::Ref {
            return TaskTypeReference::get(textField(f, 0, "TaskTypeReference.name"));
        });
    static const ObjectBinding<TaskStateReference> state(
        ownClass(TaskStateReference::JAVA_CLASS_NAME, TaskStateReference::SERIAL_VERSION_UID,
                 {{'L', "name", "Ljava/lang/String;"}}),
        [](ObjectWriter& out, const TaskStateReference& s) { writeText(out, s.getName()); },
        [](const FieldValues& f) -> lang::Ref {
            return TaskStateReference::get(textField(f, 0, "TaskStateReference.name"));
        });
    static const ObjectBinding<TaskData> taskData(
        ownClass(TaskData::JAVA_CLASS_NAME, TaskData::SERIAL_VERSION_UID,
                 {{'L', "data", "Ljava/io/Serializable;"},
                  {'L', "id", "Ljava/lang/String;"},
                  {'L', "type", "Lcom/corvanta/connector/api/v1/TaskTypeReference;"}}),
        [](ObjectWriter& out, const TaskData& t) {
            out.writeObject(t.getData());
            writeText(out, t.getId());
            out.writeObject(t.getType());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const TaskData>(
                textField(f, 1, "TaskData.id"),
                field<TaskTypeReference>(f, 2, "TaskData.type", TaskTypeReference::JAVA_CLASS_NAME),
                f.getObject(0));
        });
    static const ObjectBinding<TaskResponse> taskResponse(
        ownClass(TaskResponse::JAVA_CLASS_NAME, TaskResponse::SERIAL_VERSION_UID,
                 {{'L', "data", "Ljava/io/Serializable;"},
                  {'L', "id", "Ljava/lang/String;"},
                  {'L', "progress", "Ljava/lang/Double;"},
                  {'L', "state", "Lcom/corvanta/connector/api/v1/TaskStateReference;"}}),
        [](ObjectWriter& out, const TaskResponse& r) {
            out.writeObject(r.getData());
            writeText(out, r.getId());
            if (r.getProgress())
                out.writeObject(lang::Double::of(*r.getProgress()));
            else
                out.writeObject(nullptr);
            out.writeObject(r.getState());
        },
        [](const FieldValues& f) -> lang::Ref {
            auto progress = field<lang::Double>(f, 2, "TaskResponse.progress", "java.lang.Double");
            return std::make_shared<const TaskResponse>(
                textField(f, 1, "TaskResponse.id"),
                progress ? std::optional<double>(progress->value()) : std::nullopt, f.getObject(0),
                field<TaskStateReference>(f, 3, "TaskResponse.state",
                                          TaskStateReference::JAVA_CLASS_NAME));
        });
    catalog.write(typeid(TaskTypeReference), type)
        .write(typeid(TaskStateReference), state)
        .write(typeid(TaskData), taskData)
        .write(typeid(TaskResponse), taskResponse);
}

}  // namespace connector::api::v1::stream::bindings
