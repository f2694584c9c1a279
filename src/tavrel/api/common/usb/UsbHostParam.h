// The USB host-property parameter kind: one of six named properties of a locally attached
// printer, answered with bytes. No connector claims it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Boxed.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::api::common::usb {

class UsbHostParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const UsbHostParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.usb.UsbHostParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    static const Ptr& VID();
    static const Ptr& PID();
    static const Ptr& PRINTER_NAME();
    static const Ptr& SERIAL_NUMBER();
    static const Ptr& SPOOLER_MONO();
    static const Ptr& SPOOLER_COLOR();
    // All six constants in declaration order.
    static const std::vector<Ptr>& values();

    // A parameter as read from a stream: a new object, equal to the constant of that name.
    static Ptr restore(std::shared_ptr<const platform::lang::String> name);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "UsbHostParam." + name.
    std::string toString() const override;

  private:
    explicit UsbHostParam(std::shared_ptr<const platform::lang::String> name)
        : Param(std::move(name)) {}
};

}  // namespace tavrel::api::common::usb
