#include "tavrel/api/client/ClientResponse.h"

#include "platform/lang/JavaHash.h"
#include "tavrel/api/client/TypedCollections.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"

namespace tavrel::api::client {

namespace lang = platform::lang;
using common::ConfigParam;
using common::Param;
using common::ParamValue;

ClientResponse::ClientResponse(const MapPtr& value, const MapPtr& config)
    : value_(mapCopyOf<Param, ParamValue>(value, "value")),
      config_(config ? mapCopyOf<ConfigParam, ParamValue>(config, "config") : nullptr) {}

std::shared_ptr<const ClientResponse::SerializedFormV1> ClientResponse::writeReplace() const {
    if (!config_) throw lang::NullPointerException("config is null");
    // Fresh maps, so that no two forms in one stream share a handle.
    return std::make_shared<const SerializedFormV1>(lang::Map::Builder(*config_).build(),
                                                    lang::Map::Builder(*value_).build());
}

ClientResponse::Ptr ClientResponse::SerializedFormV1::readResolve() const {
    return std::make_shared<const ClientResponse>(
        value_, mapCopyOf<ConfigParam, ParamValue>(config_, "config"));
}

bool ClientResponse::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && value_->equals(*o->value_) && lang::equals(config_, o->config_);
}

std::int32_t ClientResponse::hashCode() const {
    return lang::HashBuilder().add(value_->hashCode()).add(lang::hashOf(config_)).get();
}

std::string ClientResponse::toString() const {
    return "ClientResponse{, value=" + value_->toString() + ", config=" + lang::toString(config_) +
           "}";
}

}  // namespace tavrel::api::client
