// A device's answer to an HttpParam: body, media type, status and headers. Compared by
// identity only.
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

class HttpResponse final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const HttpResponse>;
    using Bytes = std::shared_ptr<const platform::lang::ByteArray>;
    // Header names to values, both texts.
    using Headers = std::shared_ptr<const platform::lang::Map>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.http.HttpResponse";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // The body is kept as given, not copied; headers may be absent.
    HttpResponse(Bytes content, std::optional<std::string> mediaType, std::int32_t status,
                 Headers headers = nullptr)
        : content_(std::move(content)),
          mediaType_(std::move(mediaType)),
          status_(status),
          headers_(std::move(headers)) {}

    const Bytes& getContent() const noexcept { return content_; }
    const std::optional<std::string>& getMediaType() const noexcept { return mediaType_; }
    std::int32_t getStatus() const noexcept { return status_; }
    const Headers& getHeaders() const noexcept { return headers_; }
    // A 2xx status.
    bool isValid() const noexcept { return status_ >= 200 && status_ <= 299; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "HttpResponse{content=<body as UTF-8 text>, mediaType='text/html', status=200,
    // headers={...}}"; an absent body or headers show as "null".
    std::string toString() const override;

  private:
    Bytes content_;
    std::optional<std::string> mediaType_;
    std::int32_t status_;
    Headers headers_;
};

}  // namespace tavrel::api::common::http
