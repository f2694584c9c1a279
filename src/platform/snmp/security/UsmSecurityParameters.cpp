#include "platform/snmp/security/UsmSecurityParameters.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/UsmUser.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::security {

UsmSecurityParameters::Encoded UsmSecurityParameters::encode() const {
    smi::BerWriter fields(64 + authoritativeEngineID.size() + userName.size());
    fields.writePrimitive(smi::ber::OCTET_STRING, authoritativeEngineID.value());
    fields.writeSigned(smi::ber::INTEGER, authoritativeEngineBoots);
    fields.writeSigned(smi::ber::INTEGER, authoritativeEngineTime);
    fields.writePrimitive(smi::ber::OCTET_STRING, userName.value());
    const std::size_t contents =
        fields.size() + 1 + smi::BerWriter::lengthOctets(authenticationParameters.size()) +
        authenticationParameters.size() + 1 +
        smi::BerWriter::lengthOctets(privacyParameters.size()) + privacyParameters.size();

    smi::BerWriter out(contents + 8);
    out.writeHeader(smi::ber::SEQUENCE, contents);
    out.writeBytes(fields.bytes());
    out.writeHeader(smi::ber::OCTET_STRING, authenticationParameters.size());
    const std::size_t authenticationOffset = out.size();
    out.writeBytes(authenticationParameters);
    out.writePrimitive(smi::ber::OCTET_STRING, privacyParameters);
    return {out.take(), authenticationOffset};
}

UsmSecurityParameters::Decoded UsmSecurityParameters::decode(std::span<const std::uint8_t> bytes) {
    smi::BerReader outer(bytes);
    const auto header = outer.readHeader();
    if (header.tag != smi::ber::SEQUENCE) {
        throw lang::IOException("USM security parameters are not a SEQUENCE");
    }
    const std::size_t base = outer.position();
    smi::BerReader in(outer.readBytes(header.length));
    if (!outer.atEnd()) throw lang::IOException("Bytes after the USM security parameters");

    Decoded out;
    UsmSecurityParameters& p = out.parameters;
    const auto engineID = in.readPrimitive(smi::ber::OCTET_STRING);
    if (engineID.size() > MAX_ENGINE_ID_LENGTH) {
        throw lang::IOException("Authoritative engine ID longer than 32 octets");
    }
    p.authoritativeEngineID = smi::OctetString(engineID);
    p.authoritativeEngineBoots = in.readInt32(smi::ber::INTEGER);
    p.authoritativeEngineTime = in.readInt32(smi::ber::INTEGER);
    if (p.authoritativeEngineBoots < 0 || p.authoritativeEngineTime < 0) {
        throw lang::IOException("Negative engine boots or time");
    }
    const auto userName = in.readPrimitive(smi::ber::OCTET_STRING);
    if (userName.size() > UsmUser::MAX_NAME_LENGTH) {
        throw lang::IOException("User name longer than 32 octets");
    }
    p.userName = smi::OctetString(userName);
    const auto authHeader = in.readHeader();
    if (authHeader.tag != smi::ber::OCTET_STRING) {
        throw lang::IOException("Authentication parameters are not an OCTET STRING");
    }
    out.authenticationOffset = base + in.position();
    const auto auth = in.readBytes(authHeader.length);
    p.authenticationParameters.assign(auth.begin(), auth.end());
    const auto priv = in.readPrimitive(smi::ber::OCTET_STRING);
    p.privacyParameters.assign(priv.begin(), priv.end());
    if (!in.atEnd()) throw lang::IOException("Extra fields in the USM security parameters");
    return out;
}

}  // namespace platform::snmp::security
