#include "tavrel/tipsi/current/packet/PacketHeader.h"

#include "platform/lang/Exceptions.h"

namespace tavrel::tipsi::current::packet {

void PacketHeader::write(platform::lang::ByteBuffer& dst) const {
    dst.put(START_OF_PACKET_BYTE);
    dst.putShort(static_cast<std::int16_t>(dataLength_ + 2));
    dst.put(flags_);
    dst.put(commandOrLu_);
}

std::int32_t PacketHeader::readStartOfPacketAndLength(platform::lang::ByteBuffer& src) {
    if (src.get() != START_OF_PACKET_BYTE) throw platform::lang::IllegalArgumentException();
    return static_cast<std::uint16_t>(src.getShort());
}

}  // namespace tavrel::tipsi::current::packet
