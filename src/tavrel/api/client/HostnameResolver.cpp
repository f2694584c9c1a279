#include "tavrel/api/client/HostnameResolver.h"

#include "platform/lang/Boxed.h"
#include "tavrel/api/common/ConfigParam.h"

namespace tavrel::api::client {

namespace lang = platform::lang;
using common::ConfigParam;

std::optional<std::string> HostnameResolver::getFromConfig(const lang::Map& configParams) {
    for (const auto* param : {&ConfigParam::IP_ADDRESS(), &ConfigParam::HOSTNAME()}) {
        auto text = (*param)->get(configParams)->getValueAs<lang::String>();
        if (text) return text->value();
    }
    return std::nullopt;
}

}  // namespace tavrel::api::client
