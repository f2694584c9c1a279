#include "connector/api/v1/AgentCredentials.h"

namespace connector::api::v1 {

std::string AgentCredentials::toString() const {
    std::string text = "AgentCredentials{version='" + version_.value_or("null") + "'";
    text += ", localNetworks=";
    if (!localNetworks_) {
        text += "null";
    } else {
        text += '[';
        const char* separator = "";
        for (const auto& network : *localNetworks_) {
            text += separator;
            text += network.value_or("null");
            separator = ", ";
        }
        text += ']';
    }
    text += ", additionalParams=";
    if (!additionalParams_) {
        text += "null";
    } else {
        text += '{';
        const char* separator = "";
        for (const auto& [key, value] : *additionalParams_) {
            text += separator;
            text += key;
            text += '=';
            text += value.value_or("null");
            separator = ", ";
        }
        text += '}';
    }
    text += '}';
    return text;
}

}  // namespace connector::api::v1
