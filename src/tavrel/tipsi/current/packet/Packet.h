// One TIPSI packet: its header and its share of the message data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/encodable/ByteBufferTipsiEncodeable.h"
#include "tavrel/tipsi/current/packet/PacketHeader.h"

namespace tavrel::tipsi::current::packet {

// A length field below 2 claims a negative number of data bytes.
using NegativeArraySizeException = platform::lang::Failure<"java.lang.NegativeArraySizeException",
                                                           platform::lang::RuntimeException>;

class Packet final : public api::common::tipsi::encodable::ByteBufferTipsiEncodeable {
  public:
    static constexpr std::int8_t START_OF_PACKET_BYTE = PacketHeader::START_OF_PACKET_BYTE;

    // The encodable length is the header's: 5 + its data length.
    Packet(std::shared_ptr<const PacketHeader> header, std::vector<std::uint8_t> dataField);

    const std::shared_ptr<const PacketHeader>& getHeader() const noexcept { return header_; }
    const std::vector<std::uint8_t>& getDataField() const noexcept { return dataField_; }

    // The header's five bytes, then the data.
    void write(platform::lang::ByteBuffer& dst) const override;

    // Read one packet at the buffer's position: IllegalArgumentException without text when it
    // does not start with 0xA5, NegativeArraySizeException for a length field below 2,
    // BufferUnderflowException when the bytes run out.
    static Packet readCommandPacket(platform::lang::ByteBuffer& src);
    static Packet readResponsePacket(platform::lang::ByteBuffer& src);
    static std::int32_t readStartOfPacketAndLength(platform::lang::ByteBuffer& src) {
        return PacketHeader::readStartOfPacketAndLength(src);
    }

  private:
    std::shared_ptr<const PacketHeader> header_;
    std::vector<std::uint8_t> dataField_;
};

}  // namespace tavrel::tipsi::current::packet
