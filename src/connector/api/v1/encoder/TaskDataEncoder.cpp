#include "connector/api/v1/encoder/TaskDataEncoder.h"

#include "connector/api/v1/encoder/ObjectFrames.h"

namespace connector::api::v1::encoder {

std::vector<std::uint8_t> TaskDataEncoder::serialize(
    const std::shared_ptr<const TaskData>& object) {
    return ObjectFrames::write(object);
}

platform::lang::ByteBuffer TaskDataEncoder::encode(
    const std::shared_ptr<const TaskData>& object) const {
    return platform::lang::ByteBuffer::wrap(serialize(object));
}

std::shared_ptr<const TaskData> TaskDataEncoder::decode(
    const platform::lang::ByteBuffer& bytes) const {
    return decode(ObjectFrames::frameOf(bytes));
}

std::shared_ptr<const TaskData> TaskDataEncoder::decode(std::span<const std::uint8_t> frame) const {
    const platform::lang::Ref value = ObjectFrames::read(frame);
    auto typed = std::dynamic_pointer_cast<const TaskData>(value);
    if (!typed) ObjectFrames::wrongClass(value, TaskData::JAVA_CLASS_NAME);
    return typed;
}

}  // namespace connector::api::v1::encoder
