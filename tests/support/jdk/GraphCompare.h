// Compares value graphs by meaning, as the tests need after a trip through a stream: arrays by
// content, collections element by element, other values by their own equality unless a
// comparer for their class is registered.
#pragma once

#include <functional>
#include <string>
#include <typeindex>

#include "platform/lang/Object.h"

namespace support::jdk {

// Nothing when equal by meaning, else a description of the first difference.
std::string graphDifferences(const platform::lang::Ref& expected,
                             const platform::lang::Ref& actual);

// A comparer for values of one exact C++ class: appends field pairs to compare by meaning.
using FieldLister = std::function<void(const platform::lang::Object& value,
                                       std::vector<platform::lang::Ref>& fields)>;
void registerFields(std::type_index type, FieldLister lister);

}  // namespace support::jdk
