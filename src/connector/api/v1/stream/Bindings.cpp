#include "connector/api/v1/stream/Bindings.h"

#include "platform/objectstream/StandardClasses.h"

namespace connector::api::v1::stream::bindings {

void wrongClass(const lang::Object& value, std::string_view where, std::string_view expected) {
    throw os::InvalidObjectException(std::string(where) + " holds a " +
                                     std::string(value.javaClassName()) + " where a " +
                                     std::string(expected) + " belongs");
}

std::optional<std::string> textField(const os::FieldValues& values, std::size_t slot,
                                     std::string_view where) {
    auto text = field<lang::String>(values, slot, where, "java.lang.String");
    if (!text) return std::nullopt;
    return text->value();
}

std::shared_ptr<const lang::Map> textMapField(const os::FieldValues& values, std::size_t slot,
                                              std::string_view where) {
    auto map = field<lang::Map>(values, slot, where, "java.util.HashMap");
    if (!map) return nullptr;
    for (const auto& [key, value] : *map) {
        if (!dynamic_cast<const lang::String*>(key.get()))
            wrongClass(*key, std::string(where) + " key", "java.lang.String");
        if (!dynamic_cast<const lang::String*>(value.get()))
            wrongClass(*value, std::string(where) + " value", "java.lang.String");
    }
    return map;
}

void writeText(os::ObjectWriter& out, const std::optional<std::string>& text) {
    if (text)
        out.writeNewString(*text);
    else
        out.writeObject(nullptr);
}

void writeNewHashMap(os::ObjectWriter& out, const lang::Map& map) {
    os::StandardClasses::beginNewHashMap(out, map.size());
    for (const auto& [key, value] : map) {
        out.writeObject(key);
        out.writeObject(value);
    }
    out.writeEndBlockData();
}

void writeNewHashSet(os::ObjectWriter& out, const lang::Set& set) {
    os::StandardClasses::beginNewHashSet(out, set.size());
    for (const auto& element : set) out.writeObject(element);
    out.writeEndBlockData();
}

void writeNewLinkedList(os::ObjectWriter& out, const lang::Set& elements) {
    os::StandardClasses::beginNewLinkedList(out, elements.size());
    for (const auto& element : elements) out.writeObject(element);
    out.writeEndBlockData();
}

}  // namespace connector::api::v1::stream::bindings
