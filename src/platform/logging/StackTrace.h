// The text form of a failure with its causes, as log layouts show an attached exception.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace platform::logging {

// The failure followed by its causes (a Throwable's cause, a std::nested_exception's nested
// one), stopping at a cause seen before.
std::vector<std::exception_ptr> failureChain(const std::exception_ptr& failure);

// Its text form on one line, then "Caused by: " and the text form of each cause, each line
// ended by the line separator. Stack frames are not kept by the language, so none are listed.
std::string stackTraceText(const std::exception_ptr& failure);

}  // namespace platform::logging
