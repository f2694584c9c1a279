// The credentials text frame: AgentCredentials as one compact, HTML-safe JSON value, members in
// field order (authToken, version, localNetworks, additionalParams), absent fields and absent
// map values left out. The frame carries the token: nothing here logs or echoes its text.
// Stateless; one instance may serve any number of threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connector/api/v1/AgentCredentials.h"

namespace connector::api::v1::encoder {

class CredentialsEncoder {
  public:
    // The frame's text; "null" for absent credentials. Never fails.
    std::string encode(const std::shared_ptr<const AgentCredentials>& credentials) const;

    // Credentials read leniently from JSON text; nothing for an absent, empty or all-blank text
    // and for the value null. Members of other names are skipped, a repeated member keeps its
    // last value. Throws JsonSyntaxException for malformed text, a value of the wrong kind, a
    // name given twice inside additionalParams ("duplicate key: " + name) or content after the
    // value ("JSON document was not fully consumed.").
    std::shared_ptr<const AgentCredentials> decode(std::optional<std::string_view> text) const;

    bool willDecode(std::string_view) const noexcept { return true; }
};

}  // namespace connector::api::v1::encoder
