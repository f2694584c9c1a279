#include "platform/snmp/USM.h"

#include <optional>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/UsmSecurityParameters.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

using security::UsmSecurityParameters;
using security::UsmUser;
using security::UsmUserEntry;

namespace {

constexpr int NOAUTH_NOPRIV = 1;
constexpr int AUTH_NOPRIV = 2;
constexpr int AUTH_PRIV = 3;

const char* levelName(int level) {
    return level == AUTH_PRIV ? "authPriv" : level == AUTH_NOPRIV ? "authNoPriv" : "noAuthNoPriv";
}

// The one BER value `data` holds: its tag and contents.
smi::BerReader::Header singleValue(std::span<const std::uint8_t> data,
                                   std::span<const std::uint8_t>& contents) {
    smi::BerReader in(data);
    const auto header = in.readHeader();
    contents = in.readBytes(header.length);
    if (!in.atEnd()) throw lang::IOException("Bytes after the message data");
    return header;
}

USM::Result resultOf(UsmStatus status, const UsmSecurityParameters& p) {
    USM::Result result;
    result.status = status;
    result.securityEngineID = p.authoritativeEngineID;
    result.engineBoots = p.authoritativeEngineBoots;
    result.engineTime = p.authoritativeEngineTime;
    result.securityName = p.userName;
    return result;
}

// The plaintext ScopedPDU, without what the cipher padded it with; nothing when it does not
// decrypt to one (the wrong key or a damaged message).
std::optional<std::vector<std::uint8_t>> decryptScopedPdu(const UsmUserEntry& entry,
                                                          std::span<const std::uint8_t> ciphertext,
                                                          const UsmSecurityParameters& p) {
    auto plaintext =
        entry.privacyProtocol->decrypt(ciphertext, entry.privacyKey, p.authoritativeEngineBoots,
                                       p.authoritativeEngineTime, p.privacyParameters);
    if (!plaintext) return std::nullopt;
    try {
        smi::BerReader in(*plaintext);
        const auto header = in.readHeader();
        if (header.tag != smi::ber::SEQUENCE) return std::nullopt;
        in.readBytes(header.length);
        plaintext->resize(in.position());
    } catch (const lang::IOException&) {
        return std::nullopt;
    }
    return plaintext;
}

}  // namespace

const char* toString(UsmStatus status) noexcept {
    switch (status) {
        case UsmStatus::OK:
            return "ok";
        case UsmStatus::UNSUPPORTED_SEC_LEVEL:
            return "unsupported security level";
        case UsmStatus::NOT_IN_TIME_WINDOW:
            return "not in time window";
        case UsmStatus::UNKNOWN_USER_NAME:
            return "unknown user name";
        case UsmStatus::UNKNOWN_ENGINE_ID:
            return "unknown engine ID";
        case UsmStatus::WRONG_DIGEST:
            return "wrong digest";
        case UsmStatus::DECRYPTION_ERROR:
            return "decryption error";
    }
    return "unknown";
}

USM::USM(const security::SecurityProtocols& protocols, smi::OctetString localEngineID,
         int engineBoots, security::UsmTimeTable::Clock clock)
    : localEngineID_(std::move(localEngineID)),
      engineBoots_(engineBoots),
      users_(protocols),
      times_(std::move(clock)) {}

std::shared_ptr<const UsmUser> USM::resolveUser(const smi::OctetString& securityName,
                                                int securityLevel,
                                                const std::shared_ptr<const UsmUser>& user) const {
    const int level = securityLevel;
    if (level < NOAUTH_NOPRIV || level > AUTH_PRIV) {
        throw lang::IllegalArgumentException("Unsupported security level: " +
                                             std::to_string(level));
    }
    std::shared_ptr<const UsmUser> resolved = user;
    if (!resolved) {
        if (const auto templateEntry = users_.getUser(securityName)) resolved = templateEntry->user;
    }
    if (level == NOAUTH_NOPRIV) return resolved;
    // Checked for every request: the name's text is made only for an error.
    const auto name = [&] { return securityName.toString(); };
    if (!resolved) throw lang::IllegalArgumentException("Unknown USM user: " + name());
    if (resolved->getSecurityName().value() != securityName.value()) {
        throw lang::IllegalArgumentException("USM user " + resolved->getSecurityName().toString() +
                                             " does not match security name " + name());
    }
    if (!resolved->getAuthenticationProtocol()) {
        throw lang::IllegalArgumentException(std::string("Security level ") + levelName(level) +
                                             " needs authentication, and USM user " + name() +
                                             " has none");
    }
    if (level == AUTH_PRIV && !resolved->getPrivacyProtocol()) {
        throw lang::IllegalArgumentException(
            "Security level authPriv needs privacy, and USM user " + name() + " has none");
    }
    return resolved;
}

std::vector<std::uint8_t> USM::generateRequestMessage(const Outgoing& message) {
    const int level = message.securityLevel;
    if (level < NOAUTH_NOPRIV || level > AUTH_PRIV) {
        throw lang::IllegalArgumentException("Unsupported security level: " +
                                             std::to_string(level));
    }
    UsmSecurityParameters p;
    p.authoritativeEngineID = message.securityEngineID;
    p.userName = message.securityName;
    if (const auto time = times_.getEngineTime(message.securityEngineID)) {
        p.authoritativeEngineBoots = time->engineBoots;
        p.authoritativeEngineTime = time->engineTime;
    }

    std::shared_ptr<const UsmUserEntry> entry;
    if (level >= AUTH_NOPRIV) {
        if (message.securityEngineID.size() == 0) {
            throw lang::IllegalArgumentException(
                std::string("The authoritative engine ID is not known, so no ") + levelName(level) +
                " message can be made");
        }
        entry = users_.getLocalizedUser(message.securityEngineID,
                                        resolveUser(message.securityName, level, message.user));
        p.authenticationParameters.assign(
            entry->authenticationProtocol->getAuthenticationCodeLength(), 0);
    }

    std::vector<std::uint8_t> ciphertext;
    if (level == AUTH_PRIV) {
        auto encrypted =
            entry->privacyProtocol->encrypt(message.scopedPdu, entry->privacyKey,
                                            p.authoritativeEngineBoots, p.authoritativeEngineTime);
        ciphertext = std::move(encrypted.ciphertext);
        p.privacyParameters = std::move(encrypted.privacyParameters);
    }

    const auto security = p.encode();
    const std::size_t dataLength =
        level == AUTH_PRIV ? 1 + smi::BerWriter::lengthOctets(ciphertext.size()) + ciphertext.size()
                           : message.scopedPdu.size();
    const std::size_t contents = message.header.size() + 1 +
                                 smi::BerWriter::lengthOctets(security.bytes.size()) +
                                 security.bytes.size() + dataLength;
    smi::BerWriter out(contents + 8);
    out.writeHeader(smi::ber::SEQUENCE, contents);
    out.writeBytes(message.header);
    out.writeHeader(smi::ber::OCTET_STRING, security.bytes.size());
    const std::size_t securityOffset = out.size();
    out.writeBytes(security.bytes);
    if (level == AUTH_PRIV) {
        out.writePrimitive(smi::ber::OCTET_STRING, ciphertext);
    } else {
        out.writeBytes(message.scopedPdu);
    }
    std::vector<std::uint8_t> whole = out.take();
    if (entry) {
        entry->authenticationProtocol->authenticate(entry->authenticationKey, whole,
                                                    securityOffset + security.authenticationOffset);
    }
    return whole;
}

USM::Result USM::processIncomingMessage(const Incoming& message) {
    const auto whole = message.wholeMessage;
    if (message.securityParametersOffset > whole.size() ||
        whole.size() - message.securityParametersOffset < message.securityParametersLength) {
        throw lang::IOException("Security parameters outside the message");
    }
    const auto decoded = UsmSecurityParameters::decode(
        whole.subspan(message.securityParametersOffset, message.securityParametersLength));
    const UsmSecurityParameters& p = decoded.parameters;
    const int level = message.securityLevel;
    if (level < NOAUTH_NOPRIV || level > AUTH_PRIV) {
        throw lang::IOException("Invalid security level " + std::to_string(level));
    }
    std::span<const std::uint8_t> contents;
    const auto data = singleValue(message.scopedPduData, contents);

    if (level == NOAUTH_NOPRIV) {
        if (data.tag != smi::ber::SEQUENCE) {
            throw lang::IOException("Unauthenticated message data is not a plaintext ScopedPDU");
        }
        if (p.authoritativeEngineID.size() > 0) {
            times_.updateUnauthenticated(p.authoritativeEngineID, p.authoritativeEngineBoots,
                                         p.authoritativeEngineTime);
        }
        Result result = resultOf(UsmStatus::OK, p);
        result.scopedPdu.assign(message.scopedPduData.begin(), message.scopedPduData.end());
        return result;
    }

    if (p.authoritativeEngineID.size() == 0 ||
        (message.expectedEngineID.size() > 0 &&
         message.expectedEngineID.value() != p.authoritativeEngineID.value())) {
        return resultOf(UsmStatus::UNKNOWN_ENGINE_ID, p);
    }
    std::vector<std::shared_ptr<const UsmUserEntry>> candidates;
    if (message.expectedUser) {
        if (message.expectedUser->getSecurityName().value() != p.userName.value()) {
            return resultOf(UsmStatus::UNKNOWN_USER_NAME, p);
        }
        candidates.push_back(
            users_.getLocalizedUser(p.authoritativeEngineID, message.expectedUser));
    } else {
        candidates = users_.getLocalizedUsers(p.authoritativeEngineID, p.userName);
    }
    if (candidates.empty()) return resultOf(UsmStatus::UNKNOWN_USER_NAME, p);

    // Rows of one name may differ in their privacy alone, so every row whose code matches is
    // a candidate for decryption.
    std::vector<std::shared_ptr<const UsmUserEntry>> authentic;
    bool levelSupported = false;
    for (const auto& candidate : candidates) {
        if (!candidate->authenticationProtocol ||
            (level == AUTH_PRIV && !candidate->privacyProtocol)) {
            continue;
        }
        levelSupported = true;
        const auto& auth = *candidate->authenticationProtocol;
        if (p.authenticationParameters.size() == auth.getAuthenticationCodeLength() &&
            auth.isAuthentic(candidate->authenticationKey, whole,
                             message.securityParametersOffset + decoded.authenticationOffset)) {
            authentic.push_back(candidate);
        }
    }
    if (!levelSupported) return resultOf(UsmStatus::UNSUPPORTED_SEC_LEVEL, p);
    if (authentic.empty()) return resultOf(UsmStatus::WRONG_DIGEST, p);
    if (!times_.checkTime(p.authoritativeEngineID, p.authoritativeEngineBoots,
                          p.authoritativeEngineTime)) {
        return resultOf(UsmStatus::NOT_IN_TIME_WINDOW, p);
    }

    Result result = resultOf(UsmStatus::OK, p);
    if (level == AUTH_NOPRIV) {
        if (data.tag != smi::ber::SEQUENCE) {
            throw lang::IOException("authNoPriv message data is not a plaintext ScopedPDU");
        }
        result.user = authentic.front();
        result.scopedPdu.assign(message.scopedPduData.begin(), message.scopedPduData.end());
        return result;
    }
    if (data.tag != smi::ber::OCTET_STRING) {
        throw lang::IOException("authPriv message data is not an encrypted ScopedPDU");
    }
    for (const auto& entry : authentic) {
        if (auto plaintext = decryptScopedPdu(*entry, contents, p)) {
            result.user = entry;
            result.scopedPdu = std::move(*plaintext);
            return result;
        }
    }
    return resultOf(UsmStatus::DECRYPTION_ERROR, p);
}

}  // namespace platform::snmp
