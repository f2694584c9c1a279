// One connector's answer to the facade: the values it settled and the configuration as it
// leaves it. Never crosses the link.
#pragma once

#include <memory>

#include "platform/lang/Collections.h"

namespace tavrel::api::client {

class ConnectorResult final {
  public:
    using MapPtr = std::shared_ptr<const platform::lang::Map>;

    // value: Param to ParamValue; config: ConfigParam to ParamValue. Both required: absent
    // maps, keys or values throw NullPointerException, entries of another class
    // ClassCastException.
    ConnectorResult(const MapPtr& value, const MapPtr& config);

    const MapPtr& getValue() const noexcept { return value_; }
    const MapPtr& getConfig() const noexcept { return config_; }

  private:
    MapPtr value_;
    MapPtr config_;
};

}  // namespace tavrel::api::client
