#include "tavrel/api/common/http/HttpResponse.h"

#include "platform/lang/Text.h"

namespace tavrel::api::common::http {

namespace lang = platform::lang;

std::string HttpResponse::toString() const {
    std::string text = "HttpResponse{content=";
    text += content_ ? lang::sanitizeUtf8(content_->asChars()) : std::string("null");
    text += ", mediaType='";
    text += mediaType_ ? *mediaType_ : std::string("null");
    text += "', status=" + std::to_string(status_) + ", headers=" + lang::toString(headers_) + "}";
    return text;
}

}  // namespace tavrel::api::common::http
