// The five bytes that start a TIPSI packet: 0xA5, the length (data + 2), the flag byte and the
// command or logical-unit byte. Commands and answers lay out the flag byte differently.
#pragma once

#include <cstdint>

#include "platform/lang/ByteBuffer.h"
#include "tavrel/api/common/tipsi/encodable/ByteBufferTipsiEncodeable.h"

namespace tavrel::tipsi::current::packet {

class PacketHeader : public api::common::tipsi::encodable::ByteBufferTipsiEncodeable {
  public:
    static constexpr std::int8_t START_OF_PACKET_BYTE = static_cast<std::int8_t>(0xA5);
    static constexpr std::int32_t HEADER_LENGTH = 5;

    std::int8_t getFlags() const noexcept { return flags_; }
    std::int8_t getCommandOrLu() const noexcept { return commandOrLu_; }
    // The number of data bytes in the packet.
    std::int16_t getDataLength() const noexcept { return dataLength_; }
    // Bit `pos` of the flag byte, 0 being the least significant.
    bool getFlag(std::int8_t pos) const noexcept { return ((flags_ >> pos) & 1) != 0; }
    // More packets of the message follow.
    bool getContinueFlag() const noexcept { return getFlag(5); }

    void write(platform::lang::ByteBuffer& dst) const override;

    // Checks the start byte (IllegalArgumentException without text otherwise) and returns the
    // length field as an unsigned value.
    static std::int32_t readStartOfPacketAndLength(platform::lang::ByteBuffer& src);

  protected:
    // The encodable length is that of the whole packet: 5 + dataLength.
    PacketHeader(std::int8_t flags, std::int8_t commandOrLu, std::int16_t dataLength)
        : ByteBufferTipsiEncodeable(HEADER_LENGTH + dataLength),
          flags_(flags),
          commandOrLu_(commandOrLu),
          dataLength_(dataLength) {}

  private:
    std::int8_t flags_;
    std::int8_t commandOrLu_;
    std::int16_t dataLength_;
};

}  // namespace tavrel::tipsi::current::packet
