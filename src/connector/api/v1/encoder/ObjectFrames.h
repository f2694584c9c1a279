// What the two binary-frame encoders share: one value to one object stream and back, with the
// failures their callers expect.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Object.h"

namespace connector::api::v1::encoder {

class ObjectFrames {
  public:
    // The stream of one value. Throws SerializationException carrying the writer's failure.
    static std::vector<std::uint8_t> write(const platform::lang::Ref& value);
    // The bytes between the buffer's position and limit: the frame's own bytes.
    static std::span<const std::uint8_t> frameOf(const platform::lang::ByteBuffer& buffer);
    // The value of a frame. Throws SerializationException carrying the reader's failure.
    static platform::lang::Ref read(std::span<const std::uint8_t> frame);
    // Throws the ClassCastException for a frame whose value (or none) is not the expected one.
    [[noreturn]] static void wrongClass(const platform::lang::Ref& value,
                                        std::string_view expectedClass);

    ObjectFrames() = delete;
};

}  // namespace connector::api::v1::encoder
