// The PJL parameter kind: a PJL variable or command text, answered with bytes. No connector
// claims it; it exists so that requests holding it can be read and answered with error values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Boxed.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::api::common::pjl {

class PjlParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const PjlParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.pjl.PjlParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    explicit PjlParam(std::string parameter)
        : Param(platform::lang::String::of(std::move(parameter))) {}
    // The text may be absent only in a parameter read from a stream.
    explicit PjlParam(std::shared_ptr<const platform::lang::String> parameter)
        : Param(std::move(parameter)) {}

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "PjlParam." + text.
    std::string toString() const override {
        return "PjlParam." + platform::lang::toString(getParameter());
    }
};

}  // namespace tavrel::api::common::pjl
