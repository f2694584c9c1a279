// The user-based security model (RFC 3414) on the side of an engine that sends requests: it
// secures outgoing messages for an authoritative engine (keys localized for it, its boots and
// time, encryption and the message authentication code) and checks and opens the answers. It
// works on encoded messages; the SNMPv3 message processing (MPv3) owns their layout and finds
// the model in the SecurityModels registry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/security/SecurityProtocols.h"
#include "platform/snmp/security/UsmTimeTable.h"
#include "platform/snmp/security/UsmUserTable.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

// Why an incoming message was refused; each but OK has its usmStats counter.
enum class UsmStatus {
    OK,
    UNSUPPORTED_SEC_LEVEL,
    NOT_IN_TIME_WINDOW,
    UNKNOWN_USER_NAME,
    UNKNOWN_ENGINE_ID,
    WRONG_DIGEST,
    DECRYPTION_ERROR,
};
const char* toString(UsmStatus status) noexcept;

class USM final : public SecurityModel {
  public:
    struct Outgoing {
        // msgVersion and msgGlobalData, encoded: what precedes msgSecurityParameters.
        std::span<const std::uint8_t> header;
        smi::OctetString securityEngineID;
        smi::OctetString securityName;
        int securityLevel = 1;
        // The encoded ScopedPDU.
        std::span<const std::uint8_t> scopedPdu;
        // The credentials to use; nullptr takes the table's template of the security name.
        std::shared_ptr<const security::UsmUser> user;
    };

    struct Incoming {
        std::span<const std::uint8_t> wholeMessage;
        // The contents of msgSecurityParameters within `wholeMessage`.
        std::size_t securityParametersOffset = 0;
        std::size_t securityParametersLength = 0;
        // The level msgFlags claim.
        int securityLevel = 1;
        // msgData within `wholeMessage`: a ScopedPDU or an encrypted one.
        std::span<const std::uint8_t> scopedPduData;
        // The credentials the answered request was sent with, when known; without them every
        // localized row of the message's engine and user name may authenticate it.
        std::shared_ptr<const security::UsmUser> expectedUser;
        // The engine the answered request went to, when known: an authenticated message from
        // any other engine is refused before any key is looked for.
        smi::OctetString expectedEngineID;
    };

    struct Result {
        UsmStatus status = UsmStatus::OK;
        smi::OctetString securityEngineID;
        std::int32_t engineBoots = 0;
        std::int32_t engineTime = 0;
        smi::OctetString securityName;
        // The plaintext ScopedPDU, exactly one BER value (empty unless OK).
        std::vector<std::uint8_t> scopedPdu;
        // The localized row that authenticated the message; nullptr without authentication.
        std::shared_ptr<const security::UsmUserEntry> user;
    };

    USM(const security::SecurityProtocols& protocols, smi::OctetString localEngineID,
        int engineBoots, security::UsmTimeTable::Clock clock = std::chrono::steady_clock::now);
    USM(const USM&) = delete;
    USM& operator=(const USM&) = delete;

    int getID() const noexcept override { return SECURITY_MODEL_USM; }
    const smi::OctetString& getLocalEngineID() const noexcept { return localEngineID_; }
    int getEngineBoots() const noexcept { return engineBoots_; }
    security::UsmUserTable& getUserTable() noexcept { return users_; }
    const security::UsmUserTable& getUserTable() const noexcept { return users_; }
    security::UsmTimeTable& getTimeTable() noexcept { return times_; }

    // Adds the user as the template of its name (see UsmUserTable::addUser).
    void addUser(std::shared_ptr<const security::UsmUser> user) { users_.addUser(std::move(user)); }

    // The user whose keys a message at `securityLevel` needs: `user`, else the template of the
    // name; nothing at noAuthNoPriv without either. Throws lang::IllegalArgumentException when
    // no message can be sent at that level: a level outside 1 to 3, no user for an
    // authenticated level, or a user that lacks the protocol the level needs. Whether the
    // registry knows the user's protocols is checked when keys are first localized (and by
    // getUserTable().checkProtocols()).
    std::shared_ptr<const security::UsmUser> resolveUser(
        const smi::OctetString& securityName, int securityLevel,
        const std::shared_ptr<const security::UsmUser>& user) const;

    // The whole SNMPv3 message. Throws lang::IllegalArgumentException when the message cannot
    // be sent at the level asked: a level outside 1 to 3, an authenticated level without a
    // known engine ID, without a user, or with a user that lacks the protocol the level needs;
    // lang::IOException when encryption fails.
    std::vector<std::uint8_t> generateRequestMessage(const Outgoing& message);

    // Checks and opens an answer. A refused message gives its status; the caller drops it.
    // Throws lang::IOException for malformed security parameters or message data.
    Result processIncomingMessage(const Incoming& message);

  private:
    const smi::OctetString localEngineID_;
    const int engineBoots_;
    security::UsmUserTable users_;
    security::UsmTimeTable times_;
};

}  // namespace platform::snmp
