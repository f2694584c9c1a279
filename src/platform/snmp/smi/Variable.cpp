#include "platform/snmp/smi/Variable.h"

#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/IpAddress.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/TimeTicks.h"

namespace platform::snmp::smi {

std::vector<std::uint8_t> Variable::encodeBER() const {
    BerWriter out(16);
    encodeBER(out);
    return out.take();
}

VariableRef Variable::decodeBER(std::span<const std::uint8_t> bytes) {
    BerReader in(bytes);
    VariableRef variable = decodeBER(in);
    if (!in.atEnd()) throw lang::IOException("Trailing bytes after BER variable");
    return variable;
}

VariableRef Variable::decodeBER(BerReader& in) {
    const BerReader::Header header = in.readHeader();
    const auto contents = in.readBytes(header.length);
    switch (header.tag) {
        case ber::INTEGER: {
            const std::int64_t value = BerReader::decodeSigned(contents);
            if (value < INT32_MIN || value > INT32_MAX) {
                throw lang::IOException("INTEGER value out of 32-bit range");
            }
            return std::make_shared<const Integer32>(static_cast<std::int32_t>(value));
        }
        case ber::OCTET_STRING:
            return std::make_shared<const OctetString>(contents);
        case ber::NULL_TAG:
        case ber::NO_SUCH_OBJECT:
        case ber::NO_SUCH_INSTANCE:
        case ber::END_OF_MIB_VIEW:
            if (!contents.empty()) throw lang::IOException("NULL value with contents");
            switch (header.tag) {
                case ber::NO_SUCH_OBJECT:
                    return Null::noSuchObject();
                case ber::NO_SUCH_INSTANCE:
                    return Null::noSuchInstance();
                case ber::END_OF_MIB_VIEW:
                    return Null::endOfMibView();
                default:
                    return Null::instance();
            }
        case ber::OBJECT_IDENTIFIER:
            return std::make_shared<const OID>(OID::decodeContents(contents));
        case ber::IP_ADDRESS: {
            if (contents.size() != 4) {
                throw lang::IOException("IpAddress of " + std::to_string(contents.size()) +
                                        " octets");
            }
            return std::make_shared<const IpAddress>(
                std::array<std::uint8_t, 4>{contents[0], contents[1], contents[2], contents[3]});
        }
        case ber::COUNTER32:
            return std::make_shared<const Counter32>(
                static_cast<std::uint32_t>(BerReader::decodeUnsigned(contents, 4)));
        case ber::GAUGE32:
            return std::make_shared<const Gauge32>(
                static_cast<std::uint32_t>(BerReader::decodeUnsigned(contents, 4)));
        case ber::TIMETICKS:
            return std::make_shared<const TimeTicks>(
                static_cast<std::uint32_t>(BerReader::decodeUnsigned(contents, 4)));
        case ber::OPAQUE:
            return std::make_shared<const Opaque>(contents);
        case ber::COUNTER64:
            return std::make_shared<const Counter64>(BerReader::decodeUnsigned(contents, 8));
        default:
            throw lang::IOException("Unsupported variable syntax: " + std::to_string(header.tag));
    }
}

}  // namespace platform::snmp::smi
