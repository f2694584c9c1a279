#include "platform/logging/LogParam.h"

#include "platform/lang/Boxed.h"
#include "platform/logging/MessageFormat.h"

namespace platform::logging {

namespace {

// The boxed number behind a value, if any, as the form formatNumber takes.
std::optional<LogParam::Value> unboxedNumber(const platform::lang::Ref& ref) {
    using namespace platform::lang;
    if (auto* i = dynamic_cast<const Integer*>(ref.get()))
        return LogParam::Value(static_cast<std::int64_t>(i->value()));
    if (auto* l = dynamic_cast<const Long*>(ref.get())) return LogParam::Value(l->value());
    if (auto* d = dynamic_cast<const Double*>(ref.get())) return LogParam::Value(d->value());
    return std::nullopt;
}

}  // namespace

bool LogParam::isNumber() const noexcept {
    if (std::holds_alternative<std::int64_t>(value_) ||
        std::holds_alternative<std::uint64_t>(value_) || std::holds_alternative<double>(value_))
        return true;
    if (auto* ref = std::get_if<platform::lang::Ref>(&value_))
        return unboxedNumber(*ref).has_value();
    return false;
}

std::string LogParam::toString() const {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(std::uint64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return platform::lang::Double(v).toString(); }
        std::string operator()(const platform::lang::Ref& r) const { return r->toString(); }
    };
    return std::visit(Visitor{}, value_);
}

std::string LogParam::formatted(bool wholeNumber) const {
    Value number = value_;
    if (auto* ref = std::get_if<platform::lang::Ref>(&value_)) {
        auto unboxed = unboxedNumber(*ref);
        if (!unboxed) return (*ref)->toString();
        number = *unboxed;
    }
    if (auto* i = std::get_if<std::int64_t>(&number)) return formatNumber(*i);
    if (auto* u = std::get_if<std::uint64_t>(&number)) return formatNumber(*u);
    if (auto* d = std::get_if<double>(&number))
        return wholeNumber ? formatInteger(*d) : formatNumber(*d);
    return toString();
}

}  // namespace platform::logging
