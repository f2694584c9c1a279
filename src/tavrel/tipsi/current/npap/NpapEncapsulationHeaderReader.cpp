#include "tavrel/tipsi/current/npap/NpapEncapsulationHeaderReader.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "tavrel/tipsi/current/npap/NpapHostCommandEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseAcknowledgementEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {

using platform::lang::IllegalArgumentException;

std::shared_ptr<const NpapEncapsulationHeader> NpapEncapsulationHeaderReader::readHeader(
    platform::lang::ByteBuffer& src) {
    if (src.get() != NpapEncapsulationHeader::NPAP_HEADER_BYTE)
        throw IllegalArgumentException("Invalid encapsulation packet header byte.");
    const std::int8_t operationCode = src.get();
    const std::int8_t at = src.get();
    const std::int8_t printerDigit = src.get();
    if (at != NpapEncapsulationHeader::NPAP_AT)
        throw IllegalArgumentException(
            "Third packet byte is different than 0x40. This is not supported.");
    const auto printer = static_cast<std::int8_t>(printerDigit - 0x30);
    // The operation's fields are read before the printer number is checked (by the header's
    // constructor), so a short datagram underflows even when its digit is wrong too.
    switch (static_cast<std::uint8_t>(operationCode)) {
        case NpapEncapsulationHeader::HOST_COMMAND_OPERATION_CODE: {
            const std::int32_t transactionId = src.getInt();
            return std::make_shared<NpapHostCommandEncapsulationHeader>(printer, transactionId);
        }
        case NpapEncapsulationHeader::PRINTER_RESPONSE_OPERATION_CODE: {
            const std::int16_t packetId = src.getShort();
            const auto sequence = static_cast<std::uint16_t>(src.getShort());
            const std::int32_t transactionId = src.getInt();
            return std::make_shared<NpapPrinterResponseEncapsulationHeader>(
                printer, packetId, sequence, transactionId);
        }
        case NpapEncapsulationHeader::PRINTER_RESPONSE_ACKNOWLEDGEMENT_OPERATION_CODE: {
            const std::int16_t packetId = src.getShort();
            return std::make_shared<NpapPrinterResponseAcknowledgementEncapsulationHeader>(
                printer, packetId);
        }
        default:
            throw IllegalArgumentException("Illegal operation code " +
                                           std::to_string(operationCode));
    }
}

}  // namespace tavrel::tipsi::current::npap
