#include "tavrel/api/common/http/HttpRequest.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::common::http {

namespace lang = platform::lang;

HttpRequest::Ptr HttpRequest::get(std::string path, Headers headers) {
    return Ptr(new HttpRequest("GET", std::move(path), nullptr, std::nullopt, std::move(headers)));
}

HttpRequest::Ptr HttpRequest::post(std::string path, Bytes content,
                                   std::optional<std::string> mediaType, Headers headers) {
    return Ptr(new HttpRequest("POST", std::move(path), std::move(content), std::move(mediaType),
                               std::move(headers)));
}

HttpRequest::Ptr HttpRequest::put(std::string path, Bytes content,
                                  std::optional<std::string> mediaType, Headers headers) {
    return Ptr(new HttpRequest("PUT", std::move(path), std::move(content), std::move(mediaType),
                               std::move(headers)));
}

HttpRequest::Ptr HttpRequest::restore(std::optional<std::string> method,
                                      std::optional<std::string> path, Bytes content,
                                      std::optional<std::string> mediaType, Headers headers) {
    return Ptr(new HttpRequest(std::move(method), std::move(path), std::move(content),
                               std::move(mediaType), std::move(headers)));
}

bool HttpRequest::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && method_ == o->method_ && path_ == o->path_ && content_ == o->content_ &&
           mediaType_ == o->mediaType_;
}

namespace {
std::int32_t hashText(const std::optional<std::string>& text) {
    return text ? lang::hashString(*text) : 0;
}
std::string quoted(const std::optional<std::string>& text) {
    return "'" + (text ? *text : std::string("null")) + "'";
}
}  // namespace

std::int32_t HttpRequest::hashCode() const {
    return lang::HashBuilder()
        .add(hashText(method_))
        .add(hashText(path_))
        .add(lang::hashOf(content_))
        .add(hashText(mediaType_))
        .get();
}

std::string HttpRequest::toString() const {
    std::string text =
        "HttpRequest{method=" + quoted(method_) + ", path=" + quoted(path_) + ", content=";
    if (content_) {
        text += '[';
        bool first = true;
        for (std::uint8_t b : content_->bytes()) {
            if (!first) text += ", ";
            first = false;
            text += std::to_string(static_cast<std::int8_t>(b));
        }
        text += ']';
    } else {
        text += "null";
    }
    text += ", mediaType=" + quoted(mediaType_) + ", headers=" + lang::toString(headers_) + "}";
    return text;
}

}  // namespace tavrel::api::common::http
