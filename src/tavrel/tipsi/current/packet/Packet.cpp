#include "tavrel/tipsi/current/packet/Packet.h"

#include <string>

#include "tavrel/tipsi/current/packet/CommandPacketHeader.h"
#include "tavrel/tipsi/current/packet/ResponsePacketHeader.h"

namespace tavrel::tipsi::current::packet {

namespace {

struct RawPacket {
    std::int8_t flags;
    std::int8_t commandOrLu;
    std::vector<std::uint8_t> data;
};

RawPacket readRaw(platform::lang::ByteBuffer& src) {
    const std::int32_t length = PacketHeader::readStartOfPacketAndLength(src);
    const std::int8_t flags = src.get();
    const std::int8_t commandOrLu = src.get();
    const std::int32_t dataLength = length - 2;
    if (dataLength < 0) throw NegativeArraySizeException(std::to_string(dataLength));
    // Checked before allocating, so a length field never sizes memory beyond the datagram.
    if (static_cast<std::size_t>(dataLength) > src.remaining())
        throw platform::lang::BufferUnderflowException();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataLength));
    src.get(data);
    return {flags, commandOrLu, std::move(data)};
}

}  // namespace

Packet::Packet(std::shared_ptr<const PacketHeader> header, std::vector<std::uint8_t> dataField)
    : ByteBufferTipsiEncodeable(header ? header->getLength() : PacketHeader::HEADER_LENGTH),
      header_(std::move(header)),
      dataField_(std::move(dataField)) {
    if (!header_) throw platform::lang::NullPointerException();
}

void Packet::write(platform::lang::ByteBuffer& dst) const {
    header_->write(dst);
    dst.put(dataField_);
}

Packet Packet::readCommandPacket(platform::lang::ByteBuffer& src) {
    auto raw = readRaw(src);
    auto header = std::make_shared<CommandPacketHeader>(raw.flags, raw.commandOrLu,
                                                        static_cast<std::int16_t>(raw.data.size()));
    return Packet(std::move(header), std::move(raw.data));
}

Packet Packet::readResponsePacket(platform::lang::ByteBuffer& src) {
    auto raw = readRaw(src);
    auto header = std::make_shared<ResponsePacketHeader>(
        raw.flags, raw.commandOrLu, static_cast<std::int16_t>(raw.data.size()));
    return Packet(std::move(header), std::move(raw.data));
}

}  // namespace tavrel::tipsi::current::packet
