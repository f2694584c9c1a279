// One scan as the engine sees it: the listener that receives its results, the ranges to walk,
// the number of probes after which it counts as finished, the probe time-out and pause, the
// SNMP GET sent as probe and the device configuration for all probes. Immutable; read by the
// scan thread and every probe at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/api/client/TypedCollections.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/discovery/AddressRange.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"

namespace tavrel::discovery {

class InternalDiscoveryRequest final {
  public:
    using Ptr = std::shared_ptr<const InternalDiscoveryRequest>;
    using SetPtr = std::shared_ptr<const platform::lang::Set>;
    using MapPtr = std::shared_ptr<const platform::lang::Map>;

    // Receives a scan's results. Called concurrently from probe threads: progress values may
    // arrive out of order, and onFinish may come before smaller progress values have.
    class InternalListener {
      public:
        virtual ~InternalListener() = default;
        // A device answered the probe at this address.
        virtual void onFound(const platform::selector::IpAddress& address) = 0;
        // Finished probes divided by the request's count.
        virtual void onProgress(double progress) = 0;
        // The number of finished probes has reached the request's count.
        virtual void onFinish() = 0;

      protected:
        InternalListener() = default;
    };

    // range: any range of AddressRange references, each kept once in first-occurrence order;
    // configParams: ConfigParam to ParamValue. queryParam may be absent (every probe then
    // fails). An absent listener, collection or element throws NullPointerException, an
    // element of another class ClassCastException.
    template <class Ranges>
    InternalDiscoveryRequest(std::shared_ptr<InternalListener> listener, const Ranges& range,
                             std::int64_t count, std::int64_t timeout, std::int64_t interval,
                             api::common::snmp::SnmpGetParam::Ptr queryParam,
                             const MapPtr& configParams)
        : listener_(requireListener(std::move(listener))),
          range_(api::client::setCopyOf<api::common::discovery::AddressRange>(range, "range")),
          count_(count),
          timeout_(timeout),
          interval_(interval),
          queryParam_(std::move(queryParam)),
          configParams_(api::client::mapCopyOf<api::common::ConfigParam, api::common::ParamValue>(
              configParams, "configParams")) {}

    const std::shared_ptr<InternalListener>& getListener() const noexcept { return listener_; }
    // AddressRange elements, walked in this order.
    const SetPtr& getRange() const noexcept { return range_; }
    std::int64_t getCount() const noexcept { return count_; }
    // Milliseconds each probe waits for its answer.
    std::int64_t getTimeout() const noexcept { return timeout_; }
    // Milliseconds of pause after each probe submission.
    std::int64_t getInterval() const noexcept { return interval_; }
    // nullptr when absent.
    const api::common::snmp::SnmpGetParam::Ptr& getQueryParam() const noexcept {
        return queryParam_;
    }
    // ConfigParam to ParamValue.
    const MapPtr& getConfigParams() const noexcept { return configParams_; }

  private:
    static std::shared_ptr<InternalListener> requireListener(
        std::shared_ptr<InternalListener> listener) {
        if (!listener) throw platform::lang::NullPointerException("listener is null");
        return listener;
    }

    std::shared_ptr<InternalListener> listener_;
    SetPtr range_;
    std::int64_t count_;
    std::int64_t timeout_;
    std::int64_t interval_;
    api::common::snmp::SnmpGetParam::Ptr queryParam_;
    MapPtr configParams_;
};

}  // namespace tavrel::discovery
