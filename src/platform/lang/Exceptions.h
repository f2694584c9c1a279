// Java-style failures: a class name the server understands, an optional message and a cause.
// Agent faults are these exceptions with fixed English texts.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace platform::lang {

class Throwable : public std::exception {
  public:
    Throwable() = default;
    explicit Throwable(std::string message) : message_(std::move(message)) {}
    Throwable(std::string message, std::exception_ptr cause)
        : message_(std::move(message)), cause_(std::move(cause)), causeSet_(true) {}
    // As Java's Throwable(cause): the message is the cause's text form.
    explicit Throwable(std::exception_ptr cause);

    virtual std::string_view javaClassName() const noexcept { return "java.lang.Throwable"; }

    const char* what() const noexcept override { return message_ ? message_->c_str() : ""; }
    const std::optional<std::string>& getMessage() const noexcept { return message_; }
    std::exception_ptr getCause() const noexcept { return cause_; }
    // True when a cause was given, even an absent one.
    bool causeSet() const noexcept { return causeSet_; }

    // "java.lang.RuntimeException: text", or the class name alone without a message.
    std::string toString() const;

  private:
    std::optional<std::string> message_;
    std::exception_ptr cause_;
    bool causeSet_ = false;
};

// The text form of any caught failure: a Throwable's toString, else what().
std::string describe(const std::exception_ptr& failure);
std::string describe(const std::exception& failure);

// A text usable as a template argument, for naming failure classes.
template <std::size_t N>
struct ClassName {
    constexpr ClassName(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
    char chars[N]{};
};

// A failure class of the given Java name below Base, with all of Throwable's constructors.
template <ClassName Name, class Base>
class Failure : public Base {
  public:
    using Base::Base;
    std::string_view javaClassName() const noexcept override { return Name.view(); }
};

using Exception = Failure<"java.lang.Exception", Throwable>;
using RuntimeException = Failure<"java.lang.RuntimeException", Exception>;
using IllegalArgumentException = Failure<"java.lang.IllegalArgumentException", RuntimeException>;
using IllegalStateException = Failure<"java.lang.IllegalStateException", RuntimeException>;
using NullPointerException = Failure<"java.lang.NullPointerException", RuntimeException>;
using ClassCastException = Failure<"java.lang.ClassCastException", RuntimeException>;
using IndexOutOfBoundsException = Failure<"java.lang.IndexOutOfBoundsException", RuntimeException>;
using UnsupportedOperationException =
    Failure<"java.lang.UnsupportedOperationException", RuntimeException>;
using InterruptedException = Failure<"java.lang.InterruptedException", Exception>;
using IOException = Failure<"java.io.IOException", Exception>;

}  // namespace platform::lang
