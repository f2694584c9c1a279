// Where a TIPSI command goes or an answer comes from: a device's socket address and the
// printer number on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/selector/IpAddress.h"
#include "platform/selector/SocketAddress.h"

namespace tavrel::tipsi::current::address {

class NpapTipsiInetAddress {
  public:
    // The device's TIPSI port.
    static constexpr std::uint16_t PORT = 9300;

    // The printer on port 9300 of the address.
    NpapTipsiInetAddress(const platform::selector::IpAddress& address, std::int8_t printerNumber)
        : address_(address, PORT), printerNumber_(printerNumber) {}
    NpapTipsiInetAddress(const platform::selector::SocketAddress& address,
                         std::int8_t printerNumber)
        : address_(address), printerNumber_(printerNumber) {}

    const platform::selector::IpAddress& getAddress() const noexcept { return address_.address(); }
    const platform::selector::SocketAddress& getInetSocketAddress() const noexcept {
        return address_;
    }
    std::int8_t getPrinterNumber() const noexcept { return printerNumber_; }
    // "127.0.0.2:9300/1".
    std::string toString() const;

    friend bool operator==(const NpapTipsiInetAddress&, const NpapTipsiInetAddress&) = default;

  private:
    platform::selector::SocketAddress address_;
    std::int8_t printerNumber_;
};

}  // namespace tavrel::tipsi::current::address

template <>
struct std::hash<tavrel::tipsi::current::address::NpapTipsiInetAddress> {
    std::size_t operator()(
        const tavrel::tipsi::current::address::NpapTipsiInetAddress& a) const noexcept {
        return std::hash<platform::selector::SocketAddress>()(a.getInetSocketAddress()) * 31 +
               static_cast<std::uint8_t>(a.getPrinterNumber());
    }
};
