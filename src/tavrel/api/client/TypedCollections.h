// The immutable collections that requests and responses hold: a set of one element class and
// a map of one key and one value class, checked when the value is built, so that a stream
// carrying something else fails at once with a clear error instead of deep inside a connector.
// The runtime's collections are immutable already, so a checked map or set is kept as it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Object.h"

namespace tavrel::api::client {

// The element as it is; NullPointerException when absent, ClassCastException when not a T.
template <class T>
const platform::lang::Ref& checkedElement(const platform::lang::Ref& element,
                                          std::string_view what) {
    if (!element) throw platform::lang::NullPointerException(std::string(what) + " holds null");
    if (!dynamic_cast<const T*>(element.get()))
        throw platform::lang::ClassCastException(std::string(what) + " holds a " +
                                                 std::string(element->javaClassName()));
    return element;
}

// A set of the source's elements in its order, of equal elements the first. Every element
// must be a T. Any range of references serves as source.
template <class T, class Range>
std::shared_ptr<const platform::lang::Set> setCopyOf(const Range& source, std::string_view what) {
    platform::lang::Set::Builder builder;
    for (const auto& element : source) builder.add(checkedElement<T>(element, what));
    return builder.build();
}

// The set itself once every element is a T; NullPointerException for an absent set.
template <class T>
std::shared_ptr<const platform::lang::Set> setCopyOf(
    const std::shared_ptr<const platform::lang::Set>& source, std::string_view what) {
    if (!source) throw platform::lang::NullPointerException(std::string(what) + " is null");
    for (const auto& element : *source) checkedElement<T>(element, what);
    return source;
}

// The map itself once every key is a K and every value a V; NullPointerException for an
// absent map.
template <class K, class V>
std::shared_ptr<const platform::lang::Map> mapCopyOf(
    const std::shared_ptr<const platform::lang::Map>& source, std::string_view what) {
    if (!source) throw platform::lang::NullPointerException(std::string(what) + " is null");
    for (const auto& [key, value] : *source) {
        checkedElement<K>(key, what);
        checkedElement<V>(value, what);
    }
    return source;
}

}  // namespace tavrel::api::client
