// The base of every parameter kind: what to read from a device, named by a typed key, and the
// factory of the kind's result values. Kinds differ only in their key type, text form and
// value factory; equality and hash are fixed here for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Collections.h"
#include "platform/lang/Object.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::api::common {

class Param : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const Param>;
    // Every kind is written with this class as its super class.
    static constexpr std::string_view JAVA_CLASS_NAME = "com.corvanta.tavrel.api.common.Param";
    static constexpr std::int64_t SERIAL_VERSION_UID = 2;

    // The key as stored; may be absent in a parameter read from a stream.
    const platform::lang::Ref& getParameter() const noexcept { return parameter_; }

    // The kind's value for an answer, with status OK.
    ParamValue::Ptr getValidValue(platform::lang::Ref result) const;
    // The kind's value with no answer and status ERROR.
    ParamValue::Ptr getErrorValue() const;
    // The kind's value with no answer and status NOT_SUPPORTED.
    ParamValue::Ptr getUnsupportedValue() const;
    // The entry of this parameter in a map from Param to ParamValue (found by equality), else
    // getErrorValue(). An entry that is no ParamValue throws ClassCastException.
    ParamValue::Ptr get(const platform::lang::Map& values) const;

    // The same concrete kind with deep-equal keys (byte-array keys by content).
    bool equals(const platform::lang::Object& other) const final;
    // 31 + the key's deep hash (0 when absent).
    std::int32_t hashCode() const final;
    // Every kind has its own text form.
    std::string toString() const override = 0;

  protected:
    explicit Param(platform::lang::Ref parameter) : parameter_(std::move(parameter)) {}

    // The kind's value factory; the base makes a plain ParamValue.
    virtual ParamValue::Ptr getParamValue(platform::lang::Ref result,
                                          ResponseStatus::Ptr responseStatus) const;

  private:
    platform::lang::Ref parameter_;
};

}  // namespace tavrel::api::common
