// Standard value classes against the JDK: streams written by ObjectOutputStream read into the
// expected values, streams we write read back by ObjectInputStream, and the bytes compared
// where both writers must agree (graphs without hash order or capacity choices).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/objectstream/BasicCatalog.h"
#include "platform/objectstream/ObjectReader.h"
#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StandardClasses.h"
#include "support/jdk/GraphCompare.h"
#include "support/jdk/JavaPeer.h"

namespace {

namespace lang = platform::lang;
namespace os = platform::objectstream;
namespace jdk = support::jdk;
using lang::Ref;

struct Case {
    std::string name;
    std::function<Ref()> build;
    bool sameBytes;  // our writer must produce the JDK's bytes
};

Ref str(std::string s) {
    return lang::String::of(std::move(s));
}
Ref list(std::vector<Ref> v) {
    return lang::List::of(std::move(v));
}

std::vector<Case> cases() {
    return {
        {"long5", [] { return lang::Long::of(5); }, true},
        {"integerMin", [] { return lang::Integer::of(std::numeric_limits<std::int32_t>::min()); },
         true},
        {"doubles",
         [] {
             return list({lang::Double::of(0.1), lang::Double::of(-0.0),
                          lang::Double::of(std::nan("")),
                          lang::Double::of(-std::numeric_limits<double>::infinity())});
         },
         true},
        {"booleans",
         [] {
             return list(
                 {lang::Boolean::of(true), lang::Boolean::of(false), lang::Boolean::of(true)});
         },
         true},
        {"texts",
         [] {
             auto shared = str("twice");
             return list({str(""), str("plain"), str(std::string("nul\0inside", 10)),
                          str("\xC3\xA9\xC3\xBC\xC3\x9F \xE2\x82\xAC"), str("\xF0\x9F\x98\x80"),
                          str("\xE2\x80\xA8"), shared, shared});
         },
         true},
        {"longText", [] { return str(std::string(70000, 'x') + "\xC3\xA9"); }, true},
        {"emptyMap", [] { return lang::Map::empty(); }, false},
        {"map1",
         [] {
             return lang::Map::of({{str("k"), lang::Long::of(7)}});
         },
         true},
        {"mapMany",
         [] {
             lang::Map::Builder b;
             for (int i = 0; i < 20; ++i)
                 b.put(str("key" + std::to_string(i)), lang::Integer::of(i * 1000));
             return b.build();
         },
         false},
        {"set",
         [] {
             return lang::Set::of(
                 {lang::Long::of(1), lang::Long::of(-2), lang::Long::of(3000000000LL)});
         },
         false},
        {"nested",
         [] {
             return lang::Map::of(
                 {{str("list"), list({lang::Integer::of(1), lang::Integer::of(2)})},
                  {str("bytes"), lang::ByteArray::of(std::vector<std::uint8_t>{1, 0xFF, 0})},
                  {str("ints"), lang::IntArray::of({1, -2, 2147483647})}});
         },
         false},
        {"bytesEmpty", [] { return lang::ByteArray::of(std::vector<std::uint8_t>{}); }, true},
        {"ints",
         [] {
             return lang::IntArray::of({7, -7});
         },
         true},
        {"sharedMap",
         [] {
             auto one = lang::Map::of({{str("k"), lang::Long::of(7)}});
             return list({one, one});
         },
         true},
    };
}

const os::BasicCatalog& catalog() {
    static const os::BasicCatalog c = [] {
        os::BasicCatalog c;
        os::StandardClasses::addTo(c);
        return c;
    }();
    return c;
}

std::vector<std::uint8_t> write(const Ref& value) {
    os::ObjectWriter out(catalog());
    out.writeObject(value);
    return out.finish();
}

class JdkStandardStreams : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(jdk::JavaPeer::available())
            << "javac and java are needed (openjdk-17-jdk-headless)";
    }
};

TEST_F(JdkStandardStreams, ReadsWhatTheJdkWrites) {
    const std::string dir = jdk::makeScratchDir("jdk-standard");
    const auto run = jdk::JavaPeer::get().run("peer.StandardCases", {"write", dir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto bytes = jdk::readFile(dir + "/" + c.name + ".ser");
        os::ObjectReader in(bytes, catalog());
        Ref value;
        ASSERT_NO_THROW(value = in.readStream());
        EXPECT_EQ(jdk::graphDifferences(c.build(), value), "");
        if (c.sameBytes) {
            EXPECT_EQ(write(c.build()), bytes);
        }
    }
}

TEST_F(JdkStandardStreams, JdkReadsWhatWeWrite) {
    const std::string dir = jdk::makeScratchDir("ours-standard");
    for (const Case& c : cases()) jdk::writeFile(dir + "/" + c.name + ".ser", write(c.build()));
    const auto run = jdk::JavaPeer::get().run("peer.StandardCases", {"check", dir});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::size_t ok = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("OK ", 0), 0u) << line;
        ok += line.rfind("OK ", 0) == 0;
    }
    EXPECT_EQ(ok, cases().size()) << run.out;
}

}  // namespace
