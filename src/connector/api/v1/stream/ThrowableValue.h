// A failure as it travels in the data of a FAILED task response: a failure class the server
// knows (java.lang.RuntimeException for every failure of the agent), its message, its cause
// chain and its stack trace. A failure whose cause was never set names itself as its cause.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Object.h"

namespace connector::api::v1::stream {

struct StackTraceElement {
    std::optional<std::string> declaringClass;
    std::optional<std::string> methodName;
    std::optional<std::string> fileName;
    std::int32_t lineNumber = 0;
};

class ThrowableValue final : public platform::lang::Object {
  public:
    using Ptr = std::shared_ptr<const ThrowableValue>;
    static constexpr std::string_view THROWABLE = "java.lang.Throwable";
    static constexpr std::string_view EXCEPTION = "java.lang.Exception";
    static constexpr std::string_view RUNTIME_EXCEPTION = "java.lang.RuntimeException";

    // What a caught failure becomes: a java.lang.RuntimeException with the failure's message;
    // a cause set on it follows in the same form (a cause set to nothing stays absent), and
    // one never set makes the value its own cause. The stack trace is empty.
    static Ptr of(const std::exception_ptr& failure);
    static Ptr of(const std::exception& failure);

    // `className` is one of the three failure classes above (IllegalArgumentException
    // otherwise). `cause` is ignored when `causeIsSelf`.
    ThrowableValue(std::string_view className, std::optional<std::string> message, bool causeIsSelf,
                   Ptr cause, std::vector<StackTraceElement> stackTrace,
                   std::vector<Ptr> suppressed);

    const std::optional<std::string>& getMessage() const noexcept { return message_; }
    // True when the failure names itself as its cause (its cause was never set).
    bool causeIsSelf() const noexcept { return causeIsSelf_; }
    // The cause; nullptr when absent or when the failure is its own cause.
    const Ptr& getCause() const noexcept { return cause_; }
    const std::vector<StackTraceElement>& getStackTrace() const noexcept { return stackTrace_; }
    const std::vector<Ptr>& getSuppressed() const noexcept { return suppressed_; }

    std::string_view javaClassName() const noexcept override { return className_; }
    // "java.lang.RuntimeException: message", or the class name alone without a message.
    std::string toString() const override;

  private:
    std::string_view className_;
    std::optional<std::string> message_;
    bool causeIsSelf_;
    Ptr cause_;
    std::vector<StackTraceElement> stackTrace_;
    std::vector<Ptr> suppressed_;
};

}  // namespace connector::api::v1::stream
