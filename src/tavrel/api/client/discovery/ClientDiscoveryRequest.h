// What one discovery scans and asks: the address ranges, the expected number of probes, the
// probe time-out and pause, the SNMP GET sent as probe, the parameters to read from every
// device found, and the configuration for probes and follow-up queries. Every value comes from
// the server; the agent applies no defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/lang/Object.h"
#include "tavrel/api/client/TypedCollections.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/discovery/AddressRange.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"

namespace tavrel::api::client::discovery {

class ClientDiscoveryRequest final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const ClientDiscoveryRequest>;
    using SetPtr = std::shared_ptr<const platform::lang::Set>;
    using MapPtr = std::shared_ptr<const platform::lang::Map>;
    using QueryParam = common::snmp::SnmpGetParam::Ptr;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    class SerializedFormV1;

    // range: any range of AddressRange references; requestedParams: any range of Param
    // references; each kept once, in first-occurrence order. configParams: ConfigParam to
    // ParamValue. queryParam may be absent. Absent collections or elements throw
    // NullPointerException, elements of another class ClassCastException.
    template <class Ranges, class Params>
    ClientDiscoveryRequest(const Ranges& range, std::int64_t count, std::int64_t timeout,
                           std::int64_t interval, QueryParam queryParam,
                           const Params& requestedParams, const MapPtr& configParams)
        : range_(setCopyOf<common::discovery::AddressRange>(range, "range")),
          count_(count),
          timeout_(timeout),
          interval_(interval),
          queryParam_(std::move(queryParam)),
          requestedParams_(setCopyOf<common::Param>(requestedParams, "requestedParams")),
          configParams_(
              mapCopyOf<common::ConfigParam, common::ParamValue>(configParams, "configParams")) {}

    // AddressRange elements.
    const SetPtr& getRange() const noexcept { return range_; }
    // The number of probes the scan is expected to make; progress is measured against it.
    std::int64_t getCount() const noexcept { return count_; }
    // Milliseconds each probe waits for an answer.
    std::int64_t getTimeout() const noexcept { return timeout_; }
    // Milliseconds of pause after each probe is started.
    std::int64_t getInterval() const noexcept { return interval_; }
    // nullptr when absent.
    const QueryParam& getQueryParam() const noexcept { return queryParam_; }
    // Param elements.
    const SetPtr& getRequestParams() const noexcept { return requestedParams_; }
    // ConfigParam to ParamValue.
    const MapPtr& getConfigParams() const noexcept { return configParams_; }

    // The form written in place of this request: a list of the ranges in order, a new set and
    // a new map.
    std::shared_ptr<const SerializedFormV1> writeReplace() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // The 31-multiplier rule over range, count, timeout, interval, queryParam,
    // requestedParams, configParams.
    std::int32_t hashCode() const override;
    // "ClientDiscoveryRequest{range=[...], count=1, timeout=1000, interval=10,
    // queryParam=SnmpGetParam.1.3..., requestedParams=[...], configParams={...}}"
    std::string toString() const override;

  private:
    SetPtr range_;
    std::int64_t count_;
    std::int64_t timeout_;
    std::int64_t interval_;
    QueryParam queryParam_;
    SetPtr requestedParams_;
    MapPtr configParams_;
};

// How a discovery request travels: the three numbers, a hash map of the configuration, the
// probe parameter, a linked list of the ranges and a hash set of the parameters. The
// collections may be absent in a form read from a stream.
class ClientDiscoveryRequest::SerializedFormV1 final : public platform::lang::Object {
  public:
    using ListPtr = std::shared_ptr<const platform::lang::List>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest$SerializedFormV1";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    SerializedFormV1(std::int64_t count, std::int64_t interval, std::int64_t timeout,
                     MapPtr configParams, QueryParam queryParam, ListPtr range,
                     SetPtr requestedParams)
        : count_(count),
          interval_(interval),
          timeout_(timeout),
          configParams_(std::move(configParams)),
          queryParam_(std::move(queryParam)),
          range_(std::move(range)),
          requestedParams_(std::move(requestedParams)) {}

    std::int64_t getCount() const noexcept { return count_; }
    std::int64_t getInterval() const noexcept { return interval_; }
    std::int64_t getTimeout() const noexcept { return timeout_; }
    const MapPtr& getConfigParams() const noexcept { return configParams_; }
    const QueryParam& getQueryParam() const noexcept { return queryParam_; }
    const ListPtr& getRange() const noexcept { return range_; }
    const SetPtr& getRequestedParams() const noexcept { return requestedParams_; }

    // The request this form stands for: an absent configuration becomes an empty one, equal
    // ranges collapse into one; an absent range list or parameter set fails.
    ClientDiscoveryRequest::Ptr readResolve() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    std::int64_t count_;
    std::int64_t interval_;
    std::int64_t timeout_;
    MapPtr configParams_;
    QueryParam queryParam_;
    ListPtr range_;
    SetPtr requestedParams_;
};

}  // namespace tavrel::api::client::discovery
