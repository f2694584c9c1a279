#include "tavrel/api/common/tipsi/encodable/ByteArrayTipsiEncodeable.h"

#include "platform/lang/Exceptions.h"

namespace tavrel::api::common::tipsi::encodable {

void ByteArrayTipsiEncodeable::write(std::ostream& dst) const {
    dst.write(reinterpret_cast<const char*>(data_.data()),
              static_cast<std::streamsize>(data_.size()));
    if (!dst) throw platform::lang::IOException("Write to output stream failed");
}

}  // namespace tavrel::api::common::tipsi::encodable
