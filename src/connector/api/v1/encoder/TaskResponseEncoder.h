// The binary frame of a TaskResponse: exactly one object stream (magic 0xACED, version 5, the
// TaskResponse, nothing after it). Stateless; one instance may serve any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "connector/api/v1/TaskResponse.h"
#include "platform/lang/ByteBuffer.h"

namespace connector::api::v1::encoder {

class TaskResponseEncoder {
  public:
    // The frame's bytes. Throws SerializationException (cause: the failure) for a value that
    // cannot be written.
    static std::vector<std::uint8_t> serialize(const std::shared_ptr<const TaskResponse>& object);

    // A buffer over a new array holding the stream, position 0, limit at its end.
    platform::lang::ByteBuffer encode(const std::shared_ptr<const TaskResponse>& object) const;

    // The TaskResponse of a frame: the buffer's bytes from its position to its limit; bytes after
    // the first object are ignored. Throws SerializationException (cause: the read failure)
    // for a stream that is malformed, too large or names a class outside the catalogue, and
    // ClassCastException when the object is not a TaskResponse (or absent).
    std::shared_ptr<const TaskResponse> decode(const platform::lang::ByteBuffer& bytes) const;
    std::shared_ptr<const TaskResponse> decode(std::span<const std::uint8_t> frame) const;

    bool willDecode(const platform::lang::ByteBuffer&) const noexcept { return true; }
};

}  // namespace connector::api::v1::encoder
