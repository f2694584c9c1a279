// Logging levels: a name and a numeric severity. Records below a logger's or handler's level
// are dropped. The standard levels are constants (`Level::INFO`); other levels come from a
// decimal number through `Level::parse`, the lookup the configuration files use.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace platform::logging {

class Level {
  public:
    static const Level OFF;
    static const Level SEVERE;
    static const Level WARNING;
    static const Level INFO;
    static const Level CONFIG;
    static const Level FINE;
    static const Level FINER;
    static const Level FINEST;
    static const Level ALL;

    constexpr std::string_view getName() const noexcept { return name_; }
    constexpr int intValue() const noexcept { return value_; }
    std::string toString() const { return std::string(name_); }

    // A level name in exact case (OFF, SEVERE, ..., ALL), or a decimal 32-bit number giving the
    // standard level of that value or else a new level of that value named by the text.
    // Anything else throws platform::lang::IllegalArgumentException("Bad level \"text\"").
    static Level parse(std::string_view text);
    // The same lookup without the failure.
    static std::optional<Level> find(std::string_view text);

    // Levels are equal when their severities are (a parsed "800" equals INFO).
    friend constexpr bool operator==(Level a, Level b) noexcept { return a.value_ == b.value_; }

  private:
    constexpr Level(std::string_view name, int value) noexcept : name_(name), value_(value) {}

    // Names of levels made from numbers are interned for the process lifetime, which keeps
    // Level a small copyable value.
    std::string_view name_;
    int value_;
};

inline constexpr Level Level::OFF{"OFF", INT_MAX};
inline constexpr Level Level::SEVERE{"SEVERE", 1000};
inline constexpr Level Level::WARNING{"WARNING", 900};
inline constexpr Level Level::INFO{"INFO", 800};
inline constexpr Level Level::CONFIG{"CONFIG", 700};
inline constexpr Level Level::FINE{"FINE", 500};
inline constexpr Level Level::FINER{"FINER", 400};
inline constexpr Level Level::FINEST{"FINEST", 300};
inline constexpr Level Level::ALL{"ALL", INT_MIN};

}  // namespace platform::logging
