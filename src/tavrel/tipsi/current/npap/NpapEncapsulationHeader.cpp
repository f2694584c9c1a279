#include "tavrel/tipsi/current/npap/NpapEncapsulationHeader.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/encodable/ByteBufferTipsiEncodeable.h"

namespace tavrel::tipsi::current::npap {

namespace {

// Headers never change, so the view keeps the header's bytes rather than the header itself and
// may outlive it.
class HeaderEncodeable final : public api::common::tipsi::encodable::ByteBufferTipsiEncodeable {
  public:
    explicit HeaderEncodeable(const NpapEncapsulationHeader& header)
        : ByteBufferTipsiEncodeable(4 + header.getAdditionalParametersLength()) {
        auto buffer = platform::lang::ByteBuffer::allocate(
            static_cast<std::size_t>(4 + header.getAdditionalParametersLength()));
        header.writeFirstFourBytes(buffer);
        header.writeAdditionalParameters(buffer);
        bytes_ = buffer.takeArray();
    }
    void write(platform::lang::ByteBuffer& dst) const override { dst.put(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

NpapEncapsulationHeader::NpapEncapsulationHeader(std::int8_t printerId) : printerId_(printerId) {
    if (printerId < 1 || printerId > 9)
        throw platform::lang::IllegalArgumentException("Invalid printer id " +
                                                       std::to_string(printerId));
}

std::unique_ptr<api::common::tipsi::encodable::AbstractTipsiEncodeable>
NpapEncapsulationHeader::asNpaTipsiEncodeable() const {
    return std::make_unique<HeaderEncodeable>(*this);
}

void NpapEncapsulationHeader::writeFirstFourBytes(platform::lang::ByteBuffer& dst) const {
    dst.put(NPAP_HEADER_BYTE);
    dst.put(getOperationCode());
    dst.put(NPAP_AT);
    dst.put(static_cast<std::int8_t>(0x30 + printerId_));
}

}  // namespace tavrel::tipsi::current::npap
