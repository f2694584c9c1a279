// Building OIDs from text, numbers and other OIDs. Every operation makes a new OID and leaves
// its arguments unchanged; an absent OID argument throws NullPointerException.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/snmp/smi/OID.h"

namespace tavrel::api::common::util {

class OidUtil final {
  public:
    using OIDRef = platform::snmp::smi::OIDRef;

    OidUtil() = delete;

    // Dotted decimal, a leading dot accepted; an absent text gives the empty OID. A malformed
    // text throws RuntimeException "OID '<text>' cannot be parsed" with the parse error as
    // cause; a sub-identifier that is no number throws NumberFormatException.
    static OIDRef oid(std::optional<std::string_view> oid);
    static OIDRef oid(const OIDRef& prefix, const OIDRef& suffix);
    static OIDRef oid(const OIDRef& prefix, std::initializer_list<std::uint32_t> suffix);
    static OIDRef oid(const OIDRef& prefix, std::span<const std::uint32_t> suffix);
    // The suffix parsed as oid(text) does.
    static OIDRef oid(const OIDRef& prefix, std::string_view suffix);
    static OIDRef oid(std::initializer_list<std::uint32_t> oid);
    static OIDRef oid(std::span<const std::uint32_t> oid);

    // The sub-identifiers after the first varsToCut; IndexOutOfBoundsException when the OID
    // is shorter or varsToCut is negative.
    static OIDRef rightEnd(const OIDRef& source, std::int32_t varsToCut);
    // The last `length` sub-identifiers; IndexOutOfBoundsException when the OID is shorter or
    // length is negative.
    static OIDRef last(const OIDRef& source, std::int32_t length);
};

}  // namespace tavrel::api::common::util
