// The process-wide source of the SNMP engine's loggers. The engine starts with a factory whose
// loggers discard everything; the host installs its own with setLogFactory. Loggers handed out
// before an installation keep writing where they did.
#pragma once

#include <memory>
#include <string_view>

#include "platform/snmp/log/LogAdapter.h"

namespace platform::snmp::log {

// An iterator over loggers, in the manner of a Java iterator.
class LogAdapterIterator {
  public:
    virtual ~LogAdapterIterator() = default;
    virtual bool hasNext() = 0;
    // Throws when no logger is left.
    virtual std::shared_ptr<LogAdapter> next() = 0;
    virtual void remove() = 0;
};

class LogFactory {
  public:
    virtual ~LogFactory() = default;

    virtual std::shared_ptr<LogAdapter> createLogger(std::string_view name) = 0;
    virtual std::shared_ptr<LogAdapter> getRootLogger() = 0;
    // The loggers that exist at the time of the call.
    virtual std::unique_ptr<LogAdapterIterator> loggers() = 0;

    // Replaces the process-wide factory; nullptr restores the discarding one.
    static void setLogFactory(std::shared_ptr<LogFactory> factory);
    static std::shared_ptr<LogFactory> getLogFactory();
    // A logger of the current factory: what engine components call once, at construction.
    static std::shared_ptr<LogAdapter> getLogger(std::string_view name);
};

}  // namespace platform::snmp::log
