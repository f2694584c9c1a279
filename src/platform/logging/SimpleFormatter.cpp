#include "platform/logging/SimpleFormatter.h"

#include <cstdio>

#include "platform/logging/StackTrace.h"

namespace platform::logging {

namespace {

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

SimpleFormatter::SimpleFormatter(std::shared_ptr<const TimeZone> zone) : zone_(std::move(zone)) {}

std::string SimpleFormatter::format(const LogRecord& record) const {
    TimeZone::LocalDateTime t = zone_->toLocal(record.instant);
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char date[64];
    std::snprintf(date, sizeof date, "%s %02d, %04d %d:%02d:%02d %s ", MONTHS[t.month - 1], t.day,
                  t.year, hour12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
    std::string out = date;
    if (record.sourceClassName) {
        out += *record.sourceClassName;
        if (record.sourceMethodName) {
            out += ' ';
            out += *record.sourceMethodName;
        }
    } else {
        out += record.loggerName ? *record.loggerName : "null";
    }
    out += LINE_SEPARATOR;
    out += record.level.getName();
    out += ": ";
    out += record.message ? formatMessage(record) : std::string("null");
    if (record.thrown) {
        out += LINE_SEPARATOR;
        out += stackTraceText(record.thrown);
    }
    out += LINE_SEPARATOR;
    return out;
}

}  // namespace platform::logging
