#include "connector/api/v1/encoder/ObjectFrames.h"

#include "connector/api/v1/stream/StreamCatalog.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/exception/SerializationException.h"

namespace connector::api::v1::encoder {

using tavrel::api::common::exception::SerializationException;

std::vector<std::uint8_t> ObjectFrames::write(const platform::lang::Ref& value) {
    try {
        return stream::StreamCatalog::write(value);
    } catch (const std::exception&) {
        throw SerializationException(std::current_exception());
    }
}

std::span<const std::uint8_t> ObjectFrames::frameOf(const platform::lang::ByteBuffer& buffer) {
    return buffer.array().subspan(buffer.position(), buffer.remaining());
}

platform::lang::Ref ObjectFrames::read(std::span<const std::uint8_t> frame) {
    try {
        return stream::StreamCatalog::read(frame);
    } catch (const std::exception&) {
        throw SerializationException(std::current_exception());
    }
}

void ObjectFrames::wrongClass(const platform::lang::Ref& value, std::string_view expectedClass) {
    throw platform::lang::ClassCastException(
        (value ? "class " + std::string(value->javaClassName()) : std::string("null")) +
        " cannot be cast to class " + std::string(expectedClass));
}

}  // namespace connector::api::v1::encoder
