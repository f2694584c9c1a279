// Every class that may cross the server link inside an object stream, and the two operations
// on whole streams. Reading refuses every class outside the catalogue, every other serial
// version, and every value of the wrong class in a field, collection or map; no partial
// object is ever returned. Thread-safe: each call works on its own reader or writer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/lang/Object.h"
#include "platform/objectstream/ClassBinding.h"

namespace connector::api::v1::stream {

class StreamCatalog {
  public:
    static const platform::objectstream::ClassCatalog& get();

    // The stream of one value: header, the value, nothing after it. Throws a
    // platform::objectstream::NotSerializableException for a value outside the catalogue and
    // passes on the failure of a replacement form (SerializationException).
    static std::vector<std::uint8_t> write(const platform::lang::Ref& value);
    // The first value of a stream; bytes after it are ignored. Throws an
    // platform::objectstream::ObjectStreamException (or UTFDataFormatException) on any fault.
    static platform::lang::Ref read(std::span<const std::uint8_t> stream);

    StreamCatalog() = delete;
};

}  // namespace connector::api::v1::stream
