#include "platform/lang/Exceptions.h"

namespace platform::lang {

Throwable::Throwable(std::exception_ptr cause)
    : message_(cause ? std::optional<std::string>(describe(cause)) : std::nullopt),
      cause_(std::move(cause)),
      causeSet_(true) {}

std::string Throwable::toString() const {
    std::string text(javaClassName());
    if (message_) {
        text += ": ";
        text += *message_;
    }
    return text;
}

std::string describe(const std::exception& failure) {
    if (auto* t = dynamic_cast<const Throwable*>(&failure)) return t->toString();
    return failure.what();
}

std::string describe(const std::exception_ptr& failure) {
    if (!failure) return "null";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace platform::lang
