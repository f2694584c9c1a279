#include "tavrel/api/common/http/HttpParam.h"

namespace tavrel::api::common::http {

std::shared_ptr<const HttpRequest> HttpParam::getRequest() const {
    // The only constructor stores a request.
    return std::static_pointer_cast<const HttpRequest>(getParameter());
}

std::string HttpParam::toString() const {
    return "HttpParam." + platform::lang::toString(getParameter());
}

}  // namespace tavrel::api::common::http
