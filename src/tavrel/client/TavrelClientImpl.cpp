#include "tavrel/client/TavrelClientImpl.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/logging/Logger.h"
#include "platform/selector/ChannelExceptions.h"
#include "tavrel/api/client/HostnameResolver.h"
#include "tavrel/api/client/NoResponseException.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ResponseStatus.h"

namespace tavrel::client {

namespace lang = platform::lang;
using api::client::ClientRequest;
using api::client::ClientResponse;
using api::client::Connector;
using api::client::ConnectorProvider;
using api::client::ConnectorResult;
using api::client::NoResponseException;
using api::client::discovery::ClientDiscoveryListener;
using api::client::discovery::ClientDiscoveryRequest;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ParamValue;
using api::common::ResponseStatus;
using platform::logging::Level;
using platform::selector::IpAddress;

namespace {

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(TavrelClientImpl::LOGGER_NAME);
    return instance;
}

// The dotted name a type has on the server's side: the C++ namespaces mirror its packages
// below "com.corvanta" ("tavrel::http::HttpConnector" is
// "com.corvanta.tavrel.http.HttpConnector").
std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    std::string dotted;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "::") == 0) {
            dotted += '.';
            ++i;
        } else {
            dotted += name[i];
        }
    }
    return "com.corvanta." + dotted;
}

void logRegistration(const ConnectorProvider& provider,
                     const std::vector<std::shared_ptr<Connector>>& connectors) {
    if (!logger().isLoggable(Level::INFO)) return;
    std::string line = typeName(typeid(provider)) + " registered: ";
    for (std::size_t i = 0; i < connectors.size(); ++i) {
        if (i > 0) line += ", ";
        if (const Connector* connector = connectors[i].get()) {
            line += typeName(typeid(*connector));
        } else {
            line += "null";
        }
    }
    logger().info(line);
}

ParamValue::Ptr ok(lang::Ref value) {
    return std::make_shared<const ParamValue>(std::move(value), ResponseStatus::OK());
}

}  // namespace

struct TavrelClientImpl::Devices {
    std::vector<std::shared_ptr<Connector>> connectors;
    HostLookup::Ptr hostLookup;

    ClientResponse::Ptr retrieveParams(const ClientRequest& request) const;
    // One connector's turn: it claims from `unclaimed`, which loses the claimed parameters,
    // and answers them. NoResponseException passes; nothing when it claims nothing.
    std::optional<ConnectorResult> getConnectorResult(const ClientRequest& request,
                                                      std::vector<Param::Ptr>& unclaimed,
                                                      Connector& connector) const;
};

TavrelClientImpl::TavrelClientImpl(std::shared_ptr<discovery::DiscoveryExecutor> discoveryExecutor,
                                   const std::vector<std::shared_ptr<ConnectorProvider>>& providers,
                                   HostLookup::Ptr hostLookup)
    : discoveryExecutor_(std::move(discoveryExecutor)) {
    if (!hostLookup) throw lang::NullPointerException("hostLookup is null");
    auto devices = std::make_shared<Devices>();
    devices->hostLookup = std::move(hostLookup);
    for (const auto& provider : providers) {
        if (!provider) throw lang::NullPointerException("connector provider is null");
        std::vector<std::shared_ptr<Connector>> made = provider->getConnectors();
        for (const auto& connector : made) {
            if (!connector) throw lang::NullPointerException("connector is null");
            // Each connector object once, even when two providers hand out the same one.
            bool known = false;
            for (const auto& present : devices->connectors) known = known || present == connector;
            if (!known) devices->connectors.push_back(connector);
        }
        logRegistration(*provider, made);
    }
    devices_ = std::move(devices);
}

const std::vector<std::shared_ptr<Connector>>& TavrelClientImpl::getConnectors() const noexcept {
    return devices_->connectors;
}

std::shared_ptr<const lang::Map> TavrelClientImpl::resolveHostname(const lang::Map& configParams,
                                                                   const HostLookup& hostLookup) {
    const std::optional<std::string> address =
        api::client::HostnameResolver::getFromConfig(configParams);
    lang::Map::Builder config(configParams);
    std::string hostName;
    IpAddress ip;
    if (!address || address->empty()) {
        hostName = "localhost";
        ip = IpAddress::loopback();
    } else {
        try {
            ip = hostLookup.resolveAll(*address).front();
            if (!IpAddress::parse(*address)) {
                hostName = *address;
            } else {
                // A numeric address keeps its text unless a reverse look-up finds a name that
                // leads back to it.
                hostName = ip.toString();
                if (std::optional<std::string> found = hostLookup.reverse(ip)) {
                    try {
                        for (const IpAddress& back : hostLookup.resolveAll(*found)) {
                            if (back == ip) {
                                hostName = *found;
                                break;
                            }
                        }
                    } catch (const platform::selector::UnknownHostException&) {
                    }
                }
            }
        } catch (const platform::selector::UnknownHostException&) {
            logger().log(Level::SEVERE,
                         "Couldn't resolve hostname: " + lang::sanitizeUtf8(*address),
                         std::current_exception());
            return config.build();
        }
    }
    config.put(ConfigParam::HOSTNAME(), ok(lang::String::of(std::move(hostName))));
    config.put(ConfigParam::IP_ADDRESS(), ok(lang::String::of(ip.toString())));
    return config.build();
}

ClientResponse::Ptr TavrelClientImpl::retrieveParams(const ClientRequest& request) {
    return devices_->retrieveParams(request);
}

ClientResponse::Ptr TavrelClientImpl::Devices::retrieveParams(const ClientRequest& request) const {
    lang::Map::Builder config(*resolveHostname(*request.getConfigParams(), *hostLookup));
    std::vector<Param::Ptr> unclaimed;
    unclaimed.reserve(request.getParams()->size());
    for (const lang::Ref& param : *request.getParams())
        unclaimed.push_back(std::static_pointer_cast<const Param>(param));
    lang::Map::Builder values;
    for (const auto& connector : connectors) {
        std::optional<ConnectorResult> result;
        try {
            result = getConnectorResult(request, unclaimed, *connector);
        } catch (const NoResponseException&) {
            logger().log(Level::INFO, "No response from printer", std::current_exception());
            break;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            logger().log(Level::SEVERE, "Exception during parameter retrieval",
                         std::current_exception());
            continue;
        }
        if (result) {
            values.putAll(*result->getValue());
            config.putAll(*result->getConfig());
        }
    }
    return std::make_shared<const ClientResponse>(values.build(), config.build());
}

std::optional<ConnectorResult> TavrelClientImpl::Devices::getConnectorResult(
    const ClientRequest& request, std::vector<Param::Ptr>& unclaimed, Connector& connector) const {
    const std::vector<Param::Ptr> claimed = connector.getSupported(unclaimed);
    if (claimed.empty()) return std::nullopt;
    lang::Set::Builder claims;
    claims.reserve(claimed.size());
    for (const Param::Ptr& param : claimed) claims.add(param);
    const std::shared_ptr<const lang::Set> claimedSet = claims.build();
    std::erase_if(unclaimed, [&](const Param::Ptr& param) { return claimedSet->contains(*param); });
    // The connector works from the request's own configuration, not the resolved one.
    return connector.retrieveParameters(claimed, request.getConfigParams());
}

void TavrelClientImpl::performDiscovery(std::shared_ptr<lang::Executor> executor,
                                        std::shared_ptr<const ClientDiscoveryRequest> request,
                                        std::shared_ptr<ClientDiscoveryListener> listener) {
    if (!executor) throw lang::NullPointerException("executor is null");
    if (!request) throw lang::NullPointerException("request is null");
    if (!listener) throw lang::NullPointerException("listener is null");
    if (!discoveryExecutor_) throw lang::IllegalStateException("No discovery executor");
    std::shared_ptr<InternalListenerAdapter> adapter(
        new InternalListenerAdapter(request, std::move(listener), devices_));
    auto internal = std::make_shared<const discovery::InternalDiscoveryRequest>(
        std::move(adapter), *request->getRange(), request->getCount(), request->getTimeout(),
        request->getInterval(), request->getQueryParam(), request->getConfigParams());
    executor->execute([discoveryExecutor = discoveryExecutor_, executor, internal] {
        try {
            discoveryExecutor->perform(executor, internal);
        } catch (const lang::InterruptedException&) {
            // The task's cancellation stays requested; nothing more to restore.
            logger().log(Level::SEVERE, "Exception during discovery", std::current_exception());
        }
    });
}

void TavrelClientImpl::shutdown() {
    for (const auto& connector : devices_->connectors) connector->shutdown();
}

void TavrelClientImpl::InternalListenerAdapter::onFound(const IpAddress& address) {
    const lang::Map& requested = *request_->getConfigParams();
    lang::Map::Builder config(requested);
    config.put(ConfigParam::IP_ADDRESS(), ok(lang::String::of(address.toString())));
    // The probe time-out suits the device just heard from, unless the request sets its own.
    if (!requested.containsKey(*ConfigParam::SNMP_TIMEOUT()))
        config.put(ConfigParam::SNMP_TIMEOUT(), ok(lang::Long::of(request_->getTimeout())));
    const ClientRequest query(*request_->getRequestParams(), config.build());
    listener_->onResult(client_->retrieveParams(query));
}

void TavrelClientImpl::InternalListenerAdapter::onProgress(double progress) {
    listener_->onProgress(progress);
}

void TavrelClientImpl::InternalListenerAdapter::onFinish() {
    listener_->onFinish();
}

}  // namespace tavrel::client
