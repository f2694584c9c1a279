// The failure of turning a text into a number: a character that is no digit, or a value outside
// the range of the number's type.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::lang {

using NumberFormatException = Failure<"java.lang.NumberFormatException", IllegalArgumentException>;

}  // namespace platform::lang
