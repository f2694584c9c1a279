// Bindings for the common shapes: a class written with its own fields from a C++ value of one
// exact type, a value written as a replacement form, and a class seen only as a super class.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/objectstream/ClassBinding.h"
#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

// Objects of the C++ class T. `writeFields` writes the field values of the whole class chain in
// stream order; `build` makes the value from the slots (nullptr only for classes never read on
// their own, such as abstract super classes); a null `writeFields` makes a class that is only
// read.
template <class T>
class ObjectBinding : public ClassBinding {
  public:
    using FieldWriter = void (*)(ObjectWriter& out, const T& value);
    using Builder = lang::Ref (*)(const FieldValues& values);

    ObjectBinding(Shape shape, FieldWriter writeFields, Builder build)
        : ClassBinding(std::move(shape)), writeFields_(writeFields), build_(build) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        writeAs(out, static_cast<const T&>(*object), object);
    }
    // Writes `value` as a new object that later occurrences of `identity` refer back to: how a
    // replacement form is written in place of its source.
    void writeAs(ObjectWriter& out, const T& value, const lang::Ref& identity) const {
        if (!writeFields_) throw NotSerializableException(name() + " is only read");
        out.beginObject(*this, identity);
        writeFields_(out, value);
    }
    lang::Ref construct(FieldValues& values) const override {
        if (!build_) return ClassBinding::construct(values);
        return build_(values);
    }

  private:
    FieldWriter writeFields_;
    Builder build_;
};

// Values of the C++ class Source are written as a replacement form of the class Form, made by
// `replace`; a later occurrence of the same source refers back to the form.
template <class Source, class Form>
class ReplacingBinding final : public ClassBinding {
  public:
    using Replacer = std::shared_ptr<const Form> (*)(const Source& value, const lang::Ref& self);

    ReplacingBinding(Shape sourceSpec, const ObjectBinding<Form>& form, Replacer replace)
        : ClassBinding(std::move(sourceSpec)), form_(form), replace_(replace) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const std::shared_ptr<const Form> form =
            replace_(static_cast<const Source&>(*object), object);
        if (!form) throw NotSerializableException(name() + " has no replacement form");
        form_.writeAs(out, *form, object);
    }

  private:
    const ObjectBinding<Form>& form_;
    Replacer replace_;
};

// A class that only ever appears as the super class of others (no values of its own).
class SuperClassBinding final : public ClassBinding {
  public:
    using ClassBinding::ClassBinding;
};

}  // namespace platform::objectstream
