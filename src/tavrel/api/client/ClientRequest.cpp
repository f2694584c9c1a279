#include "tavrel/api/client/ClientRequest.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::client {

namespace lang = platform::lang;

std::shared_ptr<const ClientRequest::SerializedFormV1> ClientRequest::writeReplace() const {
    // Fresh collections, so that no two forms in one stream share a handle.
    lang::Set::Builder params;
    params.reserve(requestParams_->size());
    for (const auto& p : *requestParams_) params.add(p);
    return std::make_shared<const SerializedFormV1>(lang::Map::Builder(*configParams_).build(),
                                                    params.build());
}

ClientRequest::Ptr ClientRequest::SerializedFormV1::readResolve() const {
    return std::make_shared<const ClientRequest>(
        setCopyOf<common::Param>(requestParams_, "requestParams"), configParams_);
}

bool ClientRequest::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && requestParams_->equals(*o->requestParams_) &&
           configParams_->equals(*o->configParams_);
}

std::int32_t ClientRequest::hashCode() const {
    return lang::HashBuilder().add(requestParams_->hashCode()).add(configParams_->hashCode()).get();
}

std::string ClientRequest::toString() const {
    return "ClientRequest{requestParams=" + requestParams_->toString() +
           ", configParams=" + configParams_->toString() + "}";
}

}  // namespace tavrel::api::client
