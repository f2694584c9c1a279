#include "platform/snmp/smi/TimeTicks.h"

#include <cstdio>

namespace platform::snmp::smi {

std::string TimeTicks::toString() const {
    const std::uint32_t ticks = value();
    const std::uint32_t days = ticks / 8640000;
    const std::uint32_t hours = ticks / 360000 % 24;
    const std::uint32_t minutes = ticks / 6000 % 60;
    const std::uint32_t seconds = ticks / 100 % 60;
    const std::uint32_t hundredths = ticks % 100;
    char buf[64];
    if (days > 0) {
        std::snprintf(buf, sizeof buf, "%u %s, %u:%02u:%02u.%02u", days, days == 1 ? "day" : "days",
                      hours, minutes, seconds, hundredths);
    } else {
        std::snprintf(buf, sizeof buf, "%u:%02u:%02u.%02u", hours, minutes, seconds, hundredths);
    }
    return buf;
}

}  // namespace platform::snmp::smi
