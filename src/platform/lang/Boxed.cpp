#include "platform/lang/Boxed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/lang/JavaHash.h"

namespace platform::lang {

std::shared_ptr<const String> String::of(std::string value) {
    return std::make_shared<const String>(std::move(value));
}

bool String::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t String::hashCode() const {
    // Benign race as in Java: every thread computes the same value.
    std::int32_t h = __atomic_load_n(&hash_, __ATOMIC_RELAXED);
    if (h == 0 && !value_.empty()) {
        h = hashString(value_);
        __atomic_store_n(&hash_, h, __ATOMIC_RELAXED);
    }
    return h;
}

std::shared_ptr<const Integer> Integer::of(std::int32_t value) {
    return std::make_shared<const Integer>(value);
}

bool Integer::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    return o && o->value_ == value_;
}

std::shared_ptr<const Long> Long::of(std::int64_t value) {
    return std::make_shared<const Long>(value);
}

bool Long::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t Long::hashCode() const {
    return hashLong(value_);
}

std::shared_ptr<const Double> Double::of(double value) {
    return std::make_shared<const Double>(value);
}

namespace {
std::int64_t canonicalBits(double v) {
    if (std::isnan(v)) return 0x7ff8000000000000LL;
    std::int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}  // namespace

bool Double::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    return o && canonicalBits(o->value_) == canonicalBits(value_);
}

std::int32_t Double::hashCode() const {
    return hashDouble(value_);
}

std::string Double::toString() const {
    const double v = value_;
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";

    // Shortest digits that read back to the same double, then Java's layout.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(sci.substr(e + 1));

    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(v);
    if (magnitude >= 1e-3 && magnitude < 1e7) {
        if (exponent >= 0) {
            const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
            std::string intPart = digits.substr(0, std::min(intLen, digits.size()));
            intPart.append(intLen > digits.size() ? intLen - digits.size() : 0, '0');
            std::string frac = digits.size() > intLen ? digits.substr(intLen) : "0";
            out += intPart + "." + frac;
        } else {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" +
               std::to_string(exponent);
    }
    return out;
}

std::shared_ptr<const Boolean> Boolean::of(bool value) {
    static const auto trueValue = std::make_shared<const Boolean>(true);
    static const auto falseValue = std::make_shared<const Boolean>(false);
    return value ? trueValue : falseValue;
}

bool Boolean::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t Boolean::hashCode() const {
    return hashBoolean(value_);
}

std::shared_ptr<const ByteArray> ByteArray::of(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const ByteArray>(std::move(bytes));
}

std::shared_ptr<const ByteArray> ByteArray::of(std::string_view bytes) {
    return std::make_shared<const ByteArray>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::int32_t ByteArray::contentHash() const {
    HashBuilder h;
    for (std::uint8_t b : bytes_) h.add(static_cast<std::int8_t>(b));
    return h.get();
}

std::shared_ptr<const IntArray> IntArray::of(std::vector<std::int32_t> values) {
    return std::make_shared<const IntArray>(std::move(values));
}

std::int32_t IntArray::contentHash() const {
    HashBuilder h;
    for (std::int32_t v : values_) h.add(v);
    return h.get();
}

}  // namespace platform::lang
