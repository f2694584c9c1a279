#include "tavrel/api/common/util/OidUtil.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/SmiExceptions.h"

namespace tavrel::api::common::util {

namespace lang = platform::lang;
using platform::snmp::smi::OID;

namespace {
const OID& require(const OidUtil::OIDRef& oid) {
    if (!oid) throw lang::NullPointerException("oid is null");
    return *oid;
}

OID parse(std::string_view text) {
    try {
        return OID::parse(text);
    } catch (const platform::snmp::smi::ParseException&) {
        throw lang::RuntimeException("OID '" + std::string(text) + "' cannot be parsed",
                                     std::current_exception());
    }
}

std::size_t count(std::int32_t n, const OID& source) {
    if (n < 0 || static_cast<std::size_t>(n) > source.size())
        throw lang::IndexOutOfBoundsException("Index " + std::to_string(n) +
                                              " out of bounds for length " +
                                              std::to_string(source.size()));
    return static_cast<std::size_t>(n);
}
}  // namespace

OidUtil::OIDRef OidUtil::oid(std::optional<std::string_view> oid) {
    if (!oid) return std::make_shared<const OID>();
    return std::make_shared<const OID>(parse(*oid));
}

OidUtil::OIDRef OidUtil::oid(const OIDRef& prefix, const OIDRef& suffix) {
    return std::make_shared<const OID>(require(prefix).append(require(suffix)));
}

OidUtil::OIDRef OidUtil::oid(const OIDRef& prefix, std::initializer_list<std::uint32_t> suffix) {
    return oid(prefix, std::span<const std::uint32_t>(suffix.begin(), suffix.size()));
}

OidUtil::OIDRef OidUtil::oid(const OIDRef& prefix, std::span<const std::uint32_t> suffix) {
    return std::make_shared<const OID>(require(prefix).append(suffix));
}

OidUtil::OIDRef OidUtil::oid(const OIDRef& prefix, std::string_view suffix) {
    const OID& p = require(prefix);
    return std::make_shared<const OID>(p.append(parse(suffix)));
}

OidUtil::OIDRef OidUtil::oid(std::initializer_list<std::uint32_t> oid) {
    return std::make_shared<const OID>(oid);
}

OidUtil::OIDRef OidUtil::oid(std::span<const std::uint32_t> oid) {
    return std::make_shared<const OID>(oid);
}

OidUtil::OIDRef OidUtil::rightEnd(const OIDRef& source, std::int32_t varsToCut) {
    const OID& s = require(source);
    return std::make_shared<const OID>(s.sub(count(varsToCut, s), s.size()));
}

OidUtil::OIDRef OidUtil::last(const OIDRef& source, std::int32_t length) {
    const OID& s = require(source);
    return std::make_shared<const OID>(s.sub(s.size() - count(length, s), s.size()));
}

}  // namespace tavrel::api::common::util
