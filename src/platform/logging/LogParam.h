// One parameter of a "{0}"-style log message: text, a number, or a Java-semantics value.
// Numbers (also boxed Integer, Long and Double values) are shown with digit grouping; every
// other value by its text form; an absent value as "null".
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/lang/Object.h"

namespace platform::logging {

class LogParam {
  public:
    LogParam(std::nullptr_t) {}
    LogParam(const char* text) {
        if (text) value_ = std::string(text);
    }
    LogParam(std::string text) : value_(std::move(text)) {}
    LogParam(std::string_view text) : value_(std::string(text)) {}
    LogParam(const std::filesystem::path& path) : value_(path.string()) {}
    // A template, so that pointers and characters do not turn into booleans.
    template <std::same_as<bool> B>
    LogParam(B value) : value_(std::string(value ? "true" : "false")) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) LogParam(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) LogParam(T value)
        : value_(static_cast<std::uint64_t>(value)) {}
    template <std::floating_point T>
    LogParam(T value) : value_(static_cast<double>(value)) {}
    template <class T>
    requires std::derived_from<T, platform::lang::Object> LogParam(std::shared_ptr<T> value) {
        if (value) value_ = platform::lang::Ref(std::move(value));
    }

    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(value_); }
    // The value as a number, when it is one (boxed numbers included).
    bool isNumber() const noexcept;
    // The text form ("null" when absent), as the XML layout shows parameters.
    std::string toString() const;
    // The form a "{0}" element shows: numbers grouped ("1,234", "-0.5", "1,234.568"), or
    // rounded to whole numbers for "{0,number,integer}".
    std::string formatted(bool wholeNumber = false) const;

    using Value = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double,
                               platform::lang::Ref>;
    const Value& value() const noexcept { return value_; }

  private:
    Value value_;
};

}  // namespace platform::logging
