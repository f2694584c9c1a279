// What a discovery scans: an iterable set of address texts, built by the server and walked by
// the scan engine one probe per text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Object.h"

namespace tavrel::api::common::discovery {

class AddressRange : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const AddressRange>;

    // A walk over the texts; each iterator walks on its own.
    class Iterator {
      public:
        virtual ~Iterator() = default;
        virtual bool hasNext() const = 0;
        // Throws NoSuchElementException when hasNext() is false.
        virtual std::string next() = 0;
    };

    virtual bool contains(std::string_view address) const = 0;
    virtual std::int32_t size() const = 0;
    virtual std::unique_ptr<Iterator> iterator() const = 0;

  protected:
    AddressRange() = default;
};

}  // namespace tavrel::api::common::discovery
