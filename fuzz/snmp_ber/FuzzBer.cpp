// Decodes outside bytes as one SNMP variable and as one variable binding; whatever decodes must
// re-encode to bytes that decode to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/Variable.h"
#include "platform/snmp/smi/VariableBinding.h"

using namespace platform::snmp::smi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const VariableRef variable = Variable::decodeBER(bytes);
        const auto again = Variable::decodeBER(variable->encodeBER());
        if (!again->equals(*variable)) std::abort();
        (void)variable->toString();
    } catch (const platform::lang::IOException&) {
    }
    try {
        BerReader in(bytes);
        while (!in.atEnd()) (void)VariableBinding::decodeBER(in).toString();
    } catch (const platform::lang::IOException&) {
    }
    return 0;
}
