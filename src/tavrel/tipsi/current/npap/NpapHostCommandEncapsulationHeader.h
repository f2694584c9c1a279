// The 8-byte NPAP header of a host command: operation 0 and the 32-bit transaction id.
#pragma once

#include <cstdint>

#include "tavrel/tipsi/current/npap/NpapMessageEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

class NpapHostCommandEncapsulationHeader final : public NpapMessageEncapsulationHeader {
  public:
    NpapHostCommandEncapsulationHeader(std::int8_t printerId, std::int64_t transactionId)
        : NpapMessageEncapsulationHeader(printerId, transactionId) {}

    std::int32_t getAdditionalParametersLength() const override { return 4; }
    std::int8_t getOperationCode() const override { return HOST_COMMAND_OPERATION_CODE; }
    void writeAdditionalParameters(platform::lang::ByteBuffer& dst) const override {
        dst.putInt(static_cast<std::int32_t>(getTransactionId()));
    }
};

}  // namespace tavrel::tipsi::current::npap
