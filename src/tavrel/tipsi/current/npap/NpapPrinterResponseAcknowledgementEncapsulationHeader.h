// The 6-byte acknowledgement of one printer-response datagram: operation 3 and the packet id
// copied from the response.
#pragma once

#include <cstdint>

#include "tavrel/tipsi/current/npap/NpapEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

class NpapPrinterResponseAcknowledgementEncapsulationHeader final : public NpapEncapsulationHeader {
  public:
    NpapPrinterResponseAcknowledgementEncapsulationHeader(std::int8_t printerId,
                                                          std::int16_t encapsulationPacketId)
        : NpapEncapsulationHeader(printerId), encapsulationPacketId_(encapsulationPacketId) {}

    std::int16_t getEncapsulationPacketId() const noexcept { return encapsulationPacketId_; }

    std::int32_t getAdditionalParametersLength() const override { return 2; }
    std::int8_t getOperationCode() const override {
        return PRINTER_RESPONSE_ACKNOWLEDGEMENT_OPERATION_CODE;
    }
    void writeAdditionalParameters(platform::lang::ByteBuffer& dst) const override {
        dst.putShort(encapsulationPacketId_);
    }

  private:
    std::int16_t encapsulationPacketId_;
};

}  // namespace tavrel::tipsi::current::npap
