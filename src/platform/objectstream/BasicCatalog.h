// A class catalogue made of bindings: stream names accepted for reading, and the C++ classes
// each binding writes.
#pragma once

#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/objectstream/ClassBinding.h"

namespace platform::objectstream {

class BasicCatalog final : public ClassCatalog {
  public:
    // Accepts the class under its stream name when reading (super classes too, each on its own).
    BasicCatalog& accept(const ClassBinding& binding);
    // Writes every value whose exact C++ class is `type` through `binding` (and accepts it).
    BasicCatalog& write(std::type_index type, const ClassBinding& binding);
    BasicCatalog& write(const std::type_info& type, const ClassBinding& binding);
    // Writes values of `type` through a binding that is no stream class of its own (one that
    // writes a replacement form); the name is not accepted for reading.
    BasicCatalog& writeOnly(std::type_index type, const ClassBinding& binding);
    BasicCatalog& writeOnly(const std::type_info& type, const ClassBinding& binding);

    const ClassBinding* forName(std::string_view streamName) const override;
    const ClassBinding* forObject(const lang::Object& value) const override;

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, const ClassBinding*, NameHash, std::equal_to<>> names_;
    std::unordered_map<std::type_index, const ClassBinding*> types_;
    // The same by the address of the class's type information, for the classes registered
    // that way: an open-addressing table (power-of-two size, at most half full) that a writer
    // probes without hashing the class's name. Filled while the catalogue is set up.
    struct TypeSlot {
        const std::type_info* type = nullptr;
        const ClassBinding* binding = nullptr;
    };
    void addTypeInfo(const std::type_info& type, const ClassBinding& binding);
    std::vector<TypeSlot> typeInfos_;
    std::size_t typeInfoCount_ = 0;
    int typeInfoShift_ = 64;
};

}  // namespace platform::objectstream
