// The base of every SNMP value: its BER syntax tag, its BER encoding, its text form as the
// engine prints it, and the decoder that turns one BER unit back into a variable.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/lang/Object.h"

namespace platform::snmp::smi {

class BerReader;
class BerWriter;
class Variable;

using VariableRef = std::shared_ptr<const Variable>;

class Variable : public lang::Object {
  public:
    // The BER tag of this value's syntax.
    virtual std::uint8_t syntax() const noexcept = 0;
    // The syntax's name as SNMP tools print it ("INTEGER", "Counter32", ...).
    virtual std::string_view syntaxName() const noexcept = 0;
    // True for noSuchObject, noSuchInstance and endOfMibView.
    bool isException() const noexcept { return syntax() >= 0x80 && syntax() <= 0x82; }

    // Tag, definite length and contents.
    virtual void encodeBER(BerWriter& out) const = 0;
    std::vector<std::uint8_t> encodeBER() const;

    // Decodes exactly one variable filling all of `bytes`; trailing bytes are refused.
    // Throws lang::IOException on malformed input and on a tag outside the SNMP syntaxes
    // ("Unsupported variable syntax: " + tag).
    static VariableRef decodeBER(std::span<const std::uint8_t> bytes);
    // Decodes the next variable from a reader and moves past it.
    static VariableRef decodeBER(BerReader& in);

  protected:
    Variable() = default;
    Variable(const Variable&) = default;
    Variable& operator=(const Variable&) = default;
};

}  // namespace platform::snmp::smi
