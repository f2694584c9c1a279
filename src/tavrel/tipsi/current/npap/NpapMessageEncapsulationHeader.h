// The NPAP header of a datagram that carries a TIPSI packet: it names the transaction.
#pragma once

#include <cstdint>

#include "tavrel/tipsi/current/npap/NpapEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

class NpapMessageEncapsulationHeader : public NpapEncapsulationHeader {
  public:
    // Only the low 32 bits travel.
    std::int64_t getTransactionId() const noexcept { return transactionId_; }

  protected:
    NpapMessageEncapsulationHeader(std::int8_t printerId, std::int64_t transactionId)
        : NpapEncapsulationHeader(printerId), transactionId_(transactionId) {}

  private:
    std::int64_t transactionId_;
};

}  // namespace tavrel::tipsi::current::npap
