#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"
#include "platform/lang/Text.h"

namespace platform::lang {
namespace {

TEST(JavaHash, MatchesJavaValues) {
    struct Case {
        std::int32_t actual;
        std::int32_t expected;  // as printed by the JDK
    } cases[] = {
        {hashString(""), 0},
        {hashString("abc"), 96354},
        {hashString("SNMP_TIMEOUT"), String("SNMP_TIMEOUT").hashCode()},
        {hashString("polygenelubricants"), INT32_MIN},  // overflows to Integer.MIN_VALUE
        {hashString("\xC3\xA9"), 233},                  // é is one UTF-16 unit
        {hashString("\xF0\x9F\x98\x80"), 1772899},      // U+1F600 is a surrogate pair
        {hashLong(5), 5},
        {hashLong(-1), 0},
        {hashLong(1LL << 32), 1},
        {hashBoolean(true), 1231},
        {hashBoolean(false), 1237},
        {hashDouble(1.0), 1072693248},
        {Integer(-7).hashCode(), -7},
        {ByteArray::of("abc")->contentHash(), 126145},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Boxed, EqualityIsExactClassAndValue) {
    EXPECT_TRUE(equals(Long::of(5), Long::of(5)));
    EXPECT_FALSE(equals(Long::of(5), Integer::of(5)));
    EXPECT_FALSE(equals(String::of("a"), nullptr));
    EXPECT_TRUE(equals(nullptr, nullptr));
    EXPECT_TRUE(equals(Double::of(std::nan("")), Double::of(std::nan(""))));
    EXPECT_FALSE(equals(Double::of(0.0), Double::of(-0.0)));
    auto a = ByteArray::of("abc");
    auto b = ByteArray::of("abc");
    EXPECT_FALSE(equals(a, b)) << "arrays compare by identity";
    EXPECT_TRUE(deepEquals(a, b));
    EXPECT_EQ(deepHash(a), deepHash(b));
    EXPECT_FALSE(deepEquals(a, ByteArray::of("abd")));
}

TEST(Boxed, DoubleTextFollowsJava) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{1.0, "1.0"},
                 {0.5, "0.5"},
                 {100.0, "100.0"},
                 {0.001, "0.001"},
                 {1e-4, "1.0E-4"},
                 {1e7, "1.0E7"},
                 {1234567.0, "1234567.0"},
                 {-2.5, "-2.5"},
                 {0.0, "0.0"},
                 {123456789.0, "1.23456789E8"}};
    for (const auto& c : cases) EXPECT_EQ(Double(c.v).toString(), c.text) << c.v;
}

TEST(Collections, MapFindsEqualKeysAndKeepsOrder) {
    Map::Builder b;
    b.put(String::of("b"), Long::of(1));
    b.put(String::of("a"), Long::of(2));
    b.put(String::of("b"), Long::of(3));  // replaces the value, keeps the position
    b.putIfAbsent(String::of("a"), Long::of(9));
    auto map = b.build();
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(map->toString(), "{b=3, a=2}");
    EXPECT_TRUE(equals(map->get(String("a")), Long::of(2)));
    EXPECT_EQ(map->get(String("zz")), nullptr);
    EXPECT_EQ(map->hashCode(), (hashString("b") ^ 3) + (hashString("a") ^ 2));

    auto same = Map::of({{String::of("a"), Long::of(2)}, {String::of("b"), Long::of(3)}});
    EXPECT_TRUE(equals(map, same)) << "order does not matter for equality";
    EXPECT_THROW(Map::Builder().put(nullptr, Long::of(1)), NullPointerException);
    EXPECT_THROW(Map::Builder().put(Long::of(1), nullptr), NullPointerException);
}

TEST(Collections, LargeMapAndSetLookups) {
    Map::Builder mb;
    Set::Builder sb;
    for (int i = 0; i < 10000; ++i) {
        mb.put(Integer::of(i), Integer::of(i * 2));
        sb.add(Integer::of(i % 5000));
    }
    auto map = mb.build();
    auto set = sb.build();
    EXPECT_EQ(map->size(), 10000u);
    EXPECT_EQ(set->size(), 5000u);
    for (int i = 0; i < 10000; i += 97) {
        auto v = cast<Integer>(map->get(Integer(i)));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->value(), i * 2);
        EXPECT_EQ(set->contains(Integer(i)), i < 5000);
    }
}

TEST(Collections, SetKeepsFirstAndTextForms) {
    auto first = String::of("x");
    auto set = Set::of({first, String::of("y"), String::of("x")});
    EXPECT_EQ(set->size(), 2u);
    EXPECT_EQ(set->elements()[0], first);
    EXPECT_EQ(set->toString(), "[x, y]");
    EXPECT_EQ(set->hashCode(), hashString("x") + hashString("y"));
    EXPECT_EQ(List::of({String::of("a"), Long::of(1)})->toString(), "[a, 1]");
    EXPECT_EQ(Map::empty()->toString(), "{}");
}

TEST(Cast, WrongClassIsAClearFailure) {
    Ref value = String::of("text");
    EXPECT_EQ(cast<String>(value)->value(), "text");
    EXPECT_EQ(cast<Long>(nullptr), nullptr);
    try {
        cast<Long>(value, "java.lang.Long");
        FAIL();
    } catch (const ClassCastException& e) {
        EXPECT_STREQ(e.what(), "class java.lang.String cannot be cast to class java.lang.Long");
    }
}

TEST(Exceptions, TextFormsAndCauses) {
    RuntimeException plain("boom");
    EXPECT_EQ(plain.toString(), "java.lang.RuntimeException: boom");
    EXPECT_FALSE(plain.causeSet());
    RuntimeException wrapped(std::make_exception_ptr(IOException("disk")));
    EXPECT_EQ(*wrapped.getMessage(), "java.io.IOException: disk");
    EXPECT_TRUE(wrapped.causeSet());
    EXPECT_EQ(IllegalStateException().toString(), "java.lang.IllegalStateException");
    const Exception& base = IllegalArgumentException("x");
    EXPECT_EQ(base.javaClassName(), "java.lang.IllegalArgumentException");
}

TEST(Text, Utf8Handling) {
    EXPECT_TRUE(isValidUtf8("h\xC3\xA9llo"));
    EXPECT_FALSE(isValidUtf8("\xC3"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));      // overlong
    EXPECT_EQ(sanitizeUtf8("a\xFF"
                           "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(latin1ToUtf8("\xE9"), "\xC3\xA9");
    EXPECT_EQ(utf8ToLatin1("\xC3\xA9\xE2\x82\xAC"), "\xE9?");
}

TEST(Cancellation, WaitsWakeWhenTheTaskIsCancelled) {
    std::stop_source source;
    std::thread worker([&] {
        CancellationScope scope(source.get_token());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sleepFor(std::chrono::seconds(30)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_THROW(throwIfCancelled(), InterruptedException);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.request_stop();
    worker.join();
    EXPECT_FALSE(cancellationRequested()) << "the scope belongs to the worker thread only";
    EXPECT_TRUE(sleepFor(std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace platform::lang
