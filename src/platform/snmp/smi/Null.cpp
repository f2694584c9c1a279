#include "platform/snmp/smi/Null.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

Null::Null(std::int32_t syntax) {
    if (syntax != NULL_SYNTAX && syntax != NO_SUCH_OBJECT && syntax != NO_SUCH_INSTANCE &&
        syntax != END_OF_MIB_VIEW) {
        throw lang::IllegalArgumentException("Invalid Null syntax: " + std::to_string(syntax));
    }
    syntax_ = static_cast<std::uint8_t>(syntax);
}

namespace {
// Never destroyed: a receive thread may still decode while statics are torn down at exit.
const std::shared_ptr<const Null>& immortal(std::int32_t syntax) {
    return *new std::shared_ptr<const Null>(std::make_shared<const Null>(syntax));
}
}  // namespace

const std::shared_ptr<const Null>& Null::instance() {
    static const auto& value = immortal(NULL_SYNTAX);
    return value;
}
const std::shared_ptr<const Null>& Null::noSuchObject() {
    static const auto& value = immortal(NO_SUCH_OBJECT);
    return value;
}
const std::shared_ptr<const Null>& Null::noSuchInstance() {
    static const auto& value = immortal(NO_SUCH_INSTANCE);
    return value;
}
const std::shared_ptr<const Null>& Null::endOfMibView() {
    static const auto& value = immortal(END_OF_MIB_VIEW);
    return value;
}

bool Null::equals(const Object& other) const {
    const Null* o = lang::sameClass(*this, other);
    return o && o->syntax_ == syntax_;
}

std::string Null::toString() const {
    return std::string(syntaxName());
}

std::string_view Null::syntaxName() const noexcept {
    switch (syntax_) {
        case NO_SUCH_OBJECT:
            return "noSuchObject";
        case NO_SUCH_INSTANCE:
            return "noSuchInstance";
        case END_OF_MIB_VIEW:
            return "endOfMibView";
        default:
            return "Null";
    }
}

void Null::encodeBER(BerWriter& out) const {
    out.writeHeader(syntax_, 0);
}

}  // namespace platform::snmp::smi
