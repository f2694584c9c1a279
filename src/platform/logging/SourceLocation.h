// Where a record was logged: the calling function's name, taken at the call site without a
// macro. The name is the plain function name ("run"), which records show as their method.
#pragma once

namespace platform::logging {

struct SourceLocation {
    const char* function = "";

    static constexpr SourceLocation current(const char* function = __builtin_FUNCTION()) noexcept {
        return SourceLocation{function};
    }
};

}  // namespace platform::logging
