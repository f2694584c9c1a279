// The stream grammar: exact bytes and handles of the writer, and every refusal of the reader,
// with hand-made streams over the standard classes and a few test classes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Enum.h"
#include "platform/objectstream/BasicCatalog.h"
#include "platform/objectstream/EnumBinding.h"
#include "platform/objectstream/ModifiedUtf8.h"
#include "platform/objectstream/ObjectBinding.h"
#include "platform/objectstream/ObjectReader.h"
#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StandardClasses.h"
#include "platform/objectstream/StreamBytes.h"
#include "platform/objectstream/StreamDumper.h"
#include "platform/objectstream/StreamExceptions.h"

namespace {

namespace lang = platform::lang;
namespace os = platform::objectstream;
using objectstream_test::StreamBytes;
using Bytes = std::vector<std::uint8_t>;

class Color final : public lang::EnumConstant {
  public:
    Color(std::string name, int ordinal) : EnumConstant(std::move(name), ordinal) {}
    std::string_view javaClassName() const noexcept override { return "test.Color"; }
    static const std::vector<std::shared_ptr<const lang::EnumConstant>>& values() {
        static const std::vector<std::shared_ptr<const lang::EnumConstant>> all{
            std::make_shared<const Color>("RED", 0), std::make_shared<const Color>("GREEN", 1)};
        return all;
    }
};

// A value whose field may name the value itself, as a failure's cause does.
class Node final : public lang::Object {
  public:
    Node(lang::Ref next, bool nextIsSelf) : next(std::move(next)), nextIsSelf(nextIsSelf) {}
    std::string_view javaClassName() const noexcept override { return "test.Node"; }
    lang::Ref next;
    bool nextIsSelf;
};

// Every primitive type, for the raw field layout.
class Primitives final : public lang::Object {
  public:
    std::string_view javaClassName() const noexcept override { return "test.Primitives"; }
    std::int8_t b = 0;
    char16_t c = 0;
    double d = 0;
    float f = 0;
    std::int32_t i = 0;
    std::int64_t j = 0;
    std::int16_t s = 0;
    bool z = false;
};

const os::ClassBinding& nodeBinding() {
    class NodeBinding final : public os::ObjectBinding<Node> {
      public:
        using ObjectBinding::ObjectBinding;
        bool acceptsSelfReference() const noexcept override { return true; }
    };
    static const NodeBinding binding(
        os::ClassBinding::Shape{"test.Node", 1, 0x02, {{'L', "next", "Ltest/Node;"}}, nullptr},
        [](os::ObjectWriter& out, const Node& n) { out.writeObject(n.next); },
        [](const os::FieldValues& f) -> lang::Ref {
            const bool self = f.getObject(0) == os::ObjectReader::selfReference();
            return std::make_shared<const Node>(self ? nullptr : f.getObject(0), self);
        });
    return binding;
}

const os::ClassBinding& primitivesBinding() {
    static const os::ObjectBinding<Primitives> binding(
        os::ClassBinding::Shape{"test.Primitives",
                                -1,
                                0x02,
                                {{'B', "b", ""},
                                 {'C', "c", ""},
                                 {'D', "d", ""},
                                 {'F', "f", ""},
                                 {'I', "i", ""},
                                 {'J', "j", ""},
                                 {'S', "s", ""},
                                 {'Z', "z", ""}},
                                nullptr},
        [](os::ObjectWriter& out, const Primitives& p) {
            out.writeByte(p.b);
            out.writeShort(static_cast<std::int16_t>(p.c));
            out.writeDouble(p.d);
            out.writeFloat(p.f);
            out.writeInt(p.i);
            out.writeLong(p.j);
            out.writeShort(p.s);
            out.writeBoolean(p.z);
        },
        [](const os::FieldValues& f) -> lang::Ref {
            auto p = std::make_shared<Primitives>();
            p->b = f.getByte(0);
            p->c = f.getChar(1);
            p->d = f.getDouble(2);
            p->f = f.getFloat(3);
            p->i = f.getInt(4);
            p->j = f.getLong(5);
            p->s = f.getShort(6);
            p->z = f.getBoolean(7);
            return p;
        });
    return binding;
}

const os::BasicCatalog& catalog() {
    static const os::BasicCatalog c = [] {
        os::BasicCatalog c;
        os::StandardClasses::addTo(c);
        static const os::EnumBinding color("test.Color", Color::values());
        c.write(typeid(Color), color);
        c.write(typeid(Node), nodeBinding());
        c.write(typeid(Primitives), primitivesBinding());
        return c;
    }();
    return c;
}

Bytes write(const lang::Ref& value) {
    os::ObjectWriter out(catalog());
    out.writeObject(value);
    return out.finish();
}

lang::Ref read(const Bytes& bytes, os::ObjectReader::Limits limits = {}) {
    os::ObjectReader in(bytes, catalog(), limits);
    return in.readStream();
}

// The example stream of one boxed 64-bit integer 5.
Bytes long5() {
    return StreamBytes().header().u8(0x73).longDesc().i64(5).bytes;
}

lang::Ref list(std::vector<lang::Ref> elements) {
    return lang::List::of(std::move(elements));
}

TEST(ObjectWriter, WritesTheBoxedLongExampleByteForByte) {
    const Bytes expected{0xAC, 0xED, 0x00, 0x05, 0x73, 0x72, 0x00, 0x0E, 'j',  'a',  'v',  'a',
                         '.',  'l',  'a',  'n',  'g',  '.',  'L',  'o',  'n',  'g',  0x3B, 0x8B,
                         0xE4, 0x90, 0xCC, 0x8F, 0x23, 0xDF, 0x02, 0x00, 0x01, 0x4A, 0x00, 0x05,
                         'v',  'a',  'l',  'u',  'e',  0x78, 0x72, 0x00, 0x10, 'j',  'a',  'v',
                         'a',  '.',  'l',  'a',  'n',  'g',  '.',  'N',  'u',  'm',  'b',  'e',
                         'r',  0x86, 0xAC, 0x95, 0x1D, 0x0B, 0x94, 0xE0, 0x8B, 0x02, 0x00, 0x00,
                         0x78, 0x70, 0,    0,    0,    0,    0,    0,    0,    5};
    EXPECT_EQ(write(lang::Long::of(5)), expected);
    EXPECT_EQ(long5(), expected);
    auto value = lang::cast<lang::Long>(read(expected));
    EXPECT_EQ(value->value(), 5);
}

TEST(ObjectReader, NumbersHandlesInStreamOrder) {
    // Long descriptor 0x7E0000, Number descriptor 0x7E0001, the Long object 0x7E0002 (the list
    // itself takes the two handles before them here, so everything moves up by two).
    const Bytes stream = StreamBytes()
                             .header()
                             .u8(0x73)
                             .linkedListDesc()  // 7E0000, list 7E0001
                             .blockInt(3)
                             .u8(0x73)
                             .longDesc()
                             .i64(5)  // 7E0002..7E0004
                             .u8(0x71)
                             .i32(0x7E0004)  // the same Long
                             .u8(0x73)
                             .u8(0x71)
                             .i32(0x7E0002)
                             .i64(6)  // descriptor by reference
                             .u8(0x78)
                             .bytes;
    auto values = lang::cast<lang::List>(read(stream));
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ(values->elements()[0], values->elements()[1]);
    EXPECT_EQ(lang::cast<lang::Long>(values->elements()[2])->value(), 6);
    EXPECT_EQ(write(values), stream);
}

TEST(ObjectWriter, WritesAnObjectMetAgainAsAReferenceAndEachDescriptorOnce) {
    auto five = lang::Long::of(5);
    const Bytes bytes = write(list({five, five, lang::Long::of(5)}));
    const Bytes expected = StreamBytes()
                               .header()
                               .u8(0x73)
                               .linkedListDesc()
                               .blockInt(3)
                               .u8(0x73)
                               .longDesc()
                               .i64(5)
                               .u8(0x71)
                               .i32(0x7E0004)
                               .u8(0x73)
                               .u8(0x71)
                               .i32(0x7E0002)
                               .i64(5)
                               .u8(0x78)
                               .bytes;
    EXPECT_EQ(bytes, expected);
}

TEST(ObjectWriter, WritesFieldTypesAndEnumNamesOncePerStream) {
    auto red = Color::values()[0];
    auto node = std::make_shared<const Node>(std::make_shared<const Node>(red, false), false);
    const Bytes stream = write(list({node, red, Color::values()[1]}));
    const Bytes expected = StreamBytes()
                               .header()
                               .u8(0x73)
                               .linkedListDesc()  // 0, 1
                               .blockInt(3)
                               .u8(0x73)
                               .classDesc("test.Node", 1, 0x02, 1)
                               .objectField('L', "next", "Ltest/Node;")
                               .u8(0x78)
                               .u8(0x70)  // 2, 3
                               .u8(0x73)
                               .u8(0x71)
                               .i32(0x7E0002)  // outer 4, inner 5
                               .u8(0x7E)
                               .classDesc("test.Color", 0, 0x12, 0)
                               .u8(0x78)  // 6
                               .classDesc("java.lang.Enum", 0, 0x12, 0)
                               .u8(0x78)
                               .u8(0x70)  // 7
                               .u8(0x74)
                               .utf("RED")  // RED 8, name 9
                               .u8(0x71)
                               .i32(0x7E0008)
                               .u8(0x7E)
                               .u8(0x71)
                               .i32(0x7E0006)
                               .u8(0x74)
                               .utf("GREEN")  // 10, 11
                               .u8(0x78)
                               .bytes;
    // The inner node's handle comes after the outer's: the outer gets 0x7E0004 right after its
    // descriptor reference, before its fields.
    std::vector<std::uint8_t> fixed = expected;
    EXPECT_EQ(stream, fixed);
    auto back = lang::cast<lang::List>(read(stream));
    EXPECT_EQ(back->elements()[1], red);
    auto outer = lang::cast<Node>(back->elements()[0]);
    EXPECT_EQ(lang::cast<Node>(outer->next)->next, red);
}

TEST(ObjectStreamText, EncodesModifiedUtf8) {
    struct Case {
        std::string text;
        Bytes encoded;
    };
    const std::vector<Case> cases{
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {std::string("a\0b", 3), {'a', 0xC0, 0x80, 'b'}},
        {"\xC3\xA9", {0xC3, 0xA9}},                                  // U+00E9
        {"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}},                        // U+20AC
        {"\xF0\x9F\x98\x80", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},  // U+1F600 as two surrogates
        {"\xFF", {0xEF, 0xBF, 0xBD}},                                // invalid UTF-8 -> U+FFFD
    };
    for (const Case& c : cases) {
        ASSERT_EQ(os::modifiedUtf8Length(c.text), c.encoded.size()) << c.text;
        Bytes out(c.encoded.size());
        os::encodeModifiedUtf8(c.text, out.data());
        EXPECT_EQ(out, c.encoded) << c.text;
        if (c.text != "\xFF") {
            EXPECT_EQ(os::decodeModifiedUtf8(c.encoded), c.text);
        }
    }
    // A lone surrogate has no UTF-8 form; a plain zero byte is read as NUL, as the JDK does.
    EXPECT_EQ(os::decodeModifiedUtf8(Bytes{'x', 0xED, 0xA0, 0xBD, 'y'}), "x\xEF\xBF\xBDy");
    EXPECT_EQ(os::decodeModifiedUtf8(Bytes{0xED, 0xB8, 0x80}), "\xEF\xBF\xBD");
    EXPECT_EQ(os::decodeModifiedUtf8(Bytes{0x00}), std::string(1, '\0'));
    for (const Bytes& bad : {Bytes{0x80}, Bytes{0xC3}, Bytes{0xE2, 0x82},
                             Bytes{0xF0, 0x9F, 0x98, 0x80}, Bytes{0xC3, 0x41}})
        EXPECT_THROW(os::decodeModifiedUtf8(bad), os::UTFDataFormatException);
}

TEST(ObjectWriter, WritesTextsOver65535BytesAsLongStrings) {
    const std::string big(65536, 'x');
    const Bytes stream = write(lang::String::of(big));
    ASSERT_EQ(stream.size(), 4u + 1 + 8 + 65536);
    EXPECT_EQ(stream[4], 0x7C);
    EXPECT_EQ(lang::cast<lang::String>(read(stream))->value(), big);
    const Bytes limit = write(lang::String::of(std::string(65535, 'y')));
    EXPECT_EQ(limit[4], 0x74);
    EXPECT_EQ(limit.size(), 4u + 3 + 65535);
}

// A stream far larger than the writer's first buffer, with one item larger than all before it:
// every byte where it belongs across the writer's blocks.
TEST(ObjectWriter, WritesLargeStreamsWhole) {
    constexpr int COUNT = 3000;
    const Bytes blob(20000, 0xAB);
    std::vector<lang::Ref> elements;
    StreamBytes expected;
    expected.header().u8(0x73).linkedListDesc().blockInt(COUNT + 1);
    for (int i = 0; i < COUNT; ++i) {
        if (i == COUNT / 2) {
            elements.push_back(lang::ByteArray::of(blob));
            expected.u8(0x75)
                .classDesc("[B", -5984413125824719648LL, 0x02, 0)
                .u8(0x78)
                .u8(0x70)
                .i32(static_cast<std::int32_t>(blob.size()))
                .raw(blob);
        }
        elements.push_back(lang::Long::of(i));
        if (i == 0)
            expected.u8(0x73).longDesc();  // 7E0002, Number 7E0003
        else
            expected.u8(0x73).u8(0x71).i32(0x7E0002);
        expected.i64(i);
    }
    expected.u8(0x78);
    const Bytes stream = write(lang::List::of(std::move(elements)));
    EXPECT_EQ(stream, expected.bytes);
    EXPECT_EQ(lang::cast<lang::List>(read(stream))->size(), static_cast<std::size_t>(COUNT + 1));
}

TEST(ObjectWriter, WritesHashCollectionsWithPowerOfTwoCapacities) {
    for (auto [size, capacity] : std::vector<std::pair<std::size_t, std::int32_t>>{
             {0, 16}, {12, 16}, {13, 32}, {24, 32}, {25, 64}, {1000, 2048}})
        EXPECT_EQ(os::StandardClasses::hashCapacity(size), capacity) << size;
    // An empty map: load factor 0.75, threshold 12, then capacity 16 and size 0.
    const Bytes stream = write(lang::Map::empty());
    const Bytes expected = StreamBytes()
                               .header()
                               .u8(0x73)
                               .hashMapDesc()
                               .raw({0x3F, 0x40, 0x00, 0x00})
                               .i32(12)
                               .u8(0x77)
                               .u8(8)
                               .i32(16)
                               .i32(0)
                               .u8(0x78)
                               .bytes;
    EXPECT_EQ(stream, expected);
    EXPECT_TRUE(lang::cast<lang::Map>(read(stream))->isEmpty());
}

TEST(ObjectStream, RoundTripsEveryPrimitiveType) {
    auto p = std::make_shared<Primitives>();
    p->b = -2;
    p->c = 0xE9;
    p->d = -1.5;
    p->f = 0.25f;
    p->i = -70000;
    p->j = INT64_MIN;
    p->s = -3;
    p->z = true;
    auto back = lang::cast<Primitives>(read(write(p)));
    EXPECT_EQ(back->b, -2);
    EXPECT_EQ(back->c, 0xE9);
    EXPECT_EQ(back->d, -1.5);
    EXPECT_EQ(back->f, 0.25f);
    EXPECT_EQ(back->i, -70000);
    EXPECT_EQ(back->j, INT64_MIN);
    EXPECT_EQ(back->s, -3);
    EXPECT_TRUE(back->z);
}

TEST(ObjectReader, DropsFieldsTheClassLacksAndZeroesFieldsTheStreamLacks) {
    const Bytes extra = StreamBytes()
                            .header()
                            .u8(0x73)
                            .classDesc("java.lang.Long", 4290774380558885855LL, 0x02, 3)
                            .primitiveField('I', "extra")
                            .primitiveField('J', "value")
                            .objectField('L', "more", "Ljava/lang/Object;")
                            .u8(0x78)
                            .numberDesc()
                            .i32(99)
                            .i64(42)
                            .u8(0x73)
                            .u8(0x71)
                            .i32(0x7E0000)
                            .i32(1)
                            .i64(1)
                            .u8(0x70)
                            .bytes;
    EXPECT_EQ(lang::cast<lang::Long>(read(extra))->value(), 42);
    const Bytes none = StreamBytes()
                           .header()
                           .u8(0x73)
                           .classDesc("java.lang.Long", 4290774380558885855LL, 0x02, 0)
                           .u8(0x78)
                           .numberDesc()
                           .bytes;
    EXPECT_EQ(lang::cast<lang::Long>(read(none))->value(), 0);
}

TEST(ObjectReader, IgnoresBytesAfterTheFirstObject) {
    Bytes stream = long5();
    stream.insert(stream.end(), {0x73, 0xFF, 0x00});
    EXPECT_EQ(lang::cast<lang::Long>(read(stream))->value(), 5);
}

// An array in a field is made only when asked for; a later reference to it must still yield
// the very object the field holds.
TEST(ObjectReader, GivesAnArrayInAFieldAndLaterReferencesToItOneIdentity) {
    const Bytes stream = StreamBytes()
                             .header()
                             .u8(0x73)
                             .linkedListDesc()  // 7E0000, the list 7E0001
                             .blockInt(3)
                             .u8(0x73)
                             .classDesc("test.Node", 1, 0x02, 1)       // 7E0002
                             .objectField('L', "next", "Ltest/Node;")  // the type 7E0003
                             .u8(0x78)
                             .u8(0x70)  // the node 7E0004
                             .u8(0x75)
                             .classDesc("[B", -5984413125824719648LL, 0x02, 0)  // 7E0005
                             .u8(0x78)
                             .u8(0x70)  // the array 7E0006
                             .i32(2)
                             .raw({0x01, 0x02})
                             .u8(0x71)
                             .i32(0x7E0006)
                             .u8(0x71)
                             .i32(0x7E0006)
                             .u8(0x78)
                             .bytes;
    const auto list = lang::cast<lang::List>(read(stream));
    ASSERT_EQ(list->size(), 3u);
    const auto node = lang::cast<Node>(list->elements()[0]);
    const auto array = lang::cast<lang::ByteArray>(list->elements()[1]);
    EXPECT_EQ(array->bytes(), (Bytes{0x01, 0x02}));
    EXPECT_EQ(node->next, list->elements()[1]);
    EXPECT_EQ(list->elements()[2], list->elements()[1]);
}

// A field's type name is a string item like any other: a later reference to it yields the text.
TEST(ObjectReader, GivesAFieldTypeReferredToAsAnObjectItsText) {
    const Bytes stream = StreamBytes()
                             .header()
                             .u8(0x73)
                             .linkedListDesc()  // 7E0000, the list 7E0001
                             .blockInt(2)
                             .u8(0x73)
                             .classDesc("test.Node", 1, 0x02, 1)       // 7E0002
                             .objectField('L', "next", "Ltest/Node;")  // the type 7E0003
                             .u8(0x78)
                             .u8(0x70)  // the node 7E0004
                             .u8(0x70)
                             .u8(0x71)
                             .i32(0x7E0003)
                             .u8(0x78)
                             .bytes;
    const auto list = lang::cast<lang::List>(read(stream));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(lang::cast<lang::String>(list->elements()[1])->value(), "Ltest/Node;");
}

TEST(ObjectReader, AcceptsASelfReferenceOnlyWhereTheClassAllowsIt) {
    // test.Node whose `next` refers to the node itself.
    const Bytes self = StreamBytes()
                           .header()
                           .u8(0x73)
                           .classDesc("test.Node", 1, 0x02, 1)
                           .objectField('L', "next", "Ltest/Node;")
                           .u8(0x78)
                           .u8(0x70)
                           .u8(0x71)
                           .i32(0x7E0002)
                           .bytes;
    EXPECT_TRUE(lang::cast<Node>(read(self))->nextIsSelf);
    // A node whose next node refers back to the outer node is a cycle.
    const Bytes cycle = StreamBytes()
                            .header()
                            .u8(0x73)
                            .classDesc("test.Node", 1, 0x02, 1)
                            .objectField('L', "next", "Ltest/Node;")
                            .u8(0x78)
                            .u8(0x70)
                            .u8(0x73)
                            .u8(0x71)
                            .i32(0x7E0000)
                            .u8(0x71)
                            .i32(0x7E0002)
                            .bytes;
    EXPECT_THROW(read(cycle), os::InvalidObjectException);
}

struct Refusal {
    const char* name;
    std::function<Bytes()> stream;
    const char* message;  // a part of the failure's text
};

class ObjectReaderRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ObjectReaderRefusal, FailsTheWholeStream) {
    const Refusal& r = GetParam();
    try {
        read(r.stream());
        FAIL() << "accepted";
    } catch (const os::ObjectStreamException& e) {
        EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    } catch (const os::UTFDataFormatException& e) {
        EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
}

StreamBytes longWith(std::uint8_t flags, char code, std::int64_t suid = 4290774380558885855LL) {
    return StreamBytes()
        .header()
        .u8(0x73)
        .classDesc("java.lang.Long", suid, flags, 1)
        .primitiveField(code, "value")
        .u8(0x78);
}

StreamBytes listOf(std::int32_t size) {
    return StreamBytes().header().u8(0x73).linkedListDesc().blockInt(size);
}

StreamBytes mapWith(float loadFactor, std::int32_t size) {
    return StreamBytes()
        .header()
        .u8(0x73)
        .hashMapDesc()
        .i32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(loadFactor)))
        .i32(12)
        .u8(0x77)
        .u8(8)
        .i32(16)
        .i32(size);
}

StreamBytes enumDesc(std::string_view name, std::uint16_t fields = 0) {
    return StreamBytes().header().u8(0x7E).classDesc(name, 0, 0x12, fields);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ObjectReaderRefusal,
    testing::Values(
        Refusal{"Empty", [] { return Bytes{}; }, "invalid stream header"},
        Refusal{"BadMagic",
                [] {
                    return Bytes{0xAC, 0xEE, 0x00, 0x05, 0x70};
                },
                "invalid stream header"},
        Refusal{"BadVersion",
                [] {
                    return Bytes{0xAC, 0xED, 0x00, 0x04, 0x70};
                },
                "invalid stream header"},
        Refusal{"NothingAfterHeader", [] { return StreamBytes().header().bytes; }, "truncated"},
        Refusal{"InvalidTypeCode", [] { return StreamBytes().header().u8(0x00).bytes; },
                "invalid type code"},
        Refusal{"TcClass", [] { return StreamBytes().header().u8(0x76).bytes; }, "not supported"},
        Refusal{"TcReset", [] { return StreamBytes().header().u8(0x79).u8(0x70).bytes; },
                "not supported"},
        Refusal{"TcException", [] { return StreamBytes().header().u8(0x7B).bytes; },
                "not supported"},
        Refusal{"ProxyDescriptor", [] { return StreamBytes().header().u8(0x73).u8(0x7D).bytes; },
                "not supported"},
        Refusal{"BlockDataAsObject", [] { return StreamBytes().header().u8(0x77).u8(0).bytes; },
                "where an object belongs"},
        Refusal{"DescriptorAsObject", [] { return StreamBytes().header().longDesc().bytes; },
                "where an object belongs"},
        Refusal{"UnknownClass",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .classDesc("java.util.Date", 1, 0x02, 0)
                        .bytes;
                },
                "java.util.Date; class not accepted"},
        Refusal{"OtherSerialVersion", [] { return longWith(0x02, 'J', 1).bytes; },
                "serialVersionUID = 1"},
        Refusal{"OtherFlags", [] { return longWith(0x03, 'J').bytes; }, "class flags"},
        Refusal{"OtherFieldType", [] { return longWith(0x02, 'I').bytes; },
                "incompatible types for field value"},
        Refusal{"InvalidFieldType", [] { return longWith(0x02, 'Q').bytes; }, "invalid type code"},
        Refusal{"DuplicateField",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .classDesc("java.lang.Long", 4290774380558885855LL, 0x02, 2)
                        .primitiveField('J', "value")
                        .primitiveField('J', "value")
                        .bytes;
                },
                "duplicate field"},
        Refusal{"ClassAnnotation",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .classDesc("java.lang.Long", 4290774380558885855LL, 0x02, 1)
                        .primitiveField('J', "value")
                        .u8(0x77)
                        .u8(0)
                        .bytes;
                },
                "class annotation"},
        Refusal{"OtherSuperClass", [] { return longWith(0x02, 'J').u8(0x70).i64(5).bytes; },
                "super class none differs from the local java.lang.Number"},
        Refusal{"DescriptorOfAnArrayForAnObject",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .classDesc("[B", -5984413125824719648LL, 0x02, 0)
                        .u8(0x78)
                        .u8(0x70)
                        .bytes;
                },
                "non-object class [B"},
        Refusal{"ObjectOfAnAbstractClass",
                [] { return StreamBytes().header().u8(0x73).numberDesc().bytes; },
                "no valid constructor"},
        Refusal{"UnassignedHandle",
                [] { return StreamBytes().header().u8(0x71).i32(0x7E0000).bytes; },
                "unassigned handle 0x7e0000"},
        Refusal{"HandleBelowTheBase", [] { return StreamBytes().header().u8(0x71).i32(5).bytes; },
                "unassigned handle"},
        Refusal{"ReferenceToADescriptorAsAnObject",
                [] { return listOf(1).u8(0x71).i32(0x7E0000).bytes; },
                "class descriptor where an object"},
        Refusal{"ReferenceToAnObjectAsADescriptor",
                [] { return listOf(1).u8(0x73).u8(0x71).i32(0x7E0001).bytes; },
                "object where a class descriptor"},
        Refusal{"ReferenceToAnObjectAsAFieldType",
                [] {
                    return listOf(2)
                        .u8(0x73)
                        .longDesc()
                        .i64(1)
                        .u8(0x73)
                        .classDesc("test.Node", 1, 0x02, 1)
                        .u8('L')
                        .utf("next")
                        .u8(0x71)
                        .i32(0x7E0004)
                        .bytes;
                },
                "non-string where a string belongs"},
        Refusal{"ListContainingItself", [] { return listOf(1).u8(0x71).i32(0x7E0001).bytes; },
                "forms a cycle"},
        Refusal{"UnknownEnumConstant",
                [] {
                    return enumDesc("test.Color")
                        .u8(0x78)
                        .classDesc("java.lang.Enum", 0, 0x12, 0)
                        .u8(0x78)
                        .u8(0x70)
                        .u8(0x74)
                        .utf("BLUE")
                        .bytes;
                },
                "enum constant BLUE of test.Color does not exist"},
        Refusal{"EnumWithFields",
                [] { return enumDesc("test.Color", 1).primitiveField('I', "x").bytes; },
                "enum or array descriptor with fields"},
        Refusal{
            "EnumOfTheEnumBase",
            [] { return enumDesc("java.lang.Enum").u8(0x78).u8(0x70).u8(0x74).utf("RED").bytes; },
            "non-enum class java.lang.Enum"},
        Refusal{"EnumNameNotAString",
                [] {
                    return enumDesc("test.Color")
                        .u8(0x78)
                        .classDesc("java.lang.Enum", 0, 0x12, 0)
                        .u8(0x78)
                        .u8(0x70)
                        .u8(0x70)
                        .bytes;
                },
                "string expected"},
        Refusal{"NegativeArrayLength",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x75)
                        .classDesc("[B", -5984413125824719648LL, 0x02, 0)
                        .u8(0x78)
                        .u8(0x70)
                        .i32(-1)
                        .bytes;
                },
                "negative array length"},
        Refusal{"ArrayLongerThanTheStream",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x75)
                        .classDesc("[I", 5600894804908749477LL, 0x02, 0)
                        .u8(0x78)
                        .u8(0x70)
                        .i32(0x7FFFFFFF)
                        .i32(1)
                        .bytes;
                },
                "elements announced"},
        Refusal{"StringLongerThanTheStream",
                [] { return StreamBytes().header().u8(0x74).u16(10).raw({'a'}).bytes; },
                "truncated"},
        Refusal{"LongStringOfNegativeLength",
                [] { return StreamBytes().header().u8(0x7C).i64(-1).bytes; }, "elements announced"},
        Refusal{"MalformedText",
                [] { return StreamBytes().header().u8(0x74).u16(1).raw({0x80}).bytes; },
                "malformed input"},
        Refusal{"MalformedFieldType",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .classDesc("test.Node", 1, 0x02, 1)
                        .u8('L')
                        .utf("next")
                        .u8(0x74)
                        .u16(2)
                        .raw({'L', 0xFF})
                        .bytes;
                },
                "malformed input"},
        Refusal{"FieldTypeReferringToAnObject",
                [] {
                    return listOf(2)
                        .u8(0x73)
                        .longDesc()
                        .i64(5)  // 7E0004
                        .u8(0x73)
                        .classDesc("test.Node", 1, 0x02, 1)
                        .u8('L')
                        .utf("next")
                        .u8(0x71)
                        .i32(0x7E0004)
                        .bytes;
                },
                "non-string"},
        Refusal{"NegativeListSize", [] { return listOf(-1).bytes; }, "Illegal size"},
        Refusal{"ListLongerThanTheStream", [] { return listOf(0x7FFFFFFF).bytes; },
                "elements announced"},
        Refusal{"ListWithAbsentElement", [] { return listOf(1).u8(0x70).u8(0x78).bytes; },
                "absent element"},
        Refusal{"ListWithoutBlockData",
                [] { return StreamBytes().header().u8(0x73).linkedListDesc().u8(0x70).bytes; },
                "block data expected"},
        Refusal{"ObjectInsideUnreadBlockData",
                [] {
                    return StreamBytes()
                        .header()
                        .u8(0x73)
                        .linkedListDesc()
                        .u8(0x77)
                        .u8(8)
                        .i32(1)
                        .i32(0)
                        .u8(0x70)
                        .bytes;
                },
                "inside unread block data"},
        Refusal{"MapWithZeroLoadFactor", [] { return mapWith(0.0f, 0).u8(0x78).bytes; },
                "Illegal load factor"},
        Refusal{"MapWithNaNLoadFactor", [] { return mapWith(std::nanf(""), 0).u8(0x78).bytes; },
                "Illegal load factor"},
        Refusal{"MapWithNegativeSize", [] { return mapWith(0.75f, -1).bytes; }, "Illegal size"},
        Refusal{"MapLongerThanTheStream", [] { return mapWith(0.75f, 1 << 30).bytes; },
                "elements announced"},
        Refusal{"MapWithAbsentValue",
                [] { return mapWith(0.75f, 1).u8(0x74).utf("k").u8(0x70).u8(0x78).bytes; },
                "absent key or value"},
        Refusal{"UnendedOwnData", [] { return mapWith(0.75f, 0).bytes; }, "truncated"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(ObjectReader, FailsEveryTruncationOfAStream) {
    auto five = lang::Long::of(5);
    const Bytes whole =
        write(list({five, lang::String::of("text"), five,
                    lang::Map::of({{lang::String::of("k"), lang::IntArray::of({1, 2})}})}));
    ASSERT_NO_THROW(read(whole));
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(read(prefix), os::ObjectStreamException) << n;
    }
}

TEST(ObjectReader, CapsTheNestingDepth) {
    const auto nested = [](int levels) {
        lang::Ref value = lang::Long::of(1);
        for (int i = 0; i < levels; ++i) value = list({value});
        return write(value);
    };
    // Each list is one level; the Long, its two descriptors and the null ending them add four.
    EXPECT_NO_THROW(read(nested(60)));
    try {
        read(nested(61));
        FAIL() << "accepted";
    } catch (const os::StreamCorruptedException& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than 64"), std::string::npos) << e.what();
    }
    EXPECT_THROW(read(nested(5), os::ObjectReader::Limits{1 << 24, 4}),
                 os::StreamCorruptedException);
}

TEST(ObjectReader, RefusesStreamsOverTheSizeLimit) {
    const os::ObjectReader::Limits defaults;
    EXPECT_EQ(defaults.maxStreamBytes, 16u * 1024 * 1024);
    EXPECT_EQ(defaults.maxDepth, 64);
    EXPECT_EQ(defaults.maxHandles, 1u << 20);
    const Bytes stream = write(lang::String::of(std::string(100, 'x')));
    EXPECT_NO_THROW(read(stream, {stream.size(), 64, 1 << 20}));
    EXPECT_THROW(read(stream, {stream.size() - 1, 64, 1 << 20}), os::StreamCorruptedException);
    Bytes huge = long5();
    huge.resize(16 * 1024 * 1024 + 1);
    EXPECT_THROW(read(huge), os::StreamCorruptedException);
}

TEST(ObjectReader, CapsTheItemsOfOneStream) {
    // A list of empty strings: three bytes of stream each, a value each.
    StreamBytes stream = listOf(1000);
    for (int i = 0; i < 1000; ++i) stream.u8(0x74).u16(0);
    stream.u8(0x78);
    EXPECT_NO_THROW(read(stream.bytes, {1 << 24, 64, 1002}));
    try {
        read(stream.bytes, {1 << 24, 64, 1001});
        FAIL() << "accepted";
    } catch (const os::StreamCorruptedException& e) {
        EXPECT_NE(std::string(e.what()).find("more than 1001 items"), std::string::npos);
    }
}

TEST(ObjectWriter, RefusesValuesOutsideTheCatalogue) {
    class Stranger final : public lang::Object {
        std::string_view javaClassName() const noexcept override { return "test.Stranger"; }
    };
    EXPECT_THROW(write(list({std::make_shared<const Stranger>()})), os::NotSerializableException);
}

TEST(StreamDumper, ShowsAResetWhereAnEnumConstantsNameBelongs) {
    // The reset drops the constant's own handle before the dumper labels it.
    const std::vector<std::uint8_t> stream{0xAC, 0xED, 0x00, 0x05, 0x7E, 0x72, 0x00, 0x01,
                                           'E',  0,    0,    0,    0,    0,    0,    0,
                                           0,    0x12, 0x00, 0x00, 0x78, 0x70, 0x79};
    EXPECT_NE(os::dumpStream(stream).find("TC_RESET"), std::string::npos);
}

}  // namespace
