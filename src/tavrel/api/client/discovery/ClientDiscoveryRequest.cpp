#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"

#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"

namespace tavrel::api::client::discovery {

namespace lang = platform::lang;

std::shared_ptr<const ClientDiscoveryRequest::SerializedFormV1>
ClientDiscoveryRequest::writeReplace() const {
    // Fresh collections, so that no two forms in one stream share a handle.
    lang::Set::Builder params;
    params.reserve(requestedParams_->size());
    for (const auto& p : *requestedParams_) params.add(p);
    return std::make_shared<const SerializedFormV1>(
        count_, interval_, timeout_, lang::Map::Builder(*configParams_).build(), queryParam_,
        lang::List::of(range_->elements()), params.build());
}

ClientDiscoveryRequest::Ptr ClientDiscoveryRequest::SerializedFormV1::readResolve() const {
    if (!range_) throw lang::NullPointerException("range is null");
    return std::make_shared<const ClientDiscoveryRequest>(
        *range_, count_, timeout_, interval_, queryParam_,
        setCopyOf<common::Param>(requestedParams_, "requestedParams"),
        configParams_ ? configParams_ : lang::Map::empty());
}

bool ClientDiscoveryRequest::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && count_ == o->count_ && timeout_ == o->timeout_ && interval_ == o->interval_ &&
           range_->equals(*o->range_) && lang::equals(queryParam_, o->queryParam_) &&
           requestedParams_->equals(*o->requestedParams_) &&
           configParams_->equals(*o->configParams_);
}

std::int32_t ClientDiscoveryRequest::hashCode() const {
    return lang::HashBuilder()
        .add(range_->hashCode())
        .add(lang::hashLong(count_))
        .add(lang::hashLong(timeout_))
        .add(lang::hashLong(interval_))
        .add(lang::hashOf(queryParam_))
        .add(requestedParams_->hashCode())
        .add(configParams_->hashCode())
        .get();
}

std::string ClientDiscoveryRequest::toString() const {
    return "ClientDiscoveryRequest{range=" + range_->toString() +
           ", count=" + std::to_string(count_) + ", timeout=" + std::to_string(timeout_) +
           ", interval=" + std::to_string(interval_) +
           ", queryParam=" + lang::toString(queryParam_) +
           ", requestedParams=" + requestedParams_->toString() +
           ", configParams=" + configParams_->toString() + "}";
}

}  // namespace tavrel::api::client::discovery
