#include "connector/client/configuration/EncryptionSettings.h"

#include <cstdlib>

namespace connector::client::configuration {
namespace {

std::string variableOr(std::string_view name, std::string_view fallback) {
    const char* value = std::getenv(std::string(name).c_str());
    return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

EncryptionSettings EncryptionSettings::fromEnvironment() {
    return EncryptionSettings(variableOr(PASS_PHRASE_VARIABLE, DEFAULT_PASS_PHRASE),
                              variableOr(SALT_VARIABLE, DEFAULT_SALT));
}

const EncryptionSettings& EncryptionSettings::installed() {
    static const EncryptionSettings* const settings = new EncryptionSettings(fromEnvironment());
    return *settings;
}

}  // namespace connector::client::configuration
