#include "connector/client/util/AddressResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/net/SocketException.h"

namespace connector::client::util {
namespace {

using platform::logging::Level;
using platform::logging::LogCapture;
using platform::net::InterfaceAddress;
using platform::net::NetworkInterface;
using platform::selector::IpAddress;

constexpr std::string_view LOGGER = "com.corvanta.connector.client.util.AddressResolver";

InterfaceAddress address(std::string_view literal, int prefix) {
    return {*IpAddress::parse(literal), prefix};
}

NetworkInterface::Flags upFlags() {
    NetworkInterface::Flags flags;
    flags.up = true;
    return flags;
}

NetworkInterface adapter(std::string name, std::vector<InterfaceAddress> addresses,
                         NetworkInterface::Flags flags = upFlags()) {
    return NetworkInterface(std::move(name), flags, std::move(addresses));
}

class FakeInterfaces final : public platform::net::NetworkInterfaces {
  public:
    explicit FakeInterfaces(std::vector<NetworkInterface> interfaces)
        : interfaces_(std::move(interfaces)) {}
    std::vector<NetworkInterface> getNetworkInterfaces() const override {
        if (fail_) throw platform::net::SocketException("interfaces unavailable");
        return interfaces_;
    }
    bool fail_ = false;

  private:
    std::vector<NetworkInterface> interfaces_;
};

class FakeNames final : public platform::net::NameService {
  public:
    explicit FakeNames(std::map<std::string, std::string> names = {}) : names_(std::move(names)) {}
    std::optional<std::string> getHostName(const IpAddress& a) const override {
        ++lookups;
        auto found = names_.find(a.toString());
        if (found == names_.end()) return std::nullopt;
        return found->second;
    }
    mutable std::atomic<int> lookups{0};

  private:
    std::map<std::string, std::string> names_;
};

std::vector<std::string> texts(const platform::lang::Set& set) {
    std::vector<std::string> out;
    for (const auto& element : set) out.push_back(element->toString());
    std::sort(out.begin(), out.end());
    return out;
}

using Params = api::v1::AgentCredentials::Params;

TEST(AddressResolverTest, NetworkTextOfAnAddressMasksTheHostBits) {
    struct Case {
        const char* address;
        int prefix;
        const char* network;
    } cases[] = {
        {"192.168.1.20", 24, "192.168.1.0/24"},  {"192.168.1.20", 32, "192.168.1.20/32"},
        {"192.168.1.20", 0, "0.0.0.0/0"},        {"10.200.17.5", 12, "10.192.0.0/12"},
        {"172.16.5.255", 31, "172.16.5.254/31"}, {"255.255.255.255", 1, "128.0.0.0/1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressResolver::getAddressAsString(address(c.address, c.prefix)), c.network)
            << c.address << "/" << c.prefix;
    EXPECT_THROW(AddressResolver::getAddressAsString(address("10.0.0.1", 33)),
                 platform::lang::IllegalArgumentException);
    EXPECT_THROW(AddressResolver::getAddressAsString(address("10.0.0.1", -1)),
                 platform::lang::IllegalArgumentException);
}

TEST(AddressResolverTest, OneAdapterGivesItsNetworkAddressAndTheAddressAsName) {
    FakeInterfaces host({adapter("eth0", {address("192.168.1.20", 24)})});
    EXPECT_EQ(texts(*AddressResolver::getAddresses(host)),
              std::vector<std::string>{"192.168.1.0/24"});
    EXPECT_EQ(AddressResolver::getLocalAddresses(host, FakeNames()),
              (Params{{"AGENT_HOSTNAME", "192.168.1.20"}, {"AGENT_IP", "192.168.1.20"}}));
}

TEST(AddressResolverTest, OnlyIpv4AddressesOfInterfacesThatCountContribute) {
    NetworkInterface::Flags loopback = upFlags();
    loopback.loopback = true;
    NetworkInterface::Flags down;
    NetworkInterface::Flags pointToPoint = upFlags();
    pointToPoint.pointToPoint = true;
    NetworkInterface::Flags alias = upFlags();
    alias.isVirtual = true;
    FakeInterfaces host({
        adapter("lo", {address("127.0.0.1", 8), address("::1", 128)}, loopback),
        adapter("eth0",
                {address("fe80::1", 64), address("192.168.1.20", 24), address("10.1.2.3", 8)}),
        adapter("eth1", {address("172.20.0.9", 16)}, down),
        adapter("ppp0", {address("100.64.0.1", 32)}, pointToPoint),
        adapter("eth0:1", {address("192.168.2.20", 24)}, alias),
        adapter("eth2", {address("192.168.1.30", 24)}),
    });
    EXPECT_EQ(texts(*AddressResolver::getAddresses(host)),
              (std::vector<std::string>{"10.0.0.0/8", "192.168.1.0/24"}));
    FakeNames names({{"192.168.1.20", "printhost"},
                     {"10.1.2.3", "printhost"},
                     {"192.168.1.30", "printhost-b"}});
    EXPECT_EQ(AddressResolver::getLocalAddresses(host, names),
              (Params{{"AGENT_HOSTNAME", "printhost,printhost-b"},
                      {"AGENT_IP", "192.168.1.20,10.1.2.3,192.168.1.30"}}));
    EXPECT_EQ(names.lookups.load(), 3);
}

TEST(AddressResolverTest, RepeatedAddressIsListedAndLookedUpOnce) {
    FakeInterfaces host({adapter("eth0", {address("192.168.1.20", 24)}),
                         adapter("eth1", {address("192.168.1.20", 24)})});
    FakeNames names;
    EXPECT_EQ(AddressResolver::getLocalAddresses(host, names),
              (Params{{"AGENT_HOSTNAME", "192.168.1.20"}, {"AGENT_IP", "192.168.1.20"}}));
    EXPECT_EQ(names.lookups.load(), 1);
}

TEST(AddressResolverTest, ValidInterfacesWithoutIpv4GiveEmptyValues) {
    FakeInterfaces host({adapter("eth0", {address("2001:db8::5", 64)})});
    LogCapture capture(LOGGER);
    EXPECT_TRUE(AddressResolver::getAddresses(host)->isEmpty());
    EXPECT_EQ(AddressResolver::getLocalAddresses(host, FakeNames()),
              (Params{{"AGENT_HOSTNAME", ""}, {"AGENT_IP", ""}}));
    EXPECT_TRUE(capture.entries().empty());
}

TEST(AddressResolverTest, EnumerationFailureLogsAndGivesEmptyResults) {
    FakeInterfaces failing({adapter("eth0", {address("192.168.1.20", 24)})});
    failing.fail_ = true;
    FakeInterfaces none({});
    for (const FakeInterfaces* host : {&failing, &none}) {
        LogCapture capture(LOGGER);
        EXPECT_TRUE(AddressResolver::getAddresses(*host)->isEmpty());
        EXPECT_TRUE(AddressResolver::getLocalAddresses(*host, FakeNames()).empty());
        const auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.level, Level::SEVERE);
            EXPECT_EQ(entry.message, "Exception resolving local address");
            ASSERT_TRUE(entry.failure.has_value());
            EXPECT_EQ(entry.failure->rfind("java.net.SocketException", 0), 0u) << *entry.failure;
        }
    }
}

TEST(AddressResolverTest, OddPrefixFailsTheNetworksOnly) {
    FakeInterfaces host({adapter("eth0", {address("192.168.1.20", 40)})});
    LogCapture capture(LOGGER);
    EXPECT_TRUE(AddressResolver::getAddresses(host)->isEmpty());
    EXPECT_TRUE(capture.contains(Level::SEVERE, "Exception resolving local address"));
    EXPECT_EQ(AddressResolver::getLocalAddresses(host, FakeNames()),
              (Params{{"AGENT_HOSTNAME", "192.168.1.20"}, {"AGENT_IP", "192.168.1.20"}}));
}

}  // namespace
}  // namespace connector::client::util
