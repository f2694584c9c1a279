#include "connector/api/v1/TaskResponse.h"

namespace connector::api::v1 {

std::string_view TaskResponse::javaClassName() const noexcept {
    return "com.corvanta.connector.api.v1.TaskResponse";
}

}  // namespace connector::api::v1
