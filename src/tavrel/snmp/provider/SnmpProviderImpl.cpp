#include "tavrel/snmp/provider/SnmpProviderImpl.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/MPv3.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/SecurityModels.h"
#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/UdpTransportMappingImpl.h"
#include "platform/snmp/UserTarget.h"
#include "platform/snmp/security/SecurityProtocols.h"
#include "platform/snmp/security/UsmStats.h"
#include "platform/snmp/security/UsmUser.h"
#include "platform/snmp/smi/OctetString.h"
#include "tavrel/api/common/ConfigParam.h"

namespace tavrel::snmp::provider {

namespace lang = platform::lang;
namespace engine = platform::snmp;
using api::common::ConfigParam;
using api::common::SnmpVersion;
using platform::logging::Level;

namespace {

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(SnmpProviderImpl::LOGGER_NAME);
    return instance;
}

engine::UdpAddress deviceAddress(const SnmpProvider::InetAddress& ip) {
    return engine::UdpAddress(ip, SnmpProviderImpl::DEFAULT_SNMP_PORT);
}

bool reportsWrongDigest(const engine::PDU& pdu) {
    for (const auto& vb : pdu.getVariableBindings())
        if (vb.oid() == engine::security::UsmStats::WRONG_DIGESTS) return true;
    return false;
}

// A text setting as the octets SNMP sends: the text's own bytes, never hexadecimal.
std::optional<engine::smi::OctetString> octetsOf(const ConfigParam::Ptr& param,
                                                 const lang::Map& config) {
    const auto text = param->get(config)->getValueAs<lang::String>();
    if (!text) return std::nullopt;
    return *engine::smi::OctetString::fromString(text->value());
}

}  // namespace

// The listeners by device address. Each device's listeners are an immutable list replaced on
// every change, so the receive thread takes a snapshot under the lock and calls the listeners
// without it; a listener may therefore register or cancel from inside its own call. A device
// whose last listener leaves is dropped, so the map holds only the devices being asked.
class SnmpProviderImpl::ReportListeners {
  public:
    using Listener = std::shared_ptr<listener::ReportListener>;
    using List = std::vector<Listener>;

    void add(const engine::UdpAddress& key, Listener listener) {
        std::lock_guard lock(mutex_);
        auto& list = lists_[key];
        if (list && std::find(list->begin(), list->end(), listener) != list->end()) return;
        auto next = list ? std::make_shared<List>(*list) : std::make_shared<List>();
        next->push_back(std::move(listener));
        list = std::move(next);
    }

    void remove(const engine::UdpAddress& key, const listener::ReportListener* listener) {
        std::lock_guard lock(mutex_);
        const auto it = lists_.find(key);
        if (it == lists_.end()) return;
        auto next = std::make_shared<List>();
        for (const Listener& l : *it->second)
            if (l.get() != listener) next->push_back(l);
        if (next->empty())
            lists_.erase(it);
        else
            it->second = std::move(next);
    }

    std::shared_ptr<const List> snapshot(const engine::UdpAddress& key) const {
        std::lock_guard lock(mutex_);
        const auto it = lists_.find(key);
        return it == lists_.end() ? nullptr : it->second;
    }

  private:
    mutable std::mutex mutex_;  // taken alone; no listener is ever called under it
    std::unordered_map<engine::UdpAddress, std::shared_ptr<const List>> lists_;
};

namespace {

class ListenerRegistration final : public listener::Registration {
  public:
    ListenerRegistration(std::weak_ptr<SnmpProviderImpl::ReportListeners> listeners,
                         engine::UdpAddress key, std::shared_ptr<listener::ReportListener> listener)
        : listeners_(std::move(listeners)), key_(key), listener_(std::move(listener)) {}

    void cancel() override {
        if (auto listeners = listeners_.lock()) listeners->remove(key_, listener_.get());
    }

  private:
    std::weak_ptr<SnmpProviderImpl::ReportListeners> listeners_;
    engine::UdpAddress key_;
    std::shared_ptr<listener::ReportListener> listener_;
};

}  // namespace

// Ahead of the session in the responder chain. It only looks: it never marks an event
// processed, so the session still completes the request that the REPORT answers.
class SnmpProviderImpl::ReportResponder final : public engine::CommandResponder {
  public:
    explicit ReportResponder(std::shared_ptr<ReportListeners> listeners)
        : listeners_(std::move(listeners)) {}

    void processPdu(engine::CommandResponderEvent& event) override {
        try {
            const std::shared_ptr<const engine::PDU>& pdu = event.getPDU();
            if (!pdu || pdu->getType() != engine::PDU::REPORT) return;
            if (const auto list = listeners_->snapshot(event.getPeerAddress())) {
                for (const auto& listener : *list)
                    listener->onReportPDU(event.getPeerAddress(), *pdu);
            }
            const auto* scoped = dynamic_cast<const engine::ScopedPDU*>(pdu.get());
            if (scoped && reportsWrongDigest(*scoped)) forgetLocalizedUsers(*scoped);
        } catch (...) {
            logger().log(Level::SEVERE, "Exception during PDU processing",
                         std::current_exception());
        }
    }

  private:
    // The device refused the keys localized for it: drop every user localized for that
    // engine, so that the next request localizes the latest template again. A REPORT without
    // an engine ID names no engine and changes nothing: the templates under the empty engine
    // ID are never touched, whatever a spoofed or malformed REPORT says.
    static void forgetLocalizedUsers(const engine::ScopedPDU& report) {
        const engine::smi::OctetString& engineID = report.getContextEngineID();
        if (engineID.size() == 0) return;
        if (const auto usm = SnmpProviderImpl::getUSM())
            usm->getUserTable().removeEngineUsers(engineID);
    }

    const std::shared_ptr<ReportListeners> listeners_;
};

SnmpProvider& SnmpProviderImpl::get() {
    // Never destroyed: query and probe threads may still send while the process exits.
    static SnmpProviderImpl* const instance = new SnmpProviderImpl();
    return *instance;
}

SnmpProviderImpl::SnmpProviderImpl()
    : reportListeners_(std::make_shared<ReportListeners>()),
      reportResponder_(std::make_shared<ReportResponder>(reportListeners_)) {
    try {
        transportMapping_ = std::make_shared<engine::UdpTransportMappingImpl>(engine::UdpAddress());
        try {
            transportMapping_->listen();
        } catch (const lang::IOException&) {
            logger().log(Level::SEVERE, "Failed to init transportMapping",
                         std::current_exception());
        }
        const engine::smi::OctetString localEngineID = engine::MPv3::createLocalEngineID();
        usm_ = std::make_shared<engine::USM>(engine::security::SecurityProtocols::getInstance(),
                                             localEngineID, 0);
        engine::SecurityModels::getInstance().addSecurityModel(usm_);
        tsm_ = std::make_shared<engine::TSM>(localEngineID, false);
        engine::SecurityModels::getInstance().addSecurityModel(tsm_);
    } catch (const lang::IOException&) {
        logger().log(Level::SEVERE, "Exception creating SnmpProviderImpl",
                     std::current_exception());
    }
}

SnmpProviderImpl::~SnmpProviderImpl() {
    if (transportMapping_) transportMapping_->close();
}

engine::Snmp& SnmpProviderImpl::getSnmp() {
    if (engine::Snmp* snmp = snmp_.load(std::memory_order_acquire)) return *snmp;
    std::lock_guard lock(mutex_);
    if (engine::Snmp* snmp = snmp_.load(std::memory_order_relaxed)) return *snmp;
    if (!transportMapping_) throw lang::IOException("The SNMP transport could not be created");
    auto session = std::make_unique<engine::Snmp>(transportMapping_);
    // The REPORT responder goes ahead of the session, which consumes every answer it matches.
    const std::shared_ptr<engine::CommandResponder> sessionResponder =
        session->getCommandResponder();
    session->removeCommandResponder(sessionResponder);
    session->addCommandResponder(reportResponder_);
    session->addCommandResponder(sessionResponder);
    session_ = std::move(session);
    snmp_.store(session_.get(), std::memory_order_release);
    return *session_;
}

std::unique_ptr<listener::Registration> SnmpProviderImpl::registerListener(
    const InetAddress& address, std::shared_ptr<listener::ReportListener> listener) {
    if (!listener) throw lang::NullPointerException("listener");
    const engine::UdpAddress key = deviceAddress(address);
    reportListeners_->add(key, listener);
    return std::make_unique<ListenerRegistration>(reportListeners_, key, std::move(listener));
}

std::size_t SnmpProviderImpl::getListenerCount(const InetAddress& address) const {
    const auto list = reportListeners_->snapshot(deviceAddress(address));
    return list ? list->size() : 0;
}

std::shared_ptr<engine::USM> SnmpProviderImpl::getUSM() {
    return std::dynamic_pointer_cast<engine::USM>(
        engine::SecurityModels::getInstance().getSecurityModel(engine::USM::SECURITY_MODEL_USM));
}

std::optional<engine::UdpAddress> SnmpProviderImpl::getListenAddress() const {
    if (!transportMapping_) return std::nullopt;
    return transportMapping_->getListenAddress();
}

void SnmpProviderImpl::shutdown() {
    if (!transportMapping_) return;
    try {
        transportMapping_->close();
    } catch (const std::exception&) {
        logger().log(Level::SEVERE, "Failed to close transportMapping", std::current_exception());
    }
}

std::unique_ptr<engine::Target> SnmpProviderImpl::createTarget(
    engine::Snmp& snmp, const InetAddress& ip, const SnmpVersion::Ptr& snmpVersion,
    std::int64_t snmpTimeoutMilis, std::int32_t retries, const lang::Map& config) {
    return createTarget(snmp, deviceAddress(ip), snmpVersion, snmpTimeoutMilis, retries, config);
}

std::unique_ptr<engine::Target> SnmpProviderImpl::createTarget(
    engine::Snmp& snmp, const engine::UdpAddress& address, const SnmpVersion::Ptr& snmpVersion,
    std::int64_t snmpTimeoutMilis, std::int32_t retries, const lang::Map& config) {
    std::unique_ptr<engine::Target> target = initializeTarget(snmp, snmpVersion, config);
    target->setAddress(address);
    target->setTimeout(snmpTimeoutMilis);
    target->setRetries(retries);
    return target;
}

std::unique_ptr<engine::Target> SnmpProviderImpl::initializeTarget(engine::Snmp& snmp,
                                                                   const SnmpVersion::Ptr& version,
                                                                   const lang::Map& config) {
    if (!version) throw lang::NullPointerException("SNMP version");
    if (version == SnmpVersion::SNMP_V3()) return initializeUserTarget(snmp, config);
    return initializeCommunityTarget(version, config);
}

std::unique_ptr<engine::Target> SnmpProviderImpl::initializeUserTarget(engine::Snmp& /*snmp*/,
                                                                       const lang::Map& config) {
    auto target = std::make_unique<engine::UserTarget>();
    const std::optional<engine::smi::OctetString> name =
        octetsOf(ConfigParam::SNMP_SECURITY_NAME(), config);
    if (const auto level =
            ConfigParam::SNMP_SECURITY_LEVEL()->get(config)->getValueAs<lang::Integer>()) {
        target->setSecurityLevel(level->value());
    }
    if (!name) return target;
    target->setSecurityName(*name);

    auto authProtocol =
        ConfigParam::SNMP_AUTH_ALGORITHM()->get(config)->getValueAs<engine::smi::OID>();
    auto authPassphrase = octetsOf(ConfigParam::SNMP_AUTH_PASSWORD(), config);
    auto privProtocol =
        ConfigParam::SNMP_PRIV_ALGORITHM()->get(config)->getValueAs<engine::smi::OID>();
    auto privPassphrase = octetsOf(ConfigParam::SNMP_PRIV_PASSWORD(), config);
    if (!authProtocol || !authPassphrase) {
        authProtocol = nullptr;
        authPassphrase.reset();
        privProtocol = nullptr;
        privPassphrase.reset();
    } else if (!privProtocol || !privPassphrase) {
        privProtocol = nullptr;
        privPassphrase.reset();
    }
    const auto asOptional = [](const engine::smi::OIDRef& oid) {
        return oid ? std::optional<engine::smi::OID>(*oid) : std::nullopt;
    };
    auto user = std::make_shared<const engine::security::UsmUser>(
        *name, asOptional(authProtocol), authPassphrase.value_or(engine::smi::OctetString()),
        asOptional(privProtocol), privPassphrase.value_or(engine::smi::OctetString()));
    const auto usm = getUSM();
    if (!usm) throw lang::IOException("No USM is registered with the SNMP engine");
    // The template of the name follows the latest configuration; the engine localizes it for
    // each device engine when it needs the keys.
    usm->addUser(user);
    // The request itself carries its own credentials, so that requests for one name with
    // different pass phrases at the same time never borrow each other's.
    target->setUser(std::move(user));
    return target;
}

std::unique_ptr<engine::Target> SnmpProviderImpl::initializeCommunityTarget(
    const SnmpVersion::Ptr& snmpVersion, const lang::Map& config) {
    auto target = std::make_unique<engine::CommunityTarget>();
    target->setSecurityModel(engine::SecurityModel::SECURITY_MODEL_SNMPv1);
    target->setSecurityLevel(engine::SecurityLevel::NOAUTH_NOPRIV);
    const std::string community = ConfigParam::SNMP_COMMUNITY()->get(config)->getString("public");
    target->setCommunity(*engine::smi::OctetString::fromString(community));
    target->setVersion(snmpVersion == SnmpVersion::SNMP_V1() ? engine::SnmpConstants::VERSION_1
                                                             : engine::SnmpConstants::VERSION_2C);
    return target;
}

}  // namespace tavrel::snmp::provider
