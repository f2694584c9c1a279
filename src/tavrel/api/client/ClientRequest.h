// What one query asks of one device: the parameters to read and the device's configuration
// (its address and protocol settings). Sent by the server inside task messages, and built by
// the agent itself for every device a discovery finds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/lang/Object.h"
#include "tavrel/api/client/TypedCollections.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"

namespace tavrel::api::client {

class ClientRequest final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const ClientRequest>;
    using SetPtr = std::shared_ptr<const platform::lang::Set>;
    using MapPtr = std::shared_ptr<const platform::lang::Map>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.ClientRequest";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    class SerializedFormV1;

    // requestParams: any range of Param references (a vector, a Set, a List), each parameter
    // kept once, in the order of its first occurrence. configParams: ConfigParam to
    // ParamValue. Absent collections or elements throw NullPointerException, elements of
    // another class ClassCastException.
    template <class Range>
    ClientRequest(const Range& requestParams, const MapPtr& configParams)
        : requestParams_(setCopyOf<common::Param>(requestParams, "requestParams")),
          configParams_(
              mapCopyOf<common::ConfigParam, common::ParamValue>(configParams, "configParams")) {}
    ClientRequest(std::initializer_list<common::Param::Ptr> requestParams,
                  const MapPtr& configParams)
        : requestParams_(setCopyOf<common::Param>(requestParams, "requestParams")),
          configParams_(
              mapCopyOf<common::ConfigParam, common::ParamValue>(configParams, "configParams")) {}

    // Param elements in first-occurrence order.
    const SetPtr& getParams() const noexcept { return requestParams_; }
    // ConfigParam to ParamValue.
    const MapPtr& getConfigParams() const noexcept { return configParams_; }

    // The form written in place of this request: a new set and a new map of the same entries.
    std::shared_ptr<const SerializedFormV1> writeReplace() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // Equal parameter sets (any order) and equal configurations.
    bool equals(const platform::lang::Object& other) const override;
    // 31 * (31 + hash(requestParams)) + hash(configParams).
    std::int32_t hashCode() const override;
    // "ClientRequest{requestParams=[...], configParams={...}}"
    std::string toString() const override;

  private:
    SetPtr requestParams_;
    MapPtr configParams_;
};

// How a ClientRequest travels: a hash set of the parameters and a hash map of the
// configuration. Either may be absent in a form read from a stream.
class ClientRequest::SerializedFormV1 final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.ClientRequest$SerializedFormV1";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    SerializedFormV1(MapPtr configParams, SetPtr requestParams)
        : configParams_(std::move(configParams)), requestParams_(std::move(requestParams)) {}

    const MapPtr& getConfigParams() const noexcept { return configParams_; }
    const SetPtr& getRequestParams() const noexcept { return requestParams_; }

    // The request this form stands for; fails as the constructor does for absent or
    // mistyped contents.
    ClientRequest::Ptr readResolve() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    MapPtr configParams_;
    SetPtr requestParams_;
};

}  // namespace tavrel::api::client
