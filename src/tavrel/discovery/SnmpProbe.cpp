#include "tavrel/discovery/SnmpProbe.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/OID.h"

namespace tavrel::discovery {

namespace lang = platform::lang;
namespace engine = platform::snmp;
using platform::logging::Level;
using snmp::provider::SnmpProvider;

bool SnmpProbe::check(SnmpProvider& provider, const platform::selector::IpAddress& address,
                      const api::common::SnmpVersion::Ptr& version, std::int64_t timeout,
                      engine::PDU& pdu, const api::common::Param::Ptr& queryParam,
                      const lang::Map& config, const platform::logging::Logger& logger) {
    if (!queryParam || !queryParam->getParameter())
        throw lang::NullPointerException("The probe parameter has no OID");
    const auto oid = lang::cast<engine::smi::OID>(queryParam->getParameter());
    try {
        if (address.family() != platform::selector::IpAddress::Family::V4)
            throw lang::IOException("The SNMP transport reaches IPv4 addresses only: " +
                                    address.toString());
        SnmpProvider::InetAddress ip;
        std::copy_n(address.bytes(), ip.size(), ip.begin());
        engine::Snmp& snmp = provider.getSnmp();
        const std::unique_ptr<engine::Target> target =
            provider.createTarget(snmp, ip, version, timeout, 0, config);
        pdu.addOID(*oid);
        const engine::ResponseEvent response = snmp.send(pdu, *target);
        return !response.getError() && response.getResponse() &&
               response.getResponse()->getErrorStatus() == engine::PDU::NO_ERROR &&
               isResponseFromRequestedAddress(response, ip);
    } catch (const lang::IOException&) {
        logger.log(Level::WARNING, "IOException during address check", std::current_exception());
        return false;
    }
}

bool SnmpProbe::isResponseFromRequestedAddress(const engine::ResponseEvent& response,
                                               const SnmpProvider::InetAddress& requestedAddress) {
    return response.getPeerAddress() &&
           response.getPeerAddress()->getInetAddress() == requestedAddress;
}

}  // namespace tavrel::discovery
