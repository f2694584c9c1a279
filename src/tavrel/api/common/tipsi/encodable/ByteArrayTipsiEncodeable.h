// An encodable over a private copy of a byte array.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "tavrel/api/common/tipsi/encodable/AbstractTipsiEncodeable.h"

namespace tavrel::api::common::tipsi::encodable {

class ByteArrayTipsiEncodeable final : public AbstractTipsiEncodeable {
  public:
    explicit ByteArrayTipsiEncodeable(std::span<const std::uint8_t> data)
        : data_(data.begin(), data.end()) {}

    std::int32_t getLength() const override { return static_cast<std::int32_t>(data_.size()); }
    // A new copy of the bytes.
    std::vector<std::uint8_t> toBytes() const override { return data_; }
    // BufferOverflowException, writing nothing, when the buffer has too little room.
    void write(platform::lang::ByteBuffer& dst) const override { dst.put(data_); }
    // IOException when the stream fails.
    void write(std::ostream& dst) const;

  private:
    std::vector<std::uint8_t> data_;
};

}  // namespace tavrel::api::common::tipsi::encodable
