// Process-wide logging state: the set of loggers, the clock that stamps records, and the
// closing of every handler when the process ends (which writes file tails and removes locks).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform::logging {

class LogManager {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // A snapshot of the names of all loggers that exist now, the root "" included.
    static std::vector<std::string> getLoggerNames();

    // Replaces the clock that stamps new records; an empty function restores the system clock.
    // Meant for tests that pin the time in output.
    static void setClock(Clock clock);

    // Closes the handlers of every logger; they ignore records from then on. Runs by itself at
    // normal process exit.
    static void closeHandlers() noexcept;

    LogManager() = delete;
};

}  // namespace platform::logging
