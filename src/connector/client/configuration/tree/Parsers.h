// Ready-made parsers for property values.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "connector/client/configuration/tree/Parser.h"
#include "connector/client/configuration/tree/ProcessingException.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::configuration::tree {

class Parsers {
  public:
    // Applies the function to the text. Its invalid-argument failures (number formats
    // included) become a ProcessingException with that failure as cause; any other failure
    // passes through.
    template <class F>
    static auto valueOf(F function) {
        using T = std::decay_t<std::invoke_result_t<const F&, std::string_view>>;
        class FunctionParser final : public Parser<T> {
          public:
            explicit FunctionParser(F f) : function_(std::move(f)) {}
            T parse(std::string_view text) const override {
                try {
                    return function_(text);
                } catch (const platform::lang::IllegalArgumentException&) {
                    throw ProcessingException(std::current_exception());
                }
            }

          private:
            F function_;
        };
        return std::shared_ptr<const Parser<T>>(
            std::make_shared<FunctionParser>(std::move(function)));
    }

    // A 32-bit signed decimal: an optional "+" or "-" and digits, nothing else (no blanks).
    static std::shared_ptr<const Parser<std::int32_t>> integer();

    // The integer rule as a function: throws NumberFormatException (an invalid argument).
    static std::int32_t parseInt(std::string_view text);
};

using NumberFormatException = platform::lang::Failure<"java.lang.NumberFormatException",
                                                      platform::lang::IllegalArgumentException>;

}  // namespace connector::client::configuration::tree
