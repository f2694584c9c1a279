// The 12-byte NPAP header of a printer response: operation 1, the packet id the
// acknowledgement echoes, the packet's place in its message, and the transaction id.
#pragma once

#include <cstdint>

#include "tavrel/tipsi/current/npap/NpapMessageEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

class NpapPrinterResponseEncapsulationHeader final : public NpapMessageEncapsulationHeader {
  public:
    // `encapsulationPacketSequenceNumber` holds the unsigned 16-bit wire value.
    NpapPrinterResponseEncapsulationHeader(std::int8_t printerId,
                                           std::int16_t encapsulationPacketId,
                                           std::int32_t encapsulationPacketSequenceNumber,
                                           std::int64_t transactionId)
        : NpapMessageEncapsulationHeader(printerId, transactionId),
          encapsulationPacketId_(encapsulationPacketId),
          encapsulationPacketSequenceNumber_(encapsulationPacketSequenceNumber) {}

    std::int16_t getEncapsulationPacketId() const noexcept { return encapsulationPacketId_; }
    std::int32_t getEncapsulationPacketSequenceNumber() const noexcept {
        return encapsulationPacketSequenceNumber_;
    }

    std::int32_t getAdditionalParametersLength() const override { return 8; }
    std::int8_t getOperationCode() const override { return PRINTER_RESPONSE_OPERATION_CODE; }
    void writeAdditionalParameters(platform::lang::ByteBuffer& dst) const override {
        dst.putShort(encapsulationPacketId_);
        dst.putShort(static_cast<std::int16_t>(encapsulationPacketSequenceNumber_));
        dst.putInt(static_cast<std::int32_t>(getTransactionId()));
    }

  private:
    std::int16_t encapsulationPacketId_;
    std::int32_t encapsulationPacketSequenceNumber_;
};

}  // namespace tavrel::tipsi::current::npap
