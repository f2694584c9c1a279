#include "platform/snmp/security/UsmTimeTable.h"

#include <algorithm>
#include <mutex>

namespace platform::snmp::security {

UsmTimeTable::UsmTimeTable(Clock clock) : clock_(std::move(clock)) {}

std::int32_t UsmTimeTable::timeNow(const Entry& entry) const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(clock_() - entry.updated).count();
    const std::int64_t now = std::int64_t{entry.engineTime} + std::max<std::int64_t>(0, elapsed);
    return static_cast<std::int32_t>(std::min<std::int64_t>(now, MAX_ENGINE_BOOTS));
}

std::optional<UsmTimeTable::EngineTime> UsmTimeTable::getEngineTime(
    const smi::OctetString& engineID) const {
    std::shared_lock lock(mutex_);
    auto it = engines_.find(engineID.asChars());
    if (it == engines_.end()) return std::nullopt;
    return EngineTime{it->second.engineBoots, timeNow(it->second)};
}

bool UsmTimeTable::newer(const Entry& entry, std::int32_t engineBoots, std::int32_t engineTime) {
    return !entry.authenticated || engineBoots > entry.engineBoots ||
           (engineBoots == entry.engineBoots && engineTime > entry.latestReceivedEngineTime);
}

bool UsmTimeTable::inWindow(const Entry& entry, std::int32_t engineBoots,
                            std::int32_t engineTime) const {
    if (entry.engineBoots == MAX_ENGINE_BOOTS || engineBoots < entry.engineBoots) return false;
    return !(engineBoots == entry.engineBoots && engineTime < timeNow(entry) - TIME_WINDOW);
}

bool UsmTimeTable::checkTime(const smi::OctetString& engineID, std::int32_t engineBoots,
                             std::int32_t engineTime) {
    {
        // Most answers repeat the time of the one before: nothing to write.
        std::shared_lock lock(mutex_);
        auto it = engines_.find(engineID.asChars());
        if (it != engines_.end() && !newer(it->second, engineBoots, engineTime)) {
            return inWindow(it->second, engineBoots, engineTime);
        }
    }
    std::unique_lock lock(mutex_);
    Entry& entry = engines_[std::string(engineID.asChars())];
    if (newer(entry, engineBoots, engineTime)) {
        entry.engineBoots = engineBoots;
        entry.engineTime = engineTime;
        entry.latestReceivedEngineTime = engineTime;
        entry.updated = clock_();
        entry.authenticated = true;
    }
    return inWindow(entry, engineBoots, engineTime);
}

void UsmTimeTable::updateUnauthenticated(const smi::OctetString& engineID, std::int32_t engineBoots,
                                         std::int32_t engineTime) {
    std::lock_guard lock(mutex_);
    auto [it, added] = engines_.try_emplace(std::string(engineID.asChars()));
    if (!added && it->second.authenticated) return;
    it->second = Entry{engineBoots, engineTime, engineTime, clock_(), false};
}

void UsmTimeTable::removeEngine(const smi::OctetString& engineID) {
    std::unique_lock lock(mutex_);
    engines_.erase(std::string(engineID.asChars()));
}

}  // namespace platform::snmp::security
