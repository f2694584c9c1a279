// What one query brought back: a value for each parameter answered, and the device's
// configuration after the query (including the resolved host name and address).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/lang/Object.h"

namespace tavrel::api::client {

class ClientResponse final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const ClientResponse>;
    using MapPtr = std::shared_ptr<const platform::lang::Map>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.ClientResponse";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    class SerializedFormV1;

    // value: Param to ParamValue, required. config: ConfigParam to ParamValue, may be absent
    // (such a response cannot be written to a stream). Absent required maps, keys or values
    // throw NullPointerException, entries of another class ClassCastException.
    ClientResponse(const MapPtr& value, const MapPtr& config);

    const MapPtr& getValue() const noexcept { return value_; }
    // nullptr when absent.
    const MapPtr& getConfig() const noexcept { return config_; }

    // The form written in place of this response; NullPointerException when config is absent.
    std::shared_ptr<const SerializedFormV1> writeReplace() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31 * (31 + hash(value)) + hash(config).
    std::int32_t hashCode() const override;
    // "ClientResponse{, value={...}, config={...}}" (the comma after the brace is part of it).
    std::string toString() const override;

  private:
    MapPtr value_;
    MapPtr config_;
};

// How a ClientResponse travels: two hash maps. Either may be absent in a form read from a
// stream.
class ClientResponse::SerializedFormV1 final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.client.ClientResponse$SerializedFormV1";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    SerializedFormV1(MapPtr config, MapPtr value)
        : config_(std::move(config)), value_(std::move(value)) {}

    const MapPtr& getConfig() const noexcept { return config_; }
    const MapPtr& getValue() const noexcept { return value_; }

    // The response this form stands for; both maps are required.
    ClientResponse::Ptr readResolve() const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    MapPtr config_;
    MapPtr value_;
};

}  // namespace tavrel::api::client
