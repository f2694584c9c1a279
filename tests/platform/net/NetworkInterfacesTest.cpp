// The host's own interfaces and name service, inside the private network namespace this test
// runs in: a veth pair with addresses and an alias label, and the loopback interface.
#include "platform/net/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/NameService.h"

namespace platform::net {
namespace {

using selector::IpAddress;

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class NetworkInterfacesTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Only inside the namespace the test runs in; a machine without one skips.
        ready_ = sh("ip link add nitest0 type veth peer name nitest1") &&
                 sh("ip addr add 10.9.0.1/16 dev nitest0") &&
                 sh("ip addr add 10.9.7.7/24 label nitest0:1 dev nitest0") &&
                 sh("ip addr add 2001:db8::1/64 dev nitest0") && sh("ip link set nitest0 up");
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no private network namespace to add interfaces in";
    }
    static const NetworkInterface* find(const std::vector<NetworkInterface>& all,
                                        const std::string& name) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const NetworkInterface& i) { return i.getName() == name; });
        return it == all.end() ? nullptr : &*it;
    }
    static inline bool ready_ = false;
};

TEST_F(NetworkInterfacesTest, ListsFlagsAndAddressesOfEveryInterface) {
    const auto all = NetworkInterfaces::system().getNetworkInterfaces();

    const NetworkInterface* lo = find(all, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_TRUE(lo->isLoopback());
    EXPECT_TRUE(lo->isUp());
    EXPECT_NE(std::find(lo->getInterfaceAddresses().begin(), lo->getInterfaceAddresses().end(),
                        InterfaceAddress{IpAddress::loopback(), 8}),
              lo->getInterfaceAddresses().end());

    const NetworkInterface* veth = find(all, "nitest0");
    ASSERT_NE(veth, nullptr);
    EXPECT_FALSE(veth->isLoopback());
    EXPECT_FALSE(veth->isPointToPoint());
    EXPECT_FALSE(veth->isVirtual());
    // Its peer is still down, so the link does not run.
    EXPECT_FALSE(veth->isUp());
    ASSERT_TRUE(sh("ip link set nitest1 up"));
    // The kernel reports the carrier a moment later, not with the command.
    auto later = NetworkInterfaces::system().getNetworkInterfaces();
    for (int i = 0; i < 500 && !(find(later, "nitest0") && find(later, "nitest0")->isUp()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        later = NetworkInterfaces::system().getNetworkInterfaces();
    }
    veth = find(later, "nitest0");
    ASSERT_NE(veth, nullptr);
    EXPECT_TRUE(veth->isUp());
    const auto& addresses = veth->getInterfaceAddresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(),
                        InterfaceAddress{*IpAddress::parse("10.9.0.1"), 16}),
              addresses.end());
    EXPECT_NE(std::find(addresses.begin(), addresses.end(),
                        InterfaceAddress{*IpAddress::parse("2001:db8::1"), 64}),
              addresses.end());

    const NetworkInterface* alias = find(later, "nitest0:1");
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->isVirtual());
    EXPECT_EQ(alias->getInterfaceAddresses(),
              (std::vector<InterfaceAddress>{{*IpAddress::parse("10.9.7.7"), 24}}));
}

TEST_F(NetworkInterfacesTest, ReverseLookupUsesTheHostsFileAndFindsNothingElsewhere) {
    EXPECT_EQ(NameService::system().getHostName(IpAddress::loopback()).value_or(""), "localhost");
    EXPECT_EQ(NameService::system().getHostName(*IpAddress::parse("192.0.2.55")), std::nullopt);
}

}  // namespace
}  // namespace platform::net
