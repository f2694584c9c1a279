// Checked down-casts of references: a value of the wrong class is a clear failure.
#pragma once

#include <memory>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/lang/Object.h"

namespace platform::lang {

// The value as T, or nullptr when absent; throws ClassCastException when it is another class.
template <class T>
std::shared_ptr<const T> cast(const Ref& value, std::string_view expected = {}) {
    if (!value) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<const T>(value)) return typed;
    std::string text = "class " + std::string(value->javaClassName()) + " cannot be cast";
    if (!expected.empty()) text += " to class " + std::string(expected);
    throw ClassCastException(text);
}

// The value as T when it is one, else nullptr (absent or another class).
template <class T>
std::shared_ptr<const T> as(const Ref& value) {
    return std::dynamic_pointer_cast<const T>(value);
}

}  // namespace platform::lang
