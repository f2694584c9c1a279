// The catalogue's groups of bindings and the checks they share. Internal to the catalogue.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Enum.h"
#include "platform/objectstream/BasicCatalog.h"
#include "platform/objectstream/ClassBinding.h"
#include "platform/objectstream/FieldValues.h"
#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StreamConstants.h"
#include "platform/objectstream/StreamExceptions.h"

namespace connector::api::v1::stream::bindings {

namespace lang = platform::lang;
namespace os = platform::objectstream;

void addSnmpClasses(os::BasicCatalog& catalog);
void addModelClasses(os::BasicCatalog& catalog);
void addMessageClasses(os::BasicCatalog& catalog);
void addFailureClasses(os::BasicCatalog& catalog);

// The descriptor of an own class: serializable, no write method of its own.
inline os::ClassBinding::Shape ownClass(std::string_view name, std::int64_t serialVersion,
                                       std::vector<os::FieldInfo> fields,
                                       const os::ClassBinding* super = nullptr) {
    return os::ClassBinding::Shape{std::string(name), serialVersion, os::SC_SERIALIZABLE,
                                  std::move(fields), super};
}

[[noreturn]] void wrongClass(const lang::Object& value, std::string_view where,
                             std::string_view expected);

// A field's object as T (nullptr when absent); an object of another class fails the stream.
// `where` names the field ("ConfigParam.parameter"), `expected` the class it must hold.
template <class T>
std::shared_ptr<const T> field(const os::FieldValues& values, std::size_t slot,
                               std::string_view where, std::string_view expected) {
    const lang::Ref& value = values.getObject(slot);
    if (!value) return nullptr;
    // Nearly every value is of exactly the class asked for: spare it the full dynamic cast.
    const lang::Object& object = *value;
    if (&typeid(object) == &typeid(T)) return std::static_pointer_cast<const T>(value);
    auto typed = std::dynamic_pointer_cast<const T>(value);
    if (!typed) wrongClass(*value, where, expected);
    return typed;
}

// A text field: a string item or nothing.
std::optional<std::string> textField(const os::FieldValues& values, std::size_t slot,
                                     std::string_view where);
// A map whose keys and values are all texts (HTTP headers).
std::shared_ptr<const lang::Map> textMapField(const os::FieldValues& values, std::size_t slot,
                                              std::string_view where);

void writeText(os::ObjectWriter& out, const std::optional<std::string>& text);

// New collections holding the elements of ours: what the replacement forms hold, written
// without building the copies first.
void writeNewHashMap(os::ObjectWriter& out, const lang::Map& map);
void writeNewHashSet(os::ObjectWriter& out, const lang::Set& set);
void writeNewLinkedList(os::ObjectWriter& out, const lang::Set& elements);

template <class E>
std::vector<std::shared_ptr<const lang::EnumConstant>> constantsOf(
    const std::vector<std::shared_ptr<const E>>& values) {
    return {values.begin(), values.end()};
}

}  // namespace connector::api::v1::stream::bindings
