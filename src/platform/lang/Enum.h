// Enumeration constants: one object per constant, compared by identity, travelling by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Object.h"

namespace platform::lang {

class EnumConstant : public Object {
  public:
    const std::string& name() const noexcept { return name_; }
    int ordinal() const noexcept { return ordinal_; }
    // Enum.toString: the constant's name.
    std::string toString() const override { return name_; }
    // Identity equality and a hash fixed per constant, inherited from Object.

  protected:
    EnumConstant(std::string name, int ordinal) : name_(std::move(name)), ordinal_(ordinal) {}

  private:
    std::string name_;
    int ordinal_;
};

// The constants of one enumeration in declaration order, for lookup by name.
template <class E>
std::shared_ptr<const E> enumValueOf(const std::vector<std::shared_ptr<const E>>& values,
                                     std::string_view name) {
    for (const auto& v : values)
        if (v->name() == name) return v;
    return nullptr;
}

}  // namespace platform::lang
