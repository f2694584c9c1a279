// Helpers for the SNMP provider and connector tests: device configurations, the real peers that
// run-with-peers.sh starts in a private network namespace, and scripted agents on port 161 of
// other loopback addresses of that namespace.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/snmp/UdpAddress.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/SnmpVersion.h"

namespace tavrel::snmp::test {

using ConfigEntry = std::pair<api::common::ConfigParam::Ptr, platform::lang::Ref>;

// A device configuration; an entry with an absent value is kept as such.
inline std::shared_ptr<const platform::lang::Map> config(
    std::initializer_list<ConfigEntry> entries) {
    platform::lang::Map::Builder builder;
    for (const auto& [param, value] : entries) builder.put(param, param->getValidValue(value));
    return builder.build();
}

inline platform::lang::Ref text(std::string value) {
    return platform::lang::String::of(std::move(value));
}
inline platform::lang::Ref millis(std::int64_t value) {
    return platform::lang::Long::of(value);
}
inline platform::lang::Ref integer(std::int32_t value) {
    return platform::lang::Integer::of(value);
}
inline platform::lang::Ref boolean(bool value) {
    return platform::lang::Boolean::of(value);
}

// The address of a peer that run-with-peers.sh started, or nothing outside its namespace.
inline std::optional<std::string> peer(const char* name) {
    if (std::getenv("SNMP_PEERS_UNAVAILABLE")) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Inside the namespace every loopback address is ours, and port 161 with it.
inline bool inPrivateNetwork() {
    return peer("SNMP_PEER_FULL").has_value();
}

// Fixtures of tests that need the namespace skip outside it.
class PeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!inPrivateNetwork()) GTEST_SKIP() << "no SNMP peers (needs unshare -rn and snmpd)";
    }
};

// Port 161 of 127.0.0.<host>, where the scripted agents of these tests listen.
inline platform::snmp::UdpAddress device(std::uint8_t host) {
    return platform::snmp::UdpAddress({127, 0, 0, host}, 161);
}

}  // namespace tavrel::snmp::test
