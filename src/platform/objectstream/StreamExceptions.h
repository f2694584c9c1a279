// The failures of reading and writing object streams. Every failure fails the whole stream.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::objectstream {

using ObjectStreamException = lang::Failure<"java.io.ObjectStreamException", lang::IOException>;
// The bytes break the grammar: bad header, unknown type code, wrong item kind, limits.
using StreamCorruptedException =
    lang::Failure<"java.io.StreamCorruptedException", ObjectStreamException>;
// The stream ends before the item it began.
using EOFException = lang::Failure<"java.io.EOFException", ObjectStreamException>;
// A class the reader does not accept, or one that differs from the local class.
using InvalidClassException = lang::Failure<"java.io.InvalidClassException", ObjectStreamException>;
// Well-formed items that make no valid value: wrong element classes, cycles, bad sizes.
using InvalidObjectException =
    lang::Failure<"java.io.InvalidObjectException", ObjectStreamException>;
// Text that is not modified UTF-8.
using UTFDataFormatException = lang::Failure<"java.io.UTFDataFormatException", lang::IOException>;
// A value the writer has no class for.
using NotSerializableException =
    lang::Failure<"java.io.NotSerializableException", ObjectStreamException>;

}  // namespace platform::objectstream
