// One HTTP request to send to a device, the key of an HttpParam. Two requests are equal when
// method, path and media type are equal and they carry the very same body array: the server
// means one request object, not one body content. Headers take no part in equality.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Object.h"

namespace tavrel::api::common::http {

class HttpRequest final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const HttpRequest>;
    using Bytes = std::shared_ptr<const platform::lang::ByteArray>;
    // Header names to values, both texts.
    using Headers = std::shared_ptr<const platform::lang::Map>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.http.HttpRequest";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    static Ptr get(std::string path, Headers headers = nullptr);
    // The body is kept as given, not copied.
    static Ptr post(std::string path, Bytes content, std::optional<std::string> mediaType,
                    Headers headers = nullptr);
    static Ptr put(std::string path, Bytes content, std::optional<std::string> mediaType,
                   Headers headers = nullptr);
    // A request as read from a stream: every field as it arrived, any of them may be absent.
    static Ptr restore(std::optional<std::string> method, std::optional<std::string> path,
                       Bytes content, std::optional<std::string> mediaType, Headers headers);

    // "GET", "POST" or "PUT"; absent only in a malformed stream.
    const std::optional<std::string>& getMethod() const noexcept { return method_; }
    const std::optional<std::string>& getPath() const noexcept { return path_; }
    const Bytes& getContent() const noexcept { return content_; }
    const std::optional<std::string>& getMediaType() const noexcept { return mediaType_; }
    // nullptr when the request has no extra headers.
    const Headers& getHeaders() const noexcept { return headers_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // The 31-multiplier rule over method, path, the body's identity and media type.
    std::int32_t hashCode() const override;
    // "HttpRequest{method='GET', path='/', content=[1, -1], mediaType='null', headers=null}"
    std::string toString() const override;

  private:
    HttpRequest(std::optional<std::string> method, std::optional<std::string> path, Bytes content,
                std::optional<std::string> mediaType, Headers headers)
        : method_(std::move(method)),
          path_(std::move(path)),
          content_(std::move(content)),
          mediaType_(std::move(mediaType)),
          headers_(std::move(headers)) {}

    std::optional<std::string> method_;
    std::optional<std::string> path_;
    Bytes content_;
    std::optional<std::string> mediaType_;
    Headers headers_;
};

}  // namespace tavrel::api::common::http
