#include "connector/api/v1/AgentCredentials.h"

#include <gtest/gtest.h>

#include "connector/api/v1/AgentConnector.h"  // the contract compiles on its own
#include "connector/api/v1/Constants.h"

namespace connector::api::v1 {
namespace {

std::shared_ptr<const AgentCredentials::Networks> networks(AgentCredentials::Networks n) {
    return std::make_shared<const AgentCredentials::Networks>(std::move(n));
}
std::shared_ptr<const AgentCredentials::Params> params(AgentCredentials::Params p) {
    return std::make_shared<const AgentCredentials::Params>(std::move(p));
}

TEST(AgentCredentials, TextFormNeverShowsTheToken) {
    const std::string token = "s3cr3t-T0ken";
    struct Case {
        AgentCredentials credentials;
        const char* expected;
    } cases[] = {
        {AgentCredentials(token, "1.4.2", networks({"192.168.1.0/24", "10.0.0.0/8"}),
                          params({{std::string(Constants::AGENT_HOSTNAME), "host-a"},
                                  {std::string(Constants::AGENT_IP), "192.168.1.7"}})),
         "AgentCredentials{version='1.4.2', localNetworks=[192.168.1.0/24, 10.0.0.0/8], "
         "additionalParams={AGENT_HOSTNAME=host-a, AGENT_IP=192.168.1.7}}"},
        {AgentCredentials(token, "1", networks({}), params({})),
         "AgentCredentials{version='1', localNetworks=[], additionalParams={}}"},
        {AgentCredentials(token, std::nullopt, networks({std::nullopt}),
                          params({{"AGENT_IP", std::nullopt}})),
         "AgentCredentials{version='null', localNetworks=[null], "
         "additionalParams={AGENT_IP=null}}"},
        {AgentCredentials(),
         "AgentCredentials{version='null', localNetworks=null, additionalParams=null}"},
    };
    for (const auto& c : cases) {
        const std::string text = c.credentials.toString();
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(text.find(token), std::string::npos);
        EXPECT_EQ(text.find("authToken"), std::string::npos);
    }
}

TEST(AgentCredentials, StoresItsValuesWithoutCopying) {
    auto n = networks({"10.0.0.0/8"});
    auto p = params({{"AGENT_HOSTNAME", "h"}});
    const AgentCredentials credentials("token", "2.0", n, p);
    EXPECT_EQ(credentials.getAuthToken(), "token");
    EXPECT_EQ(credentials.getVersion(), "2.0");
    EXPECT_EQ(credentials.getLocalNetworks(), n);
    EXPECT_EQ(credentials.getAdditionalParams(), p);

    const AgentCredentials empty;
    EXPECT_FALSE(empty.getAuthToken().has_value());
    EXPECT_FALSE(empty.getVersion().has_value());
    EXPECT_EQ(empty.getLocalNetworks(), nullptr);
    EXPECT_EQ(empty.getAdditionalParams(), nullptr);
}

}  // namespace
}  // namespace connector::api::v1
