#include "tavrel/discovery/DiscoveryExecutorProvider.h"

#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/discovery/DiscoveryExecutorImpl.h"
#include "tavrel/discovery/SnmpV1AddressChecker.h"
#include "tavrel/discovery/SnmpV3AddressChecker.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::discovery {

const std::shared_ptr<DiscoveryExecutor>& DiscoveryExecutorProvider::get() {
    static const auto* executor = [] {
        snmp::provider::SnmpProvider& provider = snmp::provider::SnmpProviderImpl::get();
        return new std::shared_ptr<DiscoveryExecutor>(
            std::make_shared<DiscoveryExecutorImpl>(DiscoveryExecutorImpl::Checkers{
                {api::common::SnmpVersion::SNMP_V1(),
                 std::make_shared<const SnmpV1AddressChecker>(provider)},
                {api::common::SnmpVersion::SNMP_V3(),
                 std::make_shared<const SnmpV3AddressChecker>(provider)}}));
    }();
    return *executor;
}

}  // namespace tavrel::discovery
