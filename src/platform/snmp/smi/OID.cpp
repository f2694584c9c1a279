#include "platform/snmp/smi/OID.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/SmiExceptions.h"

namespace platform::snmp::smi {

namespace {

constexpr std::uint64_t MAX_SUB_IDENTIFIER = 0xFFFFFFFFu;

void appendBase128(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t buf[10];
    std::size_t n = 0;
    do {
        buf[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(buf[--n] | 0x80));
    out.push_back(buf[0]);
}

}  // namespace

OID OID::parse(std::string_view text) {
    std::vector<std::uint32_t> value;
    std::size_t pos = 0;
    if (!text.empty() && text.front() == '.') pos = 1;
    if (pos == text.size()) return OID();
    while (true) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part =
            text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (part.empty()) {
            throw ParseException("Empty sub-identifier at position " + std::to_string(pos) +
                                 " in OID '" + std::string(text) + "'");
        }
        std::uint64_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                throw NumberFormatException("For input string: \"" + std::string(part) + "\"");
            }
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
            if (number > MAX_SUB_IDENTIFIER) {
                throw ParseException("Sub-identifier " + std::string(part) +
                                     " exceeds 4294967295 in OID '" + std::string(text) + "'");
            }
        }
        value.push_back(static_cast<std::uint32_t>(number));
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return OID(std::move(value));
}

std::shared_ptr<const OID> OID::of(std::initializer_list<std::uint32_t> value) {
    return std::make_shared<const OID>(value);
}

std::uint32_t OID::get(std::size_t i) const {
    if (i >= value_.size()) {
        throw lang::IndexOutOfBoundsException("Index " + std::to_string(i) +
                                              " out of bounds for length " +
                                              std::to_string(value_.size()));
    }
    return value_[i];
}

bool OID::startsWith(const OID& prefix) const noexcept {
    if (prefix.value_.size() > value_.size()) return false;
    for (std::size_t i = 0; i < prefix.value_.size(); ++i) {
        if (value_[i] != prefix.value_[i]) return false;
    }
    return true;
}

OID OID::append(const OID& suffix) const {
    return append(std::span(suffix.value_));
}

OID OID::append(std::span<const std::uint32_t> suffix) const {
    std::vector<std::uint32_t> value;
    value.reserve(value_.size() + suffix.size());
    value.insert(value.end(), value_.begin(), value_.end());
    value.insert(value.end(), suffix.begin(), suffix.end());
    return OID(std::move(value));
}

OID OID::append(std::uint32_t subIdentifier) const {
    const std::uint32_t one[] = {subIdentifier};
    return append(std::span<const std::uint32_t>(one));
}

OID OID::sub(std::size_t begin, std::size_t end) const {
    if (begin > end || end > value_.size()) {
        throw lang::IndexOutOfBoundsException("Range [" + std::to_string(begin) + ", " +
                                              std::to_string(end) + ") out of bounds for length " +
                                              std::to_string(value_.size()));
    }
    return OID(std::span(value_).subspan(begin, end - begin));
}

bool OID::equals(const Object& other) const {
    const OID* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t OID::hashCode() const {
    lang::HashBuilder h;
    for (std::uint32_t v : value_) h.add(static_cast<std::int32_t>(v));
    return h.get();
}

std::string OID::toString() const {
    std::string out;
    out.reserve(value_.size() * 4);
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i) out.push_back('.');
        out += std::to_string(value_[i]);
    }
    return out;
}

std::uint8_t OID::syntax() const noexcept {
    return ber::OBJECT_IDENTIFIER;
}

void OID::encodeBER(BerWriter& out) const {
    // The first two arcs share one sub-identifier (X.690 8.19.4); arcs of a single-arc OID are
    // taken as X.0, and an empty OID has empty contents.
    std::vector<std::uint8_t> contents;
    contents.reserve(value_.size() + 4);
    if (!value_.empty()) {
        const std::uint64_t second = value_.size() > 1 ? value_[1] : 0;
        appendBase128(contents, std::uint64_t{value_[0]} * 40 + second);
        for (std::size_t i = 2; i < value_.size(); ++i) appendBase128(contents, value_[i]);
    }
    out.writePrimitive(ber::OBJECT_IDENTIFIER, contents);
}

OID OID::decodeContents(std::span<const std::uint8_t> contents) {
    std::vector<std::uint32_t> value;
    value.reserve(contents.size() + 1);
    bool first = true;
    std::size_t pos = 0;
    while (pos < contents.size()) {
        // The first sub-identifier holds two arcs, so it may exceed 32 bits by up to 80.
        const std::uint64_t limit = first ? MAX_SUB_IDENTIFIER + 80 : MAX_SUB_IDENTIFIER;
        std::uint64_t number = 0;
        while (true) {
            if (pos == contents.size()) throw lang::IOException("Truncated OID sub-identifier");
            const std::uint8_t b = contents[pos++];
            number = (number << 7) | (b & 0x7F);
            if (number > limit) throw lang::IOException("OID sub-identifier exceeds 4294967295");
            if (!(b & 0x80)) break;
        }
        if (first) {
            const std::uint64_t arc = number < 40 ? 0 : number < 80 ? 1 : 2;
            const std::uint64_t second = number - 40 * arc;
            if (second > MAX_SUB_IDENTIFIER) {
                throw lang::IOException("OID sub-identifier exceeds 4294967295");
            }
            value.push_back(static_cast<std::uint32_t>(arc));
            value.push_back(static_cast<std::uint32_t>(second));
            first = false;
        } else {
            value.push_back(static_cast<std::uint32_t>(number));
        }
    }
    return OID(std::move(value));
}

}  // namespace platform::snmp::smi
