// The HTTP connector: answers HttpParam parameters by sending each request as plain HTTP to
// port 80 of the device and turning the device's answer into an HttpResponse value. Its one
// client is its own: it follows redirects for every method, also to HTTPS, where it accepts
// every certificate and host name (printers carry self-made ones), so it is never shared with
// anything that talks to a peer that matters. Never uses the configured proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/ClientSettings.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpUrl.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "tavrel/api/client/Connector.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/http/HttpResponse.h"

namespace tavrel::http {

class HttpConnector final : public api::client::Connector {
  public:
    // Waiting for a free pooled connection, and the longest silence of a device; ms.
    static constexpr std::int32_t TIMEOUT = 10000;
    // Opening a connection; ms.
    static constexpr std::int32_t CONNECT_TIMEOUT = 3000;
    static constexpr std::string_view LOGGER_NAME = "com.corvanta.tavrel.http.HttpConnector";

    enum class RequestType { GET, POST, PUT };

    // The device side of the client; tests shorten the time-outs and move the port.
    struct Settings {
        std::chrono::milliseconds timeout{TIMEOUT};
        std::chrono::milliseconds connectTimeout{CONNECT_TIMEOUT};
        std::uint16_t port = 80;
        std::size_t maxPerDevice = 2;
        std::size_t maxTotal = 20;
    };

    HttpConnector() : HttpConnector(Settings{}) {}
    explicit HttpConnector(const Settings& settings);

    // The distinct HttpParam parameters among those offered, in their order.
    std::vector<api::common::Param::Ptr> getSupported(
        const std::vector<api::common::Param::Ptr>& params) override;
    // One request per parameter, one after the other; each failure gives that parameter its
    // error value. Throws IllegalArgumentException, before sending anything, when the
    // configuration names no device or one that is no IP address or host name.
    std::optional<api::client::ConnectorResult> retrieveParameters(
        const std::vector<api::common::Param::Ptr>& params,
        const std::shared_ptr<const platform::lang::Map>& configParams) override;
    // Nothing to release: the client and its connections live as long as the process.
    void shutdown() override {}

    // The type of that name, ignoring case; none for any other name or none at all.
    static std::optional<RequestType> getByName(const std::optional<std::string>& name);
    // The client's request for `request`, sent to `device` (the device's "http" origin).
    // Throws RuntimeException "Unsupported request type: " + method for another method,
    // IllegalArgumentException for a path that is no URI reference or leaves the device, and
    // for a POST or PUT without content.
    static platform::http::Request getRequest(const api::common::http::HttpRequest& request,
                                              const platform::http::HttpUrl& device);
    // The value of an answer. Throws for an answer without a body and for two headers of
    // exactly the same name.
    static api::common::http::HttpResponse::Ptr translateResponse(
        platform::http::Response response);
    // Every certificate and host name accepted.
    static void initializeSsl(platform::http::ClientSettings& settings);

    const Settings& settings() const noexcept { return settings_; }

  private:
    const Settings settings_;
    const std::unique_ptr<const platform::http::HttpClient> client_;
};

}  // namespace tavrel::http
