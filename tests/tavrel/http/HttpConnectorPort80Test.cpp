// The connector as the agent builds it, with every default, against devices on port 80 (and
// HTTPS on 443) of loopback addresses. Runs inside a private network namespace, where binding
// those ports needs no privileges and touches nothing outside.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/lang/Boxed.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpResponse.h"
#include "tavrel/http/HttpConnectorProvider.h"

namespace tavrel::http {
namespace {

using api::common::ConfigParam;
using api::common::ParamValue;
using api::common::ResponseStatus;
using api::common::http::HttpParam;
using api::common::http::HttpRequest;
using api::common::http::HttpResponse;
using platform::lang::Map;
using platform::lang::String;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

TEST(HttpConnectorPort80Test, DefaultConnectorTalksToPort80AndFollowsIntoHttps) {
    const auto certificates = support::http::TestCertificates::selfSigned({"DNS:printer.invalid"});
    std::unique_ptr<TestHttpServer> secure;
    std::unique_ptr<TestHttpServer> device;
    try {
        secure = std::make_unique<TestHttpServer>(
            [](const RecordedRequest& request) {
                return Reply::of(200, "status page " + request.target);
            },
            TestHttpServer::Options{"127.0.0.6", 443, &certificates});
        device = std::make_unique<TestHttpServer>(
            [](const RecordedRequest&) { return Reply::redirect(302, "https://127.0.0.6/status"); },
            TestHttpServer::Options{"127.0.0.5", 80});
    } catch (const std::runtime_error& cannotBind) {
        GTEST_SKIP() << "needs its own network namespace: " << cannotBind.what();
    }

    auto connectors = HttpConnectorProvider().getConnectors();
    const auto param = std::make_shared<HttpParam>(HttpRequest::get("/"));
    const auto config =
        Map::of({{ConfigParam::IP_ADDRESS(),
                  std::make_shared<ParamValue>(String::of("127.0.0.5"), ResponseStatus::OK())}});
    const auto result = connectors.at(0)->retrieveParameters({param}, config);
    const auto value = platform::lang::cast<ParamValue>(result->getValue()->get(*param));
    ASSERT_EQ(value->getStatus(), ResponseStatus::OK());
    const auto response = value->getValueAs<HttpResponse>();
    EXPECT_EQ(response->getStatus(), 200);
    EXPECT_EQ(response->getContent()->asChars(), "status page /status");
    EXPECT_EQ(*device->requests().at(0).header("Host"), "127.0.0.5");
    EXPECT_EQ(*secure->requests().at(0).header("Host"), "127.0.0.6");
}

}  // namespace
}  // namespace tavrel::http
