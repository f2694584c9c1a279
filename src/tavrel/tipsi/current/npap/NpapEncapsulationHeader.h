// The NPAP encapsulation header that starts every TIPSI datagram: 0x01, the operation code,
// 0x40 and the printer's digit, then fields of the operation.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/lang/ByteBuffer.h"
#include "tavrel/api/common/tipsi/encodable/AbstractTipsiEncodeable.h"

namespace tavrel::tipsi::current::npap {

class NpapEncapsulationHeader {
  public:
    static constexpr std::int8_t NPAP_HEADER_BYTE = 0x01;
    static constexpr std::int8_t HOST_COMMAND_OPERATION_CODE = 0;
    static constexpr std::int8_t PRINTER_RESPONSE_OPERATION_CODE = 1;
    static constexpr std::int8_t PRINTER_RESPONSE_ACKNOWLEDGEMENT_OPERATION_CODE = 3;
    static constexpr std::int8_t NPAP_AT = 0x40;

    virtual ~NpapEncapsulationHeader() = default;

    // The header as an encodable of 4 + getAdditionalParametersLength() bytes.
    std::unique_ptr<api::common::tipsi::encodable::AbstractTipsiEncodeable> asNpaTipsiEncodeable()
        const;
    // The size of the operation's fields after byte 3.
    virtual std::int32_t getAdditionalParametersLength() const = 0;
    virtual std::int8_t getOperationCode() const = 0;
    virtual void writeAdditionalParameters(platform::lang::ByteBuffer& dst) const = 0;
    // 0x01, the operation code, 0x40, 0x30 + printer number.
    void writeFirstFourBytes(platform::lang::ByteBuffer& dst) const;

    // The printer number 1 to 9 (not its digit).
    std::int8_t getPrinterId() const noexcept { return printerId_; }

  protected:
    // IllegalArgumentException "Invalid printer id <n>" outside 1 to 9.
    explicit NpapEncapsulationHeader(std::int8_t printerId);

  private:
    std::int8_t printerId_;
};

}  // namespace tavrel::tipsi::current::npap
