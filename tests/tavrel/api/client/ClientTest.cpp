#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/Connector.h"
#include "tavrel/api/client/ConnectorProvider.h"
#include "tavrel/api/client/ConnectorResult.h"
#include "tavrel/api/client/HostnameResolver.h"
#include "tavrel/api/client/NoResponseException.h"
#include "tavrel/api/client/TavrelClient.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/pjl/PjlParam.h"

namespace tavrel::api::client {
namespace {

namespace lang = platform::lang;
using common::ConfigParam;
using common::Param;
using common::ParamValue;
using common::pjl::PjlParam;

Param::Ptr pjl(const char* text) {
    return std::make_shared<const PjlParam>(text);
}

std::shared_ptr<const lang::Map> config(const char* ip) {
    return lang::Map::of({{ConfigParam::IP_ADDRESS(),
                           ConfigParam::IP_ADDRESS()->getValidValue(lang::String::of(ip))}});
}

std::vector<std::string> texts(const lang::Set& set) {
    std::vector<std::string> out;
    for (const auto& e : set) out.push_back(e->toString());
    return out;
}

TEST(ClientRequest, KeepsEachParameterOnceInFirstOccurrenceOrder) {
    ClientRequest request(std::vector<Param::Ptr>{pjl("b"), pjl("a"), pjl("b"), pjl("c")},
                          config("10.0.0.1"));
    EXPECT_EQ(texts(*request.getParams()),
              (std::vector<std::string>{"PjlParam.b", "PjlParam.a", "PjlParam.c"}));
    EXPECT_EQ(request.toString(),
              "ClientRequest{requestParams=[PjlParam.b, PjlParam.a, PjlParam.c], "
              "configParams={ConfigParam.IP_ADDRESS=ParamValue{value=10.0.0.1, "
              "responseStatus=OK}}}");
}

TEST(ClientRequest, EqualityIsSetAndMapEquality) {
    auto cfg = config("10.0.0.1");
    ClientRequest a({pjl("a"), pjl("b")}, cfg);
    // Other order, a duplicate, and a configuration built anew with equal entries.
    ClientRequest b({pjl("b"), pjl("a"), pjl("a")}, config("10.0.0.1"));
    EXPECT_TRUE(a.equals(b));
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_FALSE(a.equals(ClientRequest({pjl("a")}, cfg)));
    EXPECT_FALSE(a.equals(ClientRequest({pjl("a"), pjl("b")}, lang::Map::empty())));
    EXPECT_EQ(a.hashCode(),
              31 * (31 + (pjl("a")->hashCode() + pjl("b")->hashCode())) + cfg->hashCode());
}

TEST(ClientRequest, RefusesAbsentAndMistypedContents) {
    auto cfg = config("x");
    auto value = ParamValue::Ptr(std::make_shared<const ParamValue>(nullptr, nullptr));
    EXPECT_THROW(ClientRequest({pjl("a"), nullptr}, cfg), lang::NullPointerException);
    EXPECT_THROW(ClientRequest({pjl("a")}, nullptr), lang::NullPointerException);
    EXPECT_THROW(ClientRequest(std::shared_ptr<const lang::Set>(), cfg),
                 lang::NullPointerException);
    EXPECT_THROW(ClientRequest(*lang::Set::of({lang::String::of("a")}), cfg),
                 lang::ClassCastException);
    // Keys must be configuration names, values ParamValues.
    EXPECT_THROW(ClientRequest({pjl("a")}, lang::Map::of({{pjl("k"), value}})),
                 lang::ClassCastException);
    EXPECT_THROW(ClientRequest({pjl("a")},
                               lang::Map::of({{ConfigParam::HOSTNAME(), lang::String::of("h")}})),
                 lang::ClassCastException);
}

TEST(ClientRequest, SerializedFormRoundTrip) {
    auto cfg = config("10.0.0.1");
    ClientRequest request({pjl("a"), pjl("b")}, cfg);
    auto form = request.writeReplace();
    EXPECT_EQ(form->javaClassName(),
              "com.corvanta.tavrel.api.client.ClientRequest$SerializedFormV1");
    EXPECT_NE(form->getConfigParams(), cfg);  // a new map of the same entries
    EXPECT_TRUE(form->getConfigParams()->equals(*cfg));
    auto back = form->readResolve();
    EXPECT_TRUE(back->equals(request));
    EXPECT_EQ(back->hashCode(), request.hashCode());

    EXPECT_THROW(ClientRequest::SerializedFormV1(nullptr, form->getRequestParams()).readResolve(),
                 lang::NullPointerException);
    EXPECT_THROW(ClientRequest::SerializedFormV1(cfg, nullptr).readResolve(),
                 lang::NullPointerException);
}

TEST(ClientResponse, TextEqualityAndForm) {
    auto cfg = config("10.0.0.1");
    auto p = pjl("a");
    auto values = lang::Map::of({{p, p->getErrorValue()}});
    ClientResponse empty(lang::Map::empty(), nullptr);
    EXPECT_EQ(empty.toString(), "ClientResponse{, value={}, config=null}");
    EXPECT_EQ(empty.hashCode(), 31 * 31);
    EXPECT_TRUE(empty.equals(ClientResponse(lang::Map::empty(), nullptr)));
    EXPECT_FALSE(empty.equals(ClientResponse(lang::Map::empty(), lang::Map::empty())));

    ClientResponse response(values, cfg);
    EXPECT_EQ(response.getConfig(), cfg);  // stored unchanged
    EXPECT_EQ(response.toString(),
              "ClientResponse{, value={PjlParam.a=ParamValue{value=null, responseStatus=ERROR}}, "
              "config={ConfigParam.IP_ADDRESS=ParamValue{value=10.0.0.1, responseStatus=OK}}}");
    auto back = response.writeReplace()->readResolve();
    EXPECT_TRUE(back->equals(response));
    EXPECT_EQ(back->hashCode(), response.hashCode());

    EXPECT_THROW(empty.writeReplace(), lang::NullPointerException);
    EXPECT_THROW(ClientResponse(nullptr, cfg), lang::NullPointerException);
    EXPECT_THROW(
        ClientResponse(lang::Map::of({{ConfigParam::HOSTNAME(), lang::String::of("h")}}), nullptr),
        lang::ClassCastException);
    EXPECT_THROW(ClientResponse::SerializedFormV1(nullptr, values).readResolve(),
                 lang::NullPointerException);
    EXPECT_THROW(ClientResponse::SerializedFormV1(cfg, nullptr).readResolve(),
                 lang::NullPointerException);
}

TEST(ConnectorResult, RequiresBothMaps) {
    ConnectorResult result(lang::Map::empty(), config("h"));
    EXPECT_TRUE(result.getValue()->isEmpty());
    EXPECT_EQ(result.getConfig()->size(), 1u);
    EXPECT_THROW(ConnectorResult(nullptr, lang::Map::empty()), lang::NullPointerException);
    EXPECT_THROW(ConnectorResult(lang::Map::empty(), nullptr), lang::NullPointerException);
}

TEST(HostnameResolver, IpAddressThenHostname) {
    auto entry = [](const ConfigParam::Ptr& p, lang::Ref v) {
        return lang::Map::Entry{
            p, std::make_shared<const ParamValue>(std::move(v), common::ResponseStatus::OK())};
    };
    auto ip = ConfigParam::IP_ADDRESS();
    auto host = ConfigParam::HOSTNAME();
    struct Case {
        const char* what;
        std::shared_ptr<const lang::Map> config;
        std::optional<std::string> expected;
    } cases[] = {
        {"both",
         lang::Map::of(
             {entry(host, lang::String::of("printer")), entry(ip, lang::String::of("10.1.1.1"))}),
         "10.1.1.1"},
        {"host name only", lang::Map::of({entry(host, lang::String::of("printer"))}), "printer"},
        {"address without value",
         lang::Map::of({entry(ip, nullptr), entry(host, lang::String::of("printer"))}), "printer"},
        {"stream copies of the names",
         lang::Map::of(
             {entry(std::make_shared<ConfigParam>("IP_ADDRESS"), lang::String::of("10.2.2.2"))}),
         "10.2.2.2"},
        {"neither", lang::Map::empty(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostnameResolver::getFromConfig(*c.config), c.expected) << c.what;
    EXPECT_THROW(HostnameResolver::getFromConfig(*lang::Map::of({entry(ip, lang::Long::of(1))})),
                 lang::ClassCastException);
}

TEST(NoResponseException, IsADeclaredFailure) {
    NoResponseException e("No response from address: 10.0.0.1");
    EXPECT_EQ(e.javaClassName(), "com.corvanta.tavrel.api.client.NoResponseException");
    EXPECT_EQ(e.toString(),
              "com.corvanta.tavrel.api.client.NoResponseException: No response from address: "
              "10.0.0.1");
    const lang::Exception& base = e;
    EXPECT_EQ(dynamic_cast<const lang::RuntimeException*>(&base), nullptr);
}

}  // namespace
}  // namespace tavrel::api::client
