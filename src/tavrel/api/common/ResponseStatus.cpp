#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::api::common {

const std::vector<ResponseStatus::Ptr>& ResponseStatus::values() {
    // Never destroyed: worker threads may still read the constants while the process exits.
    static const auto* all = new std::vector<Ptr>{Ptr(new ResponseStatus("OK", 0)),
                                                  Ptr(new ResponseStatus("NOT_SUPPORTED", 1)),
                                                  Ptr(new ResponseStatus("ERROR", 2))};
    return *all;
}

const ResponseStatus::Ptr& ResponseStatus::OK() {
    return values()[0];
}
const ResponseStatus::Ptr& ResponseStatus::NOT_SUPPORTED() {
    return values()[1];
}
const ResponseStatus::Ptr& ResponseStatus::ERROR() {
    return values()[2];
}

ResponseStatus::Ptr ResponseStatus::valueOf(std::string_view name) {
    return platform::lang::enumValueOf(values(), name);
}

}  // namespace tavrel::api::common
