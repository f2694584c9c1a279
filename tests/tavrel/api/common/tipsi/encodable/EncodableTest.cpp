#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/lang/ByteBuffer.h"
#include "tavrel/api/common/tipsi/encodable/ByteArrayTipsiEncodeable.h"
#include "tavrel/api/common/tipsi/encodable/ByteBufferTipsiEncodeable.h"

namespace tavrel::api::common::tipsi::encodable {
namespace {

using platform::lang::ByteBuffer;
using Bytes = std::vector<std::uint8_t>;

// Writes its bytes at the buffer's position, however many the length allows.
class Writes final : public ByteBufferTipsiEncodeable {
  public:
    Writes(std::int32_t length, Bytes bytes)
        : ByteBufferTipsiEncodeable(length), bytes_(std::move(bytes)) {}
    void write(ByteBuffer& dst) const override { dst.put(bytes_); }

  private:
    Bytes bytes_;
};

TEST(ByteBufferTipsiEncodeable, ToBytesIsExactlyTheLengthZeroFilled) {
    struct Case {
        std::int32_t length;
        Bytes written;
        Bytes expected;
    } cases[] = {
        {6, {0xA5, 0x01}, {0xA5, 0x01, 0, 0, 0, 0}},
        {2, {0xA5, 0x01}, {0xA5, 0x01}},
        {0, {}, {}},
        {3, {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Writes encodable(c.length, c.written);
        EXPECT_EQ(encodable.getLength(), c.length);
        EXPECT_EQ(encodable.toBytes(), c.expected) << "length " << c.length;
    }
}

TEST(ByteBufferTipsiEncodeable, WritingMoreThanTheLengthFails) {
    EXPECT_THROW(Writes(1, {1, 2}).toBytes(), platform::lang::BufferOverflowException);
    EXPECT_THROW(Writes(-1, {}).toBytes(), platform::lang::IllegalArgumentException);
}

TEST(ByteBufferTipsiEncodeable, WritesAtTheCallersPosition) {
    auto buffer = ByteBuffer::allocate(5);
    buffer.position(2);
    Writes(2, {7, 8}).write(buffer);
    EXPECT_EQ(buffer.position(), 4u);
    EXPECT_EQ(Bytes(buffer.array().begin(), buffer.array().end()), (Bytes{0, 0, 7, 8, 0}));
}

TEST(ByteArrayTipsiEncodeable, KeepsAPrivateCopy) {
    Bytes source{1, 2, 3};
    const ByteArrayTipsiEncodeable encodable(source);
    source[0] = 9;
    EXPECT_EQ(encodable.getLength(), 3);
    EXPECT_EQ(encodable.toBytes(), (Bytes{1, 2, 3}));

    auto buffer = ByteBuffer::allocate(4);
    buffer.put(std::int8_t{5});
    encodable.write(buffer);
    EXPECT_EQ(Bytes(buffer.array().begin(), buffer.array().end()), (Bytes{5, 1, 2, 3}));
    EXPECT_THROW(encodable.write(buffer), platform::lang::BufferOverflowException);

    std::ostringstream out;
    encodable.write(out);
    EXPECT_EQ(out.str(), std::string("\x01\x02\x03", 3));
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    EXPECT_THROW(encodable.write(failed), platform::lang::IOException);
}

}  // namespace
}  // namespace tavrel::api::common::tipsi::encodable
