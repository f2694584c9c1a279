#include "tavrel/api/common/usb/UsbHostParam.h"

namespace tavrel::api::common::usb {

namespace lang = platform::lang;

const std::vector<UsbHostParam::Ptr>& UsbHostParam::values() {
    // Never destroyed: worker threads may still read the constants while the process exits.
    static const auto* all = [] {
        auto* v = new std::vector<Ptr>;
        for (const char* name :
             {"VID", "PID", "PRINTER_NAME", "SERIAL_NUMBER", "SPOOLER_MONO", "SPOOLER_COLOR"})
            v->push_back(Ptr(new UsbHostParam(lang::String::of(name))));
        return v;
    }();
    return *all;
}

const UsbHostParam::Ptr& UsbHostParam::VID() {
    return values()[0];
}
const UsbHostParam::Ptr& UsbHostParam::PID() {
    return values()[1];
}
const UsbHostParam::Ptr& UsbHostParam::PRINTER_NAME() {
    return values()[2];
}
const UsbHostParam::Ptr& UsbHostParam::SERIAL_NUMBER() {
    return values()[3];
}
const UsbHostParam::Ptr& UsbHostParam::SPOOLER_MONO() {
    return values()[4];
}
const UsbHostParam::Ptr& UsbHostParam::SPOOLER_COLOR() {
    return values()[5];
}

UsbHostParam::Ptr UsbHostParam::restore(std::shared_ptr<const lang::String> name) {
    return Ptr(new UsbHostParam(std::move(name)));
}

std::string UsbHostParam::toString() const {
    return "UsbHostParam." + lang::toString(getParameter());
}

}  // namespace tavrel::api::common::usb
