// Boxed values with Java's equality, hashes and text forms: text, numbers, booleans and arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/lang/Object.h"

namespace platform::lang {

// java.lang.String; the text is kept as UTF-8.
class String final : public Object {
  public:
    explicit String(std::string value) : value_(std::move(value)) {}
    static std::shared_ptr<const String> of(std::string value);

    const std::string& value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "java.lang.String"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override { return value_; }

  private:
    std::string value_;
    mutable std::int32_t hash_ = 0;  // cached like String.hash; 0 means not yet computed
};

class Integer final : public Object {
  public:
    explicit Integer(std::int32_t value) : value_(value) {}
    static std::shared_ptr<const Integer> of(std::int32_t value);
    std::int32_t value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "java.lang.Integer"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override { return value_; }
    std::string toString() const override { return std::to_string(value_); }

  private:
    std::int32_t value_;
};

class Long final : public Object {
  public:
    explicit Long(std::int64_t value) : value_(value) {}
    static std::shared_ptr<const Long> of(std::int64_t value);
    std::int64_t value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "java.lang.Long"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override { return std::to_string(value_); }

  private:
    std::int64_t value_;
};

class Double final : public Object {
  public:
    explicit Double(double value) : value_(value) {}
    static std::shared_ptr<const Double> of(double value);
    double value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "java.lang.Double"; }
    // Double.equals compares bit patterns (NaN equals NaN, 0.0 differs from -0.0).
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    // Double.toString: "1.0", "0.001", "1.0E7", "NaN", "Infinity".
    std::string toString() const override;

  private:
    double value_;
};

class Boolean final : public Object {
  public:
    // One shared instance per value.
    static std::shared_ptr<const Boolean> of(bool value);
    explicit Boolean(bool value) : value_(value) {}
    bool value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "java.lang.Boolean"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override { return value_ ? "true" : "false"; }

  private:
    bool value_;
};

// byte[]: equality and hash by identity, as Java arrays; contentEquals for deep comparison.
class ByteArray final : public Object {
  public:
    explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static std::shared_ptr<const ByteArray> of(std::vector<std::uint8_t> bytes);
    static std::shared_ptr<const ByteArray> of(std::string_view bytes);

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::string_view asChars() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    std::string_view javaClassName() const noexcept override { return "[B"; }
    bool contentEquals(const ByteArray& other) const { return bytes_ == other.bytes_; }
    // Arrays.hashCode(byte[]): elements as signed bytes.
    std::int32_t contentHash() const;

  private:
    std::vector<std::uint8_t> bytes_;
};

// int[]: as ByteArray.
class IntArray final : public Object {
  public:
    explicit IntArray(std::vector<std::int32_t> values) : values_(std::move(values)) {}
    static std::shared_ptr<const IntArray> of(std::vector<std::int32_t> values);

    const std::vector<std::int32_t>& values() const noexcept { return values_; }

    std::string_view javaClassName() const noexcept override { return "[I"; }
    bool contentEquals(const IntArray& other) const { return values_ == other.values_; }
    std::int32_t contentHash() const;

  private:
    std::vector<std::int32_t> values_;
};

}  // namespace platform::lang
