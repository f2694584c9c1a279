// The HTTP parameter kind: the answer to one HttpRequest, as an HttpResponse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/http/HttpRequest.h"

namespace tavrel::api::common::http {

class HttpParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const HttpParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.http.HttpParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    explicit HttpParam(HttpRequest::Ptr parameter) : Param(std::move(parameter)) {}

    // The request; nullptr when absent.
    std::shared_ptr<const HttpRequest> getRequest() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "HttpParam." + the request's text.
    std::string toString() const override;
};

}  // namespace tavrel::api::common::http
