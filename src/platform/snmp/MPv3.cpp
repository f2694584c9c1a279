#include "platform/snmp/MPv3.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <random>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/SnmpSettings.h"
#include "platform/snmp/UserTarget.h"
#include "platform/snmp/log/LogFactory.h"
#include "platform/snmp/security/UsmStats.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp {

namespace {

constexpr std::uint8_t FLAG_AUTH = 0x01;
constexpr std::uint8_t FLAG_PRIV = 0x02;
constexpr std::uint8_t FLAG_REPORTABLE = 0x04;
// RFC 3412: every engine takes messages of at least 484 octets.
constexpr std::int32_t MIN_MESSAGE_SIZE = 484;
// The IANA enterprise number set aside for examples and documentation (RFC 5612): the engine ID
// of a manager that never answers requests names no vendor.
constexpr std::uint32_t ENTERPRISE_NUMBER = 32473;

bool confirmed(int pduType) noexcept {
    return pduType == PDU::GET || pduType == PDU::GETNEXT || pduType == PDU::GETBULK ||
           pduType == PDU::SET || pduType == PDU::INFORM;
}

bool names(const PDU& report, const smi::OID& counter) {
    for (const auto& vb : report.getVariableBindings()) {
        if (vb.oid() == counter) return true;
    }
    return false;
}

std::uint8_t flagsOf(int securityLevel) noexcept {
    switch (securityLevel) {
        case SecurityLevel::AUTH_PRIV:
            return FLAG_AUTH | FLAG_PRIV;
        case SecurityLevel::AUTH_NOPRIV:
            return FLAG_AUTH;
        default:
            return 0;
    }
}

std::array<std::uint8_t, 4> hostAddress() {
    std::array<std::uint8_t, 4> address{127, 0, 0, 1};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return address;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const std::uint32_t ip = ntohl(in->sin_addr.s_addr);
        if ((ip >> 24) == 127) continue;
        address = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                   static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
        break;
    }
    ::freeifaddrs(list);
    return address;
}

}  // namespace

MPv3::MPv3(SecurityModels& securityModels)
    : securityModels_(securityModels),
      messageID_(std::random_device{}()),
      logger_(log::LogFactory::getLogger("platform.snmp.MPv3")) {}

smi::OctetString MPv3::createLocalEngineID() {
    return createLocalEngineID(hostAddress());
}

smi::OctetString MPv3::createLocalEngineID(const std::array<std::uint8_t, 4>& host) {
    std::random_device random;
    const std::uint32_t salt = random();
    return smi::OctetString(std::vector<std::uint8_t>{
        static_cast<std::uint8_t>(0x80 | (ENTERPRISE_NUMBER >> 24)),
        static_cast<std::uint8_t>(ENTERPRISE_NUMBER >> 16),
        static_cast<std::uint8_t>(ENTERPRISE_NUMBER >> 8),
        static_cast<std::uint8_t>(ENTERPRISE_NUMBER), 0x05, host[0], host[1], host[2], host[3],
        static_cast<std::uint8_t>(salt >> 24), static_cast<std::uint8_t>(salt >> 16),
        static_cast<std::uint8_t>(salt >> 8), static_cast<std::uint8_t>(salt)});
}

std::shared_ptr<USM> MPv3::usm() const {
    return std::dynamic_pointer_cast<USM>(
        securityModels_.getSecurityModel(SecurityModel::SECURITY_MODEL_USM));
}

std::int32_t MPv3::nextMessageID() noexcept {
    while (true) {
        const auto id = static_cast<std::int32_t>(
            messageID_.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFF);
        if (id != 0) return id;
    }
}

void MPv3::drop(const UdpAddress& source, const std::string& why) const {
    if (logger_->isDebugEnabled()) {
        logger_->debug("Dropped an SNMPv3 message from " + source.toString() + ": " + why);
    }
}

std::optional<smi::OctetString> MPv3::getEngineID(const UdpAddress& address) const {
    std::shared_lock lock(engineIDsMutex_);
    const auto it = engineIDs_.find(address);
    if (it == engineIDs_.end()) return std::nullopt;
    return it->second;
}

void MPv3::removeEngineID(const UdpAddress& address) {
    std::unique_lock lock(engineIDsMutex_);
    engineIDs_.erase(address);
}

OutgoingMessage MPv3::prepareOutgoingMessage(const Target& target, const PDU& pdu) {
    if (target.getVersion() != SnmpConstants::VERSION_3) {
        throw lang::IllegalArgumentException("Not an SNMPv3 target");
    }
    if (target.getSecurityModel() != SecurityModel::SECURITY_MODEL_USM) {
        throw lang::IllegalArgumentException("Security model " +
                                             std::to_string(target.getSecurityModel()) +
                                             " cannot secure SNMPv3 requests");
    }
    if (pdu.getType() == PDU::V1TRAP || pdu.getType() == PDU::RESPONSE ||
        pdu.getType() == PDU::REPORT) {
        throw lang::IllegalArgumentException(std::string(PDU::typeName(pdu.getType())) +
                                             " PDU cannot be sent with SNMP version 3");
    }
    const auto model = usm();
    if (!model) throw lang::IOException("No USM in the security model registry");
    const auto* userTarget = dynamic_cast<const UserTarget*>(&target);
    // Checked before anything goes out: a request that cannot be sent at its level is a local
    // error, never a discovery probe and never a message at a lower level.
    auto user = model->resolveUser(target.getSecurityName(), target.getSecurityLevel(),
                                   userTarget ? userTarget->getUser() : nullptr);

    smi::OctetString engineID =
        userTarget ? userTarget->getAuthoritativeEngineID() : smi::OctetString();
    if (engineID.size() == 0) {
        if (auto known = getEngineID(target.getAddress())) engineID = std::move(*known);
    }
    const bool discovery = engineID.size() == 0;
    // Known engines localize the user's keys, which checks its protocols; before the first
    // contact the check must not wait for the discovery's answer.
    if (discovery && user) model->getUserTable().checkProtocols(*user);
    auto sent = std::make_shared<Sent>(Sent{
        target.getAddress(), engineID, discovery ? smi::OctetString() : target.getSecurityName(),
        discovery ? SecurityLevel::NOAUTH_NOPRIV : target.getSecurityLevel(),
        discovery ? nullptr : std::move(user), discovery});

    // A discovery probe carries no bindings (RFC 3414 4); the request follows once the peer's
    // engine ID is known.
    ScopedPDU scoped(discovery ? PDU::GET : pdu.getType());
    scoped.setRequestID(pdu.getRequestID());
    if (!discovery) {
        static_cast<PDU&>(scoped) = pdu;
        if (const auto* given = dynamic_cast<const ScopedPDU*>(&pdu)) {
            scoped.setContextEngineID(given->getContextEngineID());
            scoped.setContextName(given->getContextName());
        }
        // An empty context engine ID means the peer's own.
        if (scoped.getContextEngineID().size() == 0) scoped.setContextEngineID(engineID);
    }
    smi::BerWriter body(128 + pdu.size() * 32);
    scoped.encodeBER(body);

    const std::int32_t messageID = nextMessageID();
    const std::uint8_t flags =
        flagsOf(sent->securityLevel) | (confirmed(scoped.getType()) ? FLAG_REPORTABLE : 0);
    smi::BerWriter header(32);
    header.writeSigned(smi::ber::INTEGER, SnmpConstants::VERSION_3);
    const std::size_t mark = header.begin(smi::ber::SEQUENCE);
    header.writeSigned(smi::ber::INTEGER, messageID);
    header.writeSigned(smi::ber::INTEGER, MAX_MESSAGE_SIZE);
    header.writePrimitive(smi::ber::OCTET_STRING, std::span(&flags, 1));
    header.writeSigned(smi::ber::INTEGER, SecurityModel::SECURITY_MODEL_USM);
    header.end(mark);

    std::vector<std::uint8_t> bytes =
        model->generateRequestMessage({header.bytes(), sent->securityEngineID, sent->securityName,
                                       sent->securityLevel, body.bytes(), sent->user});
    {
        Shard& shard = shardOf(messageID);
        std::lock_guard lock(shard.mutex);
        shard.sent.insert_or_assign(messageID, std::move(sent));
    }
    return OutgoingMessage{std::move(bytes), messageID};
}

std::optional<IncomingMessage> MPv3::prepareDataElements(std::span<const std::uint8_t> message,
                                                         const UdpAddress& source) {
    smi::BerReader in(message);
    const auto outer = in.readHeader();
    if (outer.tag != smi::ber::SEQUENCE) throw lang::IOException("SNMP message is not a SEQUENCE");
    const std::size_t base = in.position();
    smi::BerReader seq(in.readBytes(outer.length));
    if (!in.atEnd()) throw lang::IOException("Trailing bytes after the SNMP message");
    if (seq.readInt32(smi::ber::INTEGER) != SnmpConstants::VERSION_3) {
        throw lang::IOException("SNMP version mismatch");
    }
    smi::BerReader global = seq.readConstructed(smi::ber::SEQUENCE);
    const std::int32_t messageID = global.readInt32(smi::ber::INTEGER);
    const std::int32_t maxSize = global.readInt32(smi::ber::INTEGER);
    const auto flags = global.readPrimitive(smi::ber::OCTET_STRING);
    const std::int32_t securityModel = global.readInt32(smi::ber::INTEGER);
    if (!global.atEnd()) throw lang::IOException("Extra fields in msgGlobalData");
    if (messageID < 0 || maxSize < MIN_MESSAGE_SIZE || flags.size() != 1) {
        throw lang::IOException("Invalid msgGlobalData");
    }
    if ((flags[0] & FLAG_PRIV) && !(flags[0] & FLAG_AUTH)) {
        throw lang::IOException("msgFlags ask for privacy without authentication");
    }
    const int level = (flags[0] & FLAG_PRIV)   ? SecurityLevel::AUTH_PRIV
                      : (flags[0] & FLAG_AUTH) ? SecurityLevel::AUTH_NOPRIV
                                               : SecurityLevel::NOAUTH_NOPRIV;
    const auto security = seq.readHeader();
    if (security.tag != smi::ber::OCTET_STRING) {
        throw lang::IOException("msgSecurityParameters is not an OCTET STRING");
    }
    const std::size_t securityOffset = base + seq.position();
    seq.readBytes(security.length);
    const auto data = message.subspan(base + seq.position(), seq.remaining());

    if (securityModel != SecurityModel::SECURITY_MODEL_USM) {
        drop(source, "security model " + std::to_string(securityModel));
        return std::nullopt;
    }
    std::shared_ptr<const Sent> sent;
    {
        Shard& shard = shardOf(messageID);
        std::lock_guard lock(shard.mutex);
        const auto it = shard.sent.find(messageID);
        if (it != shard.sent.end()) sent = it->second;
    }
    // A manager takes only answers: anything else is late, foreign or forged.
    if (!sent) {
        drop(source, "no outstanding request with message ID " + std::to_string(messageID));
        return std::nullopt;
    }
    const auto model = usm();
    if (!model) return std::nullopt;
    USM::Result result =
        model->processIncomingMessage({message, securityOffset, security.length, level, data,
                                       sent->user, sent->securityEngineID});
    if (result.status != UsmStatus::OK) {
        drop(source, toString(result.status));
        return std::nullopt;
    }
    smi::BerReader scopedIn(result.scopedPdu);
    std::shared_ptr<ScopedPDU> pdu = ScopedPDU::decodeScoped(scopedIn);

    if (pdu->getType() == PDU::RESPONSE) {
        // RFC 3412 7.2.12: an answer is taken only from the engine, for the user and at the
        // level the request went out with.
        if (sent->discovery || level != sent->securityLevel ||
            result.securityEngineID.value() != sent->securityEngineID.value() ||
            result.securityName.value() != sent->securityName.value()) {
            drop(source, "RESPONSE does not match its request");
            return std::nullopt;
        }
    } else if (pdu->getType() == PDU::REPORT) {
        if (level == SecurityLevel::NOAUTH_NOPRIV && sent->securityLevel > level &&
            SnmpSettings::getReportSecurityLevelStrategy() ==
                ReportSecurityLevelStrategy::NEVER_NO_AUTH_NO_PRIV) {
            drop(source, "unauthenticated REPORT for an authenticated request");
            return std::nullopt;
        }
        if (names(*pdu, security::UsmStats::UNKNOWN_ENGINE_IDS) &&
            result.securityEngineID.size() > 0 && source == sent->address) {
            std::unique_lock lock(engineIDsMutex_);
            engineIDs_.insert_or_assign(sent->address, result.securityEngineID);
        }
    } else {
        drop(source, std::string(PDU::typeName(pdu->getType())) + " PDU");
        return std::nullopt;
    }
    IncomingMessage incoming;
    incoming.pdu = std::move(pdu);
    incoming.securityModel = SecurityModel::SECURITY_MODEL_USM;
    incoming.securityName = std::move(result.securityName);
    incoming.securityLevel = level;
    incoming.matchKey = messageID;
    return incoming;
}

bool MPv3::resendAfterReport(const PDU& report, const Target& target, int /*resends*/) {
    if (names(report, security::UsmStats::UNKNOWN_ENGINE_IDS)) {
        const auto* userTarget = dynamic_cast<const UserTarget*>(&target);
        if (userTarget && userTarget->getAuthoritativeEngineID().size() > 0) return false;
        return getEngineID(target.getAddress()).has_value();
    }
    return names(report, security::UsmStats::NOT_IN_TIME_WINDOWS);
}

void MPv3::releaseStateReference(std::int32_t matchKey) {
    Shard& shard = shardOf(matchKey);
    std::lock_guard lock(shard.mutex);
    shard.sent.erase(matchKey);
}

}  // namespace platform::snmp
