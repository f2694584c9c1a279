#include "platform/logging/XmlFormatter.h"

#include <cstdio>

#include "platform/lang/Exceptions.h"
#include "platform/logging/StackTrace.h"

namespace platform::logging {

namespace {

// The encoding log files are written in.
constexpr std::string_view FILE_ENCODING = "UTF-8";

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
}

void appendElement(std::string& out, std::string_view indent, std::string_view tag,
                   std::string_view value) {
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    appendEscaped(out, value);
    out += "</";
    out += tag;
    out += ">\n";
}

}  // namespace

XmlFormatter::XmlFormatter(std::shared_ptr<const TimeZone> zone) : zone_(std::move(zone)) {}

std::string XmlFormatter::getHead() const {
    std::string head = "<?xml version=\"1.0\" encoding=\"";
    head += FILE_ENCODING;
    head += "\" standalone=\"no\"?>\n";
    head += "<!DOCTYPE log SYSTEM \"logger.dtd\">\n";
    head += "<log>\n";
    return head;
}

std::string XmlFormatter::getTail() const {
    return "</log>\n";
}

std::string XmlFormatter::format(const LogRecord& record) const {
    std::string out = "<record>\n";

    TimeZone::LocalDateTime t = zone_->toLocal(record.instant);
    char date[64];
    std::snprintf(date, sizeof date, "%d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    appendElement(out, "  ", "date", date);
    appendElement(out, "  ", "millis", std::to_string(record.millis()));
    appendElement(out, "  ", "sequence", std::to_string(record.sequenceNumber));
    if (record.loggerName) appendElement(out, "  ", "logger", *record.loggerName);
    appendElement(out, "  ", "level", record.level.getName());
    if (record.sourceClassName) appendElement(out, "  ", "class", *record.sourceClassName);
    if (record.sourceMethodName) appendElement(out, "  ", "method", *record.sourceMethodName);
    appendElement(out, "  ", "thread", std::to_string(record.threadId));
    if (record.message) appendElement(out, "  ", "message", formatMessage(record));

    // Parameters are listed only when the message does not use them itself.
    if (!record.parameters.empty() && record.message &&
        record.message->find('{') == std::string::npos) {
        for (const LogParam& parameter : record.parameters) {
            out += "  <param>";
            if (parameter.isNull()) {
                out += "???";
            } else {
                try {
                    appendEscaped(out, parameter.toString());
                } catch (...) {
                    out += "???";
                }
            }
            out += "</param>\n";
        }
    }

    if (record.thrown) {
        out += "  <exception>\n";
        // Stack frames are not kept by the language, so the element holds the text form only.
        appendElement(out, "    ", "message", platform::lang::describe(record.thrown));
        out += "  </exception>\n";
    }
    out += "</record>\n";
    return out;
}

}  // namespace platform::logging
