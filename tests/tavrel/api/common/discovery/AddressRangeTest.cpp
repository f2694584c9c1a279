#include <gtest/gtest.h>

#include <map>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/NoSuchElementException.h"
#include "platform/selector/ChannelExceptions.h"
#include "tavrel/api/common/discovery/HostnameRangeImpl.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"

namespace tavrel::api::common::discovery {
namespace {

namespace lang = platform::lang;
using platform::selector::IpAddress;

// Answers a fixed set of names; literals as the system resolver does. Never asks DNS.
class FakeResolver final : public NameResolver {
  public:
    explicit FakeResolver(std::map<std::string, std::string> names) : names_(std::move(names)) {}
    IpAddress resolve(std::string_view host) const override {
        if (auto literal = IpAddress::parse(host)) return *literal;
        auto it = names_.find(std::string(host));
        if (it == names_.end()) throw platform::selector::UnknownHostException(std::string(host));
        return *IpAddress::parse(it->second);
    }

  private:
    std::map<std::string, std::string> names_;
};

const NameResolver::Ptr& fake() {
    static const NameResolver::Ptr resolver = std::make_shared<const FakeResolver>(
        std::map<std::string, std::string>{{"printer.local", "10.0.0.5"}, {"v6host", "::1"}});
    return resolver;
}

std::vector<std::string> walk(const AddressRange& range) {
    std::vector<std::string> out;
    for (auto it = range.iterator(); it->hasNext();) out.push_back(it->next());
    return out;
}

using Texts = std::vector<std::string>;

TEST(IpRangeImpl, WalksAscendingUnsignedWithoutWrapping) {
    struct Case {
        const char* first;
        const char* last;
        Texts expected;
    } cases[] = {
        {"10.0.0.254", "10.0.1.1", {"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}},
        {"127.255.255.254",
         "128.0.0.1",
         {"127.255.255.254", "127.255.255.255", "128.0.0.0", "128.0.0.1"}},
        {"128.0.0.0", "128.0.0.2", {"128.0.0.0", "128.0.0.1", "128.0.0.2"}},
        {"192.168.1.5", "192.168.1.5", {"192.168.1.5"}},
        {"255.255.255.254", "255.255.255.255", {"255.255.255.254", "255.255.255.255"}},
        {"0.0.0.0", "0.0.0.1", {"0.0.0.0", "0.0.0.1"}},
        {"10.0.0.9", "10.0.0.1", {}},
        {"printer.local", "10.0.0.6", {"10.0.0.5", "10.0.0.6"}},
    };
    for (const auto& c : cases) {
        IpRangeImpl range(c.first, c.last, fake());
        EXPECT_EQ(walk(range), c.expected) << c.first;
        EXPECT_EQ(range.size(), static_cast<std::int32_t>(c.expected.size())) << c.first;
    }
}

TEST(IpRangeImpl, IteratorEndsWithNoSuchElement) {
    auto it = IpRangeImpl("255.255.255.255", "255.255.255.255", fake()).iterator();
    EXPECT_EQ(it->next(), "255.255.255.255");
    EXPECT_FALSE(it->hasNext());
    EXPECT_THROW(it->next(), lang::NoSuchElementException);
    EXPECT_THROW(IpRangeImpl("1.0.0.1", "1.0.0.0", fake()).iterator()->next(),
                 lang::NoSuchElementException);
}

TEST(IpRangeImpl, SizeIsClampedToThe32BitCount) {
    struct Case {
        std::uint32_t first, last;
        std::int32_t size;
    } cases[] = {
        {0, 0xFFFFFFFF, 2147483647},  // 2^32 addresses
        {0, 0x7FFFFFFE, 2147483647},  // exactly 2^31 - 1
        {0, 0x7FFFFFFF, 2147483647},  // 2^31
        {0x80000000, 0x80000000, 1},  // above the signed boundary
        {0xFFFFFFFF, 0, 0},           // last below first
        {5, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IpRangeImpl::restore(static_cast<std::int32_t>(c.first),
                                       static_cast<std::int32_t>(c.last))
                      ->size(),
                  c.size)
            << c.first << "-" << c.last;
}

TEST(IpRangeImpl, Contains) {
    IpRangeImpl range("10.0.0.1", "10.0.0.8", fake());
    struct Case {
        const char* address;
        bool inside;
    } cases[] = {
        {"10.0.0.1", true},      {"10.0.0.8", true},  {"10.0.0.5", true},
        {"10.0.0.9", false},     {"10.0.0.0", false}, {"printer.local", true},
        {"no.such.host", false}, {"", false},         {"300.1.1.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(range.contains(c.address), c.inside) << c.address;
    EXPECT_TRUE(IpRangeImpl("127.255.255.254", "128.0.0.1", fake()).contains("128.0.0.0"));
}

TEST(IpRangeImpl, UnresolvableEndFailsConstruction) {
    EXPECT_THROW(IpRangeImpl("no.such.host", "10.0.0.1", fake()),
                 platform::selector::UnknownHostException);
    EXPECT_THROW(IpRangeImpl("10.0.0.1", "no.such.host", fake()),
                 platform::selector::UnknownHostException);
}

TEST(IpRangeImpl, StreamValuesTextEqualityAndHash) {
    auto read = IpRangeImpl::restore(static_cast<std::int32_t>(0xC0A80001),
                                     static_cast<std::int32_t>(0xC0A800FF));
    EXPECT_EQ(read->getFirst(), "192.168.0.1");
    EXPECT_EQ(read->getLast(), "192.168.0.255");
    EXPECT_EQ(read->toString(), "IpRangeImpl{first=192.168.0.1, last=192.168.0.255}");
    EXPECT_TRUE(read->equals(IpRangeImpl("192.168.0.1", "192.168.0.255", fake())));
    EXPECT_FALSE(read->equals(IpRangeImpl("192.168.0.1", "192.168.0.254", fake())));
    // As the JDK computes them.
    EXPECT_EQ(read->hashCode(), 352322783);
    EXPECT_EQ(IpRangeImpl("10.0.0.1", "10.0.0.8", fake()).hashCode(), 1073742824);
    EXPECT_EQ(IpRangeImpl("10.0.0.1", "10.0.0.8", fake()).getFirstValue(), 0x0A000001);
}

TEST(IpRangeImpl, FoldsIpv6ToIpv4Numbers) {
    struct Case {
        const char* address;
        std::uint32_t number;
    } cases[] = {
        {"::1", 0x7F000001},
        {"::", 0},
        {"::ffff:10.1.2.3", 0x0A010203},
        {"::10.1.2.3", 0x0A010203},
        {"2002:c0a8:0102::1", 0xC0A80102},
        {"2001:0:4136:e378:8000:63bf:3fff:fdd2", 0xC000022D},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IpRangeImpl::toNumber(*IpAddress::parse(c.address)), c.number) << c.address;
    // Without an embedded address: a fixed number in 224.0.0.0/3, the same for one prefix.
    auto a = IpRangeImpl::toNumber(*IpAddress::parse("fe80::1"));
    EXPECT_EQ(a & 0xE0000000u, 0xE0000000u);
    EXPECT_EQ(a, IpRangeImpl::toNumber(*IpAddress::parse("fe80::2")));
    EXPECT_NE(a, IpRangeImpl::toNumber(*IpAddress::parse("2a00:1::1")));
    EXPECT_EQ(IpRangeImpl("v6host", "v6host", fake()).getFirst(), "127.0.0.1");
}

TEST(HostnameRangeImpl, SetSemantics) {
    HostnameRangeImpl a(std::vector<std::string>{"a", "b"});
    HostnameRangeImpl b(std::vector<std::string>{"b", "a", "a"});
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(walk(b), (Texts{"b", "a"}));
    EXPECT_TRUE(a.contains("a"));
    EXPECT_FALSE(a.contains("A"));
    EXPECT_FALSE(a.contains("c"));
    EXPECT_EQ(a.toString(), "HostnameRangeImpl{hosts=[a, b]}");
    EXPECT_FALSE(a.equals(HostnameRangeImpl(std::vector<std::string>{"a"})));
    // As the JDK computes it.
    EXPECT_EQ(HostnameRangeImpl(std::vector<std::string>{"printer-1", "10.0.0.7"}).hashCode(),
              -1284908535);

    auto it = HostnameRangeImpl(std::vector<std::string>{}).iterator();
    EXPECT_FALSE(it->hasNext());
    EXPECT_THROW(it->next(), lang::NoSuchElementException);
}

TEST(HostnameRangeImpl, StreamSetIsChecked) {
    auto set = lang::Set::of({lang::String::of("x")});
    EXPECT_EQ(HostnameRangeImpl(set).getHosts(), set);
    EXPECT_THROW(HostnameRangeImpl(std::shared_ptr<const lang::Set>()), lang::NullPointerException);
    EXPECT_THROW(HostnameRangeImpl(lang::Set::of({lang::Integer::of(1)})),
                 lang::ClassCastException);
}

TEST(NameResolver, SystemResolverTakesLiteralsWithoutLookup) {
    // Literals only: tests never reach DNS.
    EXPECT_EQ(NameResolver::system()->resolve("10.9.8.7").toString(), "10.9.8.7");
    EXPECT_EQ(NameResolver::system()->resolve("::1").toString(), "::1");
    EXPECT_THROW(NameResolver::system()->resolve(""), platform::selector::UnknownHostException);
}

}  // namespace
}  // namespace tavrel::api::common::discovery
