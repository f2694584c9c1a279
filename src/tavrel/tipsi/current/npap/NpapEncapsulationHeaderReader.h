// Reads the NPAP header at the start of an arriving datagram.
#pragma once

#include <memory>

#include "platform/lang/ByteBuffer.h"
#include "tavrel/tipsi/current/npap/NpapEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

class NpapEncapsulationHeaderReader {
  public:
    // Reads one header at the buffer's position and leaves the position where the packet
    // starts. IllegalArgumentException with the texts of the header's checks for bytes that
    // are no header; BufferUnderflowException for too few bytes.
    static std::shared_ptr<const NpapEncapsulationHeader> readHeader(
        platform::lang::ByteBuffer& src);
};

}  // namespace tavrel::tipsi::current::npap
