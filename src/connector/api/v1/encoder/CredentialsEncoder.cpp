#include "connector/api/v1/encoder/CredentialsEncoder.h"

#include <unordered_set>

#include "connector/api/v1/encoder/JsonReader.h"
#include "connector/api/v1/encoder/JsonSyntaxException.h"
#include "connector/api/v1/encoder/JsonWriter.h"

namespace connector::api::v1::encoder {

namespace {

using Kind = JsonValue::Kind;

[[noreturn]] void wrongKind(std::string_view text, std::string_view what, const char* expected,
                            const JsonValue& found) {
    throw JsonSyntaxException(std::string(what) + ": expected " + expected + ", found " +
                              JsonValue::describe(found.kind) + " at " +
                              JsonReader::where(text, found.offset));
}

// A text field takes a string, a number (its text as written) or a boolean.
std::optional<std::string> textOf(std::string_view text, std::string_view what,
                                  const JsonValue& v) {
    switch (v.kind) {
        case Kind::Null:
            return std::nullopt;
        case Kind::String:
        case Kind::Number:
        case Kind::Boolean:
            return v.text;
        default:
            wrongKind(text, what, "a string", v);
    }
}

}  // namespace

std::string CredentialsEncoder::encode(
    const std::shared_ptr<const AgentCredentials>& credentials) const {
    JsonWriter out;
    if (!credentials) return out.nullValue().text();
    out.beginObject();
    if (credentials->getAuthToken()) out.name("authToken").value(*credentials->getAuthToken());
    if (credentials->getVersion()) out.name("version").value(*credentials->getVersion());
    if (const auto& networks = credentials->getLocalNetworks()) {
        out.name("localNetworks").beginArray();
        for (const auto& network : *networks) {
            if (network)
                out.value(*network);
            else
                out.nullValue();
        }
        out.endArray();
    }
    if (const auto& params = credentials->getAdditionalParams()) {
        out.name("additionalParams").beginObject();
        for (const auto& [key, value] : *params)
            if (value) out.name(key).value(*value);
        out.endObject();
    }
    out.endObject();
    return out.text();
}

std::shared_ptr<const AgentCredentials> CredentialsEncoder::decode(
    std::optional<std::string_view> text) const {
    if (!text) return nullptr;
    const std::optional<JsonValue> root = JsonReader::read(*text);
    if (!root || root->kind == Kind::Null) return nullptr;
    if (root->kind != Kind::Object) wrongKind(*text, "credentials", "an object", *root);

    std::optional<std::string> authToken;
    std::optional<std::string> version;
    std::shared_ptr<const AgentCredentials::Networks> localNetworks;
    std::shared_ptr<const AgentCredentials::Params> additionalParams;
    for (const auto& [name, value] : root->members) {
        if (name == "authToken") {
            authToken = textOf(*text, "authToken", value);
        } else if (name == "version") {
            version = textOf(*text, "version", value);
        } else if (name == "localNetworks") {
            if (value.kind == Kind::Null) {
                localNetworks = nullptr;
                continue;
            }
            if (value.kind != Kind::Array) wrongKind(*text, "localNetworks", "an array", value);
            auto networks = std::make_shared<AgentCredentials::Networks>();
            for (const JsonValue& element : value.elements)
                networks->push_back(textOf(*text, "localNetworks element", element));
            localNetworks = std::move(networks);
        } else if (name == "additionalParams") {
            if (value.kind == Kind::Null) {
                additionalParams = nullptr;
                continue;
            }
            if (value.kind != Kind::Object)
                wrongKind(*text, "additionalParams", "an object", value);
            auto params = std::make_shared<AgentCredentials::Params>();
            std::unordered_set<std::string> seen;
            for (const auto& [key, entry] : value.members) {
                if (!seen.insert(key).second) throw JsonSyntaxException("duplicate key: " + key);
                params->emplace_back(key, textOf(*text, "additionalParams value", entry));
            }
            additionalParams = std::move(params);
        }
    }
    return std::make_shared<const AgentCredentials>(std::move(authToken), std::move(version),
                                                    std::move(localNetworks),
                                                    std::move(additionalParams));
}

}  // namespace connector::api::v1::encoder
