// How a parameter's answer came about; travels by constant name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Enum.h"

namespace tavrel::api::common {

class ResponseStatus final : public platform::lang::EnumConstant {
  public:
    using Ptr = std::shared_ptr<const ResponseStatus>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.ResponseStatus";

    // The device answered this parameter.
    static const Ptr& OK();
    // Made only by Param::getUnsupportedValue.
    static const Ptr& NOT_SUPPORTED();
    // No usable answer, or a configuration entry that is missing.
    static const Ptr& ERROR();

    // All constants in declaration order.
    static const std::vector<Ptr>& values();
    // The constant of that name, or nullptr.
    static Ptr valueOf(std::string_view name);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    ResponseStatus(std::string name, int ordinal) : EnumConstant(std::move(name), ordinal) {}
};

}  // namespace tavrel::api::common
