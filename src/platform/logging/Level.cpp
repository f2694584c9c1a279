#include "platform/logging/Level.h"

#include <array>
#include <charconv>
#include <mutex>
#include <set>

#include "platform/lang/Exceptions.h"

namespace platform::logging {

namespace {

constexpr std::array<Level, 9> STANDARD{Level::OFF,   Level::SEVERE, Level::WARNING,
                                        Level::INFO,  Level::CONFIG, Level::FINE,
                                        Level::FINER, Level::FINEST, Level::ALL};

// A decimal 32-bit integer with an optional sign and nothing else.
std::optional<int> parseInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

std::string_view intern(std::string_view name) {
    static std::mutex mutex;
    static auto* names = new std::set<std::string, std::less<>>();  // never freed: see Level
    std::lock_guard lock(mutex);
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    return *it;
}

}  // namespace

std::optional<Level> Level::find(std::string_view text) {
    for (const Level& level : STANDARD)
        if (level.getName() == text) return level;
    auto value = parseInt(text);
    if (!value) return std::nullopt;
    for (const Level& level : STANDARD)
        if (level.intValue() == *value) return level;
    return Level(intern(text), *value);
}

Level Level::parse(std::string_view text) {
    if (auto level = find(text)) return *level;
    std::string message = "Bad level \"";
    message += text;
    message += '"';
    throw platform::lang::IllegalArgumentException(message);
}

}  // namespace platform::logging
