#include "connector/api/v1/stream/StreamCatalog.h"

#include "connector/api/v1/stream/Bindings.h"
#include "platform/objectstream/BasicCatalog.h"
#include "platform/objectstream/ObjectReader.h"
#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StandardClasses.h"

namespace connector::api::v1::stream {

namespace os = platform::objectstream;

const os::ClassCatalog& StreamCatalog::get() {
    static const os::BasicCatalog catalog = [] {
        os::BasicCatalog c;
        os::StandardClasses::addTo(c);
        bindings::addSnmpClasses(c);
        bindings::addModelClasses(c);
        bindings::addMessageClasses(c);
        bindings::addFailureClasses(c);
        return c;
    }();
    return catalog;
}

std::vector<std::uint8_t> StreamCatalog::write(const platform::lang::Ref& value) {
    os::ObjectWriter out(get());
    out.writeObject(value);
    return out.finish();
}

platform::lang::Ref StreamCatalog::read(std::span<const std::uint8_t> stream) {
    os::ObjectReader in(stream, get());
    return in.readStream();
}

}  // namespace connector::api::v1::stream
