#include "connector/api/v1/encoder/TaskResponseEncoder.h"

#include "connector/api/v1/encoder/ObjectFrames.h"

namespace connector::api::v1::encoder {

std::vector<std::uint8_t> TaskResponseEncoder::serialize(
    const std::shared_ptr<const TaskResponse>& object) {
    return ObjectFrames::write(object);
}

platform::lang::ByteBuffer TaskResponseEncoder::encode(
    const std::shared_ptr<const TaskResponse>& object) const {
    return platform::lang::ByteBuffer::wrap(serialize(object));
}

std::shared_ptr<const TaskResponse> TaskResponseEncoder::decode(
    const platform::lang::ByteBuffer& bytes) const {
    return decode(ObjectFrames::frameOf(bytes));
}

std::shared_ptr<const TaskResponse> TaskResponseEncoder::decode(
    std::span<const std::uint8_t> frame) const {
    const platform::lang::Ref value = ObjectFrames::read(frame);
    auto typed = std::dynamic_pointer_cast<const TaskResponse>(value);
    if (!typed) ObjectFrames::wrongClass(value, TaskResponse::JAVA_CLASS_NAME);
    return typed;
}

}  // namespace connector::api::v1::encoder
