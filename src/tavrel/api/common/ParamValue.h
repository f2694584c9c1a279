// A parameter's result: the answer (may be absent) and how it came about. Also the entry type
// of a device configuration, where the value is the setting.
//
// Reading a setting with its default, the way every configuration reader does:
//     auto timeout = ConfigParam::TIPSI_TIMEOUT()->get(*config)->getLong(15000);
// The typed reads return the default when the value is absent and throw
// platform::lang::ClassCastException when the value is of another class than asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Object.h"
#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::api::common {

class ParamValue : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const ParamValue>;
    static constexpr std::string_view JAVA_CLASS_NAME = "com.corvanta.tavrel.api.common.ParamValue";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    ParamValue(platform::lang::Ref value, ResponseStatus::Ptr responseStatus)
        : value_(std::move(value)), responseStatus_(std::move(responseStatus)) {}

    // The answer as stored; nullptr when absent.
    const platform::lang::Ref& getValue() const noexcept { return value_; }
    // The answer, or defaultValue when absent.
    platform::lang::Ref getValue(platform::lang::Ref defaultValue) const {
        return value_ ? value_ : std::move(defaultValue);
    }
    // May be absent in a value read from a stream.
    const ResponseStatus::Ptr& getStatus() const noexcept { return responseStatus_; }

    // The answer as T, nullptr when absent; ClassCastException when it is not a T.
    template <class T>
    std::shared_ptr<const T> getValueAs() const {
        return platform::lang::cast<T>(value_);
    }
    // The answer as T, or defaultValue when absent; ClassCastException when it is not a T.
    template <class T>
    std::shared_ptr<const T> getValueAs(std::shared_ptr<const T> defaultValue) const {
        auto typed = platform::lang::cast<T>(value_);
        return typed ? typed : std::move(defaultValue);
    }
    // Typed reads of the boxed setting types (java.lang.Long, Integer, Boolean, String).
    std::int64_t getLong(std::int64_t defaultValue) const;
    std::int32_t getInt(std::int32_t defaultValue) const;
    bool getBoolean(bool defaultValue) const;
    std::string getString(std::string_view defaultValue) const;

    // What the object stream writes in place of this value. `self` is the reference to this
    // very object; a plain value is written as itself, the SNMP values as their serial forms.
    virtual platform::lang::Ref writeReplace(platform::lang::Ref self) const;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // Exactly the same class, the same value object or an equal one (arrays by identity), and
    // the same status constant.
    bool equals(const platform::lang::Object& other) const override;
    // 31 * (31 + hash(value)) + hash(status).
    std::int32_t hashCode() const override;
    // "ParamValue{value=abc, responseStatus=OK}"; byte values shown as UTF-8 text, absent parts
    // as "null".
    std::string toString() const override;

  private:
    platform::lang::Ref value_;
    ResponseStatus::Ptr responseStatus_;
};

}  // namespace tavrel::api::common
