// The root of the Java-semantics values that cross the server link: exact-class equality,
// Java hashes and text forms. References are shared pointers; null means absent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace platform::lang {

class Object {
  public:
    virtual ~Object() = default;

    // The class name this value has on the Java side ("java.lang.Long", ...).
    virtual std::string_view javaClassName() const noexcept = 0;
    // Identity unless a class defines value equality; implementations compare only objects of
    // exactly their own class (see sameClass).
    virtual bool equals(const Object& other) const { return this == &other; }
    virtual std::int32_t hashCode() const;
    // Java's default "name@hash".
    virtual std::string toString() const;

  protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

using Ref = std::shared_ptr<const Object>;

// The other object as the caller's own class when it is exactly that class, else nullptr.
template <class T>
const T* sameClass(const T& self, const Object& other) {
    if (typeid(self) != typeid(other)) return nullptr;
    return static_cast<const T*>(&other);
}

// A hash of the object's identity, fixed for the object's lifetime.
std::int32_t identityHash(const void* object);

// Null-safe helpers in the sense of java.util.Objects.
bool equals(const Ref& a, const Ref& b);
std::int32_t hashOf(const Ref& value);
std::string toString(const Ref& value);
// Arrays.deepEquals and deepHashCode for one value: byte and int arrays by content.
bool deepEquals(const Ref& a, const Ref& b);
std::int32_t deepHash(const Ref& value);

}  // namespace platform::lang
