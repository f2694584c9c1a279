#include "platform/snmp/smi/VariableBinding.h"

#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Null.h"

namespace platform::snmp::smi {

VariableBinding::VariableBinding(OID oid) : oid_(std::move(oid)), variable_(Null::instance()) {}

VariableBinding::VariableBinding(OID oid, VariableRef variable)
    : oid_(std::move(oid)), variable_(std::move(variable)) {
    if (!variable_) throw lang::NullPointerException("variable");
}

bool VariableBinding::equals(const Object& other) const {
    const VariableBinding* o = lang::sameClass(*this, other);
    return o && o->oid_ == oid_ && o->variable_->equals(*variable_);
}

std::int32_t VariableBinding::hashCode() const {
    return lang::HashBuilder().add(oid_.hashCode()).add(variable_->hashCode()).get();
}

std::string VariableBinding::toString() const {
    return oid_.toString() + " = " + variable_->toString();
}

void VariableBinding::encodeBER(BerWriter& out) const {
    const std::size_t mark = out.begin(ber::SEQUENCE);
    oid_.encodeBER(out);
    variable_->encodeBER(out);
    out.end(mark);
}

VariableBinding VariableBinding::decodeBER(BerReader& in) {
    BerReader seq = in.readConstructed(ber::SEQUENCE);
    OID oid = OID::decodeContents(seq.readPrimitive(ber::OBJECT_IDENTIFIER));
    VariableRef variable = Variable::decodeBER(seq);
    if (!seq.atEnd()) throw lang::IOException("Trailing bytes in variable binding");
    return VariableBinding(std::move(oid), std::move(variable));
}

}  // namespace platform::snmp::smi
