#include "tavrel/api/client/ConnectorResult.h"

#include "tavrel/api/client/TypedCollections.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"

namespace tavrel::api::client {

ConnectorResult::ConnectorResult(const MapPtr& value, const MapPtr& config)
    : value_(mapCopyOf<common::Param, common::ParamValue>(value, "value")),
      config_(mapCopyOf<common::ConfigParam, common::ParamValue>(config, "config")) {}

}  // namespace tavrel::api::client
