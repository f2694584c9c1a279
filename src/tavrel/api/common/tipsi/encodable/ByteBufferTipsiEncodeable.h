// An encodable of a length fixed at construction whose subclass writes its bytes into a
// buffer of exactly that length.
#pragma once

#include <cstdint>
#include <vector>

#include "tavrel/api/common/tipsi/encodable/AbstractTipsiEncodeable.h"

namespace tavrel::api::common::tipsi::encodable {

class ByteBufferTipsiEncodeable : public AbstractTipsiEncodeable {
  public:
    std::int32_t getLength() const override { return length_; }
    // A zero-filled buffer of getLength() bytes after write() has run on it; bytes the subclass
    // does not write stay zero, and writing more than getLength() bytes fails with
    // BufferOverflowException. A negative length fails with IllegalArgumentException.
    std::vector<std::uint8_t> toBytes() const override;

  protected:
    explicit ByteBufferTipsiEncodeable(std::int32_t length) : length_(length) {}

  private:
    std::int32_t length_;
};

}  // namespace tavrel::api::common::tipsi::encodable
