#include "connector/api/v1/stream/ThrowableValue.h"

#include "platform/lang/Exceptions.h"

namespace connector::api::v1::stream {

namespace lang = platform::lang;

namespace {

// Causes followed when a caught failure is turned into a value; a longer chain ends there.
constexpr int MAX_CAUSES = 32;

ThrowableValue::Ptr fromException(const std::exception& failure, int depth);

ThrowableValue::Ptr fromPointer(const std::exception_ptr& failure, int depth) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return fromException(e, depth);
    } catch (...) {
        return std::make_shared<const ThrowableValue>(
            ThrowableValue::RUNTIME_EXCEPTION, "unknown failure", true, nullptr,
            std::vector<StackTraceElement>{}, std::vector<ThrowableValue::Ptr>{});
    }
}

ThrowableValue::Ptr fromException(const std::exception& failure, int depth) {
    std::optional<std::string> message;
    bool causeIsSelf = true;
    ThrowableValue::Ptr cause;
    if (auto* t = dynamic_cast<const lang::Throwable*>(&failure)) {
        message = t->getMessage();
        if (t->causeSet()) {
            causeIsSelf = false;
            if (t->getCause() && depth < MAX_CAUSES) cause = fromPointer(t->getCause(), depth + 1);
        }
    } else {
        message = failure.what();
    }
    return std::make_shared<const ThrowableValue>(
        ThrowableValue::RUNTIME_EXCEPTION, std::move(message), causeIsSelf, std::move(cause),
        std::vector<StackTraceElement>{}, std::vector<ThrowableValue::Ptr>{});
}

std::string_view knownClass(std::string_view name) {
    for (std::string_view known :
         {ThrowableValue::THROWABLE, ThrowableValue::EXCEPTION, ThrowableValue::RUNTIME_EXCEPTION})
        if (name == known) return known;
    throw lang::IllegalArgumentException("not a failure class of the stream: " + std::string(name));
}

}  // namespace

ThrowableValue::Ptr ThrowableValue::of(const std::exception_ptr& failure) {
    if (!failure) throw lang::NullPointerException("no failure");
    return fromPointer(failure, 0);
}

ThrowableValue::Ptr ThrowableValue::of(const std::exception& failure) {
    return fromException(failure, 0);
}

ThrowableValue::ThrowableValue(std::string_view className, std::optional<std::string> message,
                               bool causeIsSelf, Ptr cause,
                               std::vector<StackTraceElement> stackTrace,
                               std::vector<Ptr> suppressed)
    : className_(knownClass(className)),
      message_(std::move(message)),
      causeIsSelf_(causeIsSelf),
      cause_(causeIsSelf ? nullptr : std::move(cause)),
      stackTrace_(std::move(stackTrace)),
      suppressed_(std::move(suppressed)) {}

std::string ThrowableValue::toString() const {
    std::string text(className_);
    if (message_) text += ": " + *message_;
    return text;
}

}  // namespace connector::api::v1::stream
