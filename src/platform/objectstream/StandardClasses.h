// The standard Java value classes as they travel in object streams, bound to our lang values:
// Number, Long, Integer, Double, Boolean, HashMap (lang::Map), HashSet (lang::Set), LinkedList
// (lang::List), Enum, byte[] (lang::ByteArray) and int[] (lang::IntArray).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/objectstream/BasicCatalog.h"
#include "platform/objectstream/ClassBinding.h"
#include "platform/objectstream/ObjectWriter.h"

namespace platform::objectstream {

class StandardClasses {
  public:
    static const ClassBinding& number();
    static const ClassBinding& boxedLong();
    static const ClassBinding& boxedInteger();
    static const ClassBinding& boxedDouble();
    static const ClassBinding& boxedBoolean();
    static const ClassBinding& hashMap();
    static const ClassBinding& hashSet();
    static const ClassBinding& linkedList();
    static const ClassBinding& enumBase();
    static const ClassBinding& byteArray();
    static const ClassBinding& intArray();

    // Accepts all of them and writes the lang values through them.
    static void addTo(BasicCatalog& catalog);

    // Writers of new collections that have no identity of their own (the fresh copies that
    // replacement forms hold). Each writes the collection's head; the caller writes the
    // `size` elements (keys and values alternating for a map), then writeEndBlockData().
    static void beginNewHashMap(ObjectWriter& out, std::size_t size);
    static void beginNewHashSet(ObjectWriter& out, std::size_t size);
    static void beginNewLinkedList(ObjectWriter& out, std::size_t size);
    static void writeNewByteArray(ObjectWriter& out, std::span<const std::uint8_t> bytes);

    // The table capacity written for a hash map or set: a power of two, at least 16 and at
    // least size / 0.75.
    static std::int32_t hashCapacity(std::size_t size);
};

}  // namespace platform::objectstream
