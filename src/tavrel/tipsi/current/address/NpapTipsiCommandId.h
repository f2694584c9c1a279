// One command's identity: where it went (or where an answer came from), the printer, and the
// transaction id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tavrel/tipsi/current/address/NpapTipsiInetAddress.h"

namespace tavrel::tipsi::current::address {

class NpapTipsiCommandId {
  public:
    NpapTipsiCommandId(NpapTipsiInetAddress address, std::int32_t commandId)
        : address_(std::move(address)), commandId_(commandId) {}

    const NpapTipsiInetAddress& getAddress() const noexcept { return address_; }
    std::int32_t getCommandId() const noexcept { return commandId_; }
    // "127.0.0.2:9300/1#42".
    std::string toString() const;

    friend bool operator==(const NpapTipsiCommandId&, const NpapTipsiCommandId&) = default;

  private:
    NpapTipsiInetAddress address_;
    std::int32_t commandId_;
};

}  // namespace tavrel::tipsi::current::address

template <>
struct std::hash<tavrel::tipsi::current::address::NpapTipsiCommandId> {
    std::size_t operator()(
        const tavrel::tipsi::current::address::NpapTipsiCommandId& id) const noexcept {
        return std::hash<tavrel::tipsi::current::address::NpapTipsiInetAddress>()(id.getAddress()) *
                   31 +
               static_cast<std::uint32_t>(id.getCommandId());
    }
};
