// The failure of an iterator asked for an element after its last.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::lang {

using NoSuchElementException = Failure<"java.util.NoSuchElementException", RuntimeException>;

}  // namespace platform::lang
