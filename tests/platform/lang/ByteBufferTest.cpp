#include "platform/lang/ByteBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace platform::lang {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes contents(const ByteBuffer& buffer) {
    return Bytes(buffer.array().begin(), buffer.array().end());
}

TEST(ByteBuffer, WritesBigEndianAtThePosition) {
    auto buffer = ByteBuffer::allocate(18);
    const Bytes raw{0xDE, 0xAD};
    buffer.put(std::int8_t{-91}).putShort(0x1234).putInt(-2).putLong(0x0102030405060708LL).put(raw);
    EXPECT_EQ(buffer.position(), 17u);
    EXPECT_EQ(buffer.remaining(), 1u);
    EXPECT_EQ(contents(buffer), (Bytes{0xA5, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x03,
                                       0x04, 0x05, 0x06, 0x07, 0x08, 0xDE, 0xAD, 0x00}));

    buffer.flip();
    EXPECT_EQ(buffer.limit(), 17u);
    EXPECT_EQ(buffer.get(), -91);
    EXPECT_EQ(buffer.getShort(), 0x1234);
    EXPECT_EQ(buffer.getInt(), -2);
    EXPECT_EQ(buffer.getLong(), 0x0102030405060708LL);
    Bytes tail(2);
    buffer.get(tail);
    EXPECT_EQ(tail, raw);
    EXPECT_FALSE(buffer.hasRemaining());
}

TEST(ByteBuffer, ReadsSignedValuesFromWrappedBytes) {
    auto buffer = ByteBuffer::wrap(Bytes{0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00, 0x7F});
    EXPECT_EQ(buffer.getShort(), -2);
    EXPECT_EQ(buffer.getInt(), INT32_MIN);
    EXPECT_EQ(buffer.get(), 127);
    EXPECT_EQ(buffer.get(0), -1) << "absolute reads leave the position alone";
    EXPECT_EQ(buffer.position(), 7u);
}

TEST(ByteBuffer, WrapWithOffsetSetsPositionAndLimit) {
    auto buffer = ByteBuffer::wrap(Bytes{1, 2, 3, 4, 5}, 1, 3);
    EXPECT_EQ(buffer.position(), 1u);
    EXPECT_EQ(buffer.limit(), 4u);
    EXPECT_EQ(buffer.capacity(), 5u);
    EXPECT_EQ(buffer.getShort(), 0x0203);
    EXPECT_THROW(ByteBuffer::wrap(Bytes{1, 2}, 1, 2), IndexOutOfBoundsException);
    EXPECT_THROW(ByteBuffer::wrap(Bytes{1, 2}, 3, 0), IndexOutOfBoundsException);
}

// Every access past the limit fails without moving the position or touching a byte.
TEST(ByteBuffer, RefusesAccessPastTheLimit) {
    struct Case {
        const char* what;
        std::size_t remaining;
        std::function<void(ByteBuffer&)> access;
        bool overflow;  // else underflow
    } cases[] = {
        {"get", 0, [](ByteBuffer& b) { b.get(); }, false},
        {"getShort", 1, [](ByteBuffer& b) { b.getShort(); }, false},
        {"getInt", 3, [](ByteBuffer& b) { b.getInt(); }, false},
        {"getLong", 7, [](ByteBuffer& b) { b.getLong(); }, false},
        {"get bytes", 2,
         [](ByteBuffer& b) {
             Bytes dst(3);
             b.get(dst);
         },
         false},
        {"put", 0, [](ByteBuffer& b) { b.put(std::int8_t{1}); }, true},
        {"putShort", 1, [](ByteBuffer& b) { b.putShort(1); }, true},
        {"putInt", 3, [](ByteBuffer& b) { b.putInt(1); }, true},
        {"putLong", 7, [](ByteBuffer& b) { b.putLong(1); }, true},
        {"put bytes", 2,
         [](ByteBuffer& b) {
             b.put(Bytes{1, 2, 3});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto buffer = ByteBuffer::allocate(10);
        buffer.position(1).limit(1 + c.remaining);
        try {
            c.access(buffer);
            ADD_FAILURE() << "no failure";
        } catch (const BufferOverflowException& e) {
            EXPECT_TRUE(c.overflow);
            EXPECT_FALSE(e.getMessage().has_value()) << "the failure carries no text";
        } catch (const BufferUnderflowException& e) {
            EXPECT_FALSE(c.overflow);
            EXPECT_FALSE(e.getMessage().has_value());
        }
        EXPECT_EQ(buffer.position(), 1u);
        EXPECT_EQ(contents(buffer), Bytes(10, 0));
    }
}

TEST(ByteBuffer, RefusesIndexesOutsideItsBounds) {
    auto buffer = ByteBuffer::allocate(4);
    buffer.limit(2);
    EXPECT_THROW(buffer.get(2), IndexOutOfBoundsException);
    EXPECT_THROW(buffer.put(std::size_t{2}, std::int8_t{1}), IndexOutOfBoundsException);
    EXPECT_THROW(buffer.position(3), IllegalArgumentException);
    EXPECT_THROW(buffer.limit(5), IllegalArgumentException);
    buffer.put(std::size_t{1}, std::int8_t{9});
    EXPECT_EQ(buffer.get(1), 9);
}

TEST(ByteBuffer, PositionAndLimitFollowJavaRules) {
    auto buffer = ByteBuffer::allocate(8);
    buffer.position(6).limit(4);
    EXPECT_EQ(buffer.position(), 4u) << "a smaller limit pulls the position back";
    buffer.clear();
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.limit(), 8u);
    buffer.putInt(7).flip();
    EXPECT_EQ(buffer.limit(), 4u);
    buffer.getShort();
    buffer.rewind();
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.limit(), 4u);

    auto bytes = buffer.takeArray();
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_THROW(buffer.get(), BufferUnderflowException);
}

}  // namespace
}  // namespace platform::lang
