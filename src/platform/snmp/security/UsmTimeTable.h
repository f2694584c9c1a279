// What this engine knows of the boots and time of each authoritative engine (RFC 3414 2.3,
// 3.2 step 7b): values from authenticated messages, which also decide the time window, and
// values an unauthenticated discovery REPORT gave, which only fill in requests until an
// authenticated message arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::security {

class UsmTimeTable {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::int32_t MAX_ENGINE_BOOTS = 2147483647;
    // The window of RFC 3414 2.2.3, in seconds.
    static constexpr std::int32_t TIME_WINDOW = 150;

    struct EngineTime {
        std::int32_t engineBoots;
        std::int32_t engineTime;
    };

    explicit UsmTimeTable(Clock clock = std::chrono::steady_clock::now);

    // The engine's boots and its time now, as this engine reckons them; nothing for an engine
    // never heard from.
    std::optional<EngineTime> getEngineTime(const smi::OctetString& engineID) const;

    // Takes the values of an authenticated message into account and tells whether the message
    // lies inside the time window.
    bool checkTime(const smi::OctetString& engineID, std::int32_t engineBoots,
                   std::int32_t engineTime);
    // Records values that came without authentication, unless authenticated ones are known.
    void updateUnauthenticated(const smi::OctetString& engineID, std::int32_t engineBoots,
                               std::int32_t engineTime);
    void removeEngine(const smi::OctetString& engineID);

  private:
    struct Entry {
        std::int32_t engineBoots = 0;
        // The engine's time at `updated`.
        std::int32_t engineTime = 0;
        std::int32_t latestReceivedEngineTime = 0;
        std::chrono::steady_clock::time_point updated;
        bool authenticated = false;
    };
    std::int32_t timeNow(const Entry& entry) const;
    // Whether the values of an authenticated message replace what `entry` holds (RFC 3414
    // 3.2 step 7b).
    static bool newer(const Entry& entry, std::int32_t engineBoots, std::int32_t engineTime);
    bool inWindow(const Entry& entry, std::int32_t engineBoots, std::int32_t engineTime) const;

    Clock clock_;
    // Read for every message; written only when an engine's time moves on.
    mutable std::shared_mutex mutex_;
    // By engine ID, its octets held as a string.
    std::map<std::string, Entry, std::less<>> engines_;
};

}  // namespace platform::snmp::security
