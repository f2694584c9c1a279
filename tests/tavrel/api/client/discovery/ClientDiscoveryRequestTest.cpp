#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/client/TavrelClient.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/discovery/HostnameRangeImpl.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"

namespace tavrel::api::client::discovery {
namespace {

namespace lang = platform::lang;
using common::ConfigParam;
using common::Param;
using common::discovery::AddressRange;
using common::discovery::HostnameRangeImpl;
using common::discovery::IpRangeImpl;
using common::pjl::PjlParam;
using common::snmp::SnmpGetParam;
using Form = ClientDiscoveryRequest::SerializedFormV1;

AddressRange::Ptr ipRange(std::uint32_t first, std::uint32_t last) {
    return IpRangeImpl::restore(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
}
Param::Ptr pjl(const char* text) {
    return std::make_shared<const PjlParam>(text);
}
std::shared_ptr<const lang::Map> config() {
    return lang::Map::of(
        {{ConfigParam::SNMP_COMMUNITY(),
          ConfigParam::SNMP_COMMUNITY()->getValidValue(lang::String::of("public"))}});
}

ClientDiscoveryRequest sample() {
    return ClientDiscoveryRequest(
        std::vector<AddressRange::Ptr>{
            ipRange(0x0A000001, 0x0A000008),
            std::make_shared<const HostnameRangeImpl>(std::vector<std::string>{"printer"})},
        9, 1000, 10, std::make_shared<const SnmpGetParam>("1.3.6.1.2.1.1.2.0"),
        std::vector<Param::Ptr>{pjl("a")}, config());
}

TEST(ClientDiscoveryRequest, FieldsAndText) {
    auto request = sample();
    EXPECT_EQ(request.getRange()->size(), 2u);
    EXPECT_EQ(request.getCount(), 9);
    EXPECT_EQ(request.getTimeout(), 1000);
    EXPECT_EQ(request.getInterval(), 10);
    EXPECT_EQ(request.toString(),
              "ClientDiscoveryRequest{range=[IpRangeImpl{first=10.0.0.1, last=10.0.0.8}, "
              "HostnameRangeImpl{hosts=[printer]}], count=9, timeout=1000, interval=10, "
              "queryParam=SnmpGetParam.1.3.6.1.2.1.1.2.0, requestedParams=[PjlParam.a], "
              "configParams={ConfigParam.SNMP_COMMUNITY=ParamValue{value=public, "
              "responseStatus=OK}}}");
    ClientDiscoveryRequest noProbe(std::vector<AddressRange::Ptr>{}, 0, 0, 0, nullptr,
                                   std::vector<Param::Ptr>{}, lang::Map::empty());
    EXPECT_EQ(noProbe.toString(),
              "ClientDiscoveryRequest{range=[], count=0, timeout=0, interval=0, queryParam=null, "
              "requestedParams=[], configParams={}}");
}

TEST(ClientDiscoveryRequest, EqualityAndHash) {
    auto base = sample();
    EXPECT_TRUE(base.equals(sample()));
    EXPECT_EQ(base.hashCode(), sample().hashCode());
    auto with = [](std::int64_t count, std::int64_t timeout, std::int64_t interval,
                   SnmpGetParam::Ptr probe) {
        return ClientDiscoveryRequest(std::vector<AddressRange::Ptr>{ipRange(1, 2)}, count, timeout,
                                      interval, std::move(probe), std::vector<Param::Ptr>{},
                                      lang::Map::empty());
    };
    auto probe = std::make_shared<const SnmpGetParam>("1.3.6");
    auto ref = with(1, 2, 3, probe);
    EXPECT_TRUE(ref.equals(with(1, 2, 3, std::make_shared<const SnmpGetParam>("1.3.6"))));
    EXPECT_FALSE(ref.equals(with(2, 2, 3, probe)));
    EXPECT_FALSE(ref.equals(with(1, 3, 3, probe)));
    EXPECT_FALSE(ref.equals(with(1, 2, 4, probe)));
    EXPECT_FALSE(ref.equals(with(1, 2, 3, nullptr)));
    EXPECT_TRUE(with(1, 2, 3, nullptr).equals(with(1, 2, 3, nullptr)));

    // As the JDK computes it for the same field hashes.
    auto jdk = [](std::int64_t count, std::int64_t timeout) {
        return ClientDiscoveryRequest(
                   std::vector<AddressRange::Ptr>{ipRange(0x0A000001, 0x0A000008)}, count, timeout,
                   10, nullptr,
                   std::vector<Param::Ptr>{std::make_shared<const PjlParam>("@PJL INFO STATUS")},
                   lang::Map::empty())
            .hashCode();
    };
    EXPECT_EQ(jdk(8, 1000), -502717432);
    EXPECT_EQ(jdk(5000000000LL, -1), -454249017);
}

TEST(ClientDiscoveryRequest, SerializedForm) {
    auto request = sample();
    auto form = request.writeReplace();
    EXPECT_EQ(form->javaClassName(),
              "com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest$SerializedFormV1");
    EXPECT_EQ(form->getRange()->size(), 2u);
    EXPECT_EQ(form->getQueryParam(), request.getQueryParam());
    auto back = form->readResolve();
    EXPECT_TRUE(back->equals(request));
    EXPECT_EQ(back->hashCode(), request.hashCode());

    auto list = lang::List::of({ipRange(1, 5), ipRange(1, 5), ipRange(7, 9)});
    Form noConfig(3, 10, 1000, nullptr, nullptr, list, lang::Set::empty());
    auto read = noConfig.readResolve();
    EXPECT_TRUE(read->getConfigParams()->isEmpty());
    EXPECT_EQ(read->getRange()->size(), 2u);  // equal ranges collapse
    EXPECT_EQ(read->getCount(), 3);
    EXPECT_EQ(read->getInterval(), 10);
    EXPECT_EQ(read->getTimeout(), 1000);

    EXPECT_THROW(Form(0, 0, 0, nullptr, nullptr, nullptr, lang::Set::empty()).readResolve(),
                 lang::NullPointerException);
    EXPECT_THROW(Form(0, 0, 0, nullptr, nullptr, list, nullptr).readResolve(),
                 lang::NullPointerException);
    EXPECT_THROW(Form(0, 0, 0, nullptr, nullptr, lang::List::of({lang::String::of("10.0.0.1")}),
                      lang::Set::empty())
                     .readResolve(),
                 lang::ClassCastException);
    EXPECT_THROW(Form(0, 0, 0, lang::Map::of({{pjl("x"), pjl("x")->getErrorValue()}}), nullptr,
                      list, lang::Set::empty())
                     .readResolve(),
                 lang::ClassCastException);
}

}  // namespace
}  // namespace tavrel::api::client::discovery
