#include "tavrel/api/common/tipsi/TipsiParam.h"

namespace tavrel::api::common::tipsi {

std::string TipsiParam::toString() const {
    return "TipsiParam{parameter=" + platform::lang::toString(getParameter()) + "}";
}

}  // namespace tavrel::api::common::tipsi
