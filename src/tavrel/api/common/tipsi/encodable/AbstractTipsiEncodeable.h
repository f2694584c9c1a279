// The base of everything that turns itself into TIPSI bytes: packets, packet headers and NPAP
// headers write themselves into a big-endian byte buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/lang/ByteBuffer.h"

namespace tavrel::api::common::tipsi::encodable {

class AbstractTipsiEncodeable {
  public:
    virtual ~AbstractTipsiEncodeable() = default;

    // The encoded bytes, exactly getLength() of them.
    virtual std::vector<std::uint8_t> toBytes() const = 0;
    // Puts the encoded bytes at the buffer's position.
    virtual void write(platform::lang::ByteBuffer& dst) const = 0;
    virtual std::int32_t getLength() const = 0;

  protected:
    AbstractTipsiEncodeable() = default;
    AbstractTipsiEncodeable(const AbstractTipsiEncodeable&) = default;
    AbstractTipsiEncodeable& operator=(const AbstractTipsiEncodeable&) = default;
};

}  // namespace tavrel::api::common::tipsi::encodable
