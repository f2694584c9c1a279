#include "tavrel/http/HttpConnector.h"

#include <exception>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/logging/Logger.h"
#include "tavrel/api/client/HostnameResolver.h"
#include "tavrel/api/common/http/HttpParam.h"

namespace tavrel::http {

namespace lang = platform::lang;
namespace net = platform::http;
using api::common::Param;
using api::common::http::HttpParam;
using api::common::http::HttpRequest;
using api::common::http::HttpResponse;

namespace {

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(HttpConnector::LOGGER_NAME);
    return instance;
}

const char* methodName(HttpConnector::RequestType type) {
    switch (type) {
        case HttpConnector::RequestType::GET:
            return "GET";
        case HttpConnector::RequestType::POST:
            return "POST";
        case HttpConnector::RequestType::PUT:
            return "PUT";
    }
    return "GET";
}

// Header fields travel as ISO-8859-1 octets; the agent's texts are UTF-8.
void configureHeaders(net::Request& request, const HttpRequest::Headers& headers) {
    if (!headers) return;
    for (const auto& [name, value] : *headers) {
        request.addHeader(lang::utf8ToLatin1(lang::cast<lang::String>(name)->value()),
                          lang::utf8ToLatin1(lang::cast<lang::String>(value)->value()));
    }
}

// The device's origin: plain HTTP to the configured address on the device port.
net::HttpUrl deviceOrigin(const lang::Map& configParams, std::uint16_t port) {
    const std::optional<std::string> address =
        api::client::HostnameResolver::getFromConfig(configParams);
    if (!address) throw lang::IllegalArgumentException("Device address may not be null");
    const std::optional<std::string> host = net::HttpUrl::hostForUrl(*address);
    if (!host) {
        throw lang::IllegalArgumentException("Device address is no IP address or host name: " +
                                             lang::sanitizeUtf8(*address));
    }
    return net::HttpUrl::parse("http://" + *host + ":" + std::to_string(port) + "/");
}

}  // namespace

HttpConnector::HttpConnector(const Settings& settings)
    : settings_(settings), client_([&] {
          net::ClientSettings client;
          client.connectTimeout = settings.connectTimeout;
          client.socketTimeout = settings.timeout;
          client.connectionRequestTimeout = settings.timeout;
          client.maxPerTarget = settings.maxPerDevice;
          client.maxTotal = settings.maxTotal;
          client.followRedirects = true;
          client.maxRedirects = 50;
          client.redirectPolicy = net::RedirectPolicy(net::RedirectPolicy::anyMethod);
          initializeSsl(client);
          return std::make_unique<const net::HttpClient>(std::move(client));
      }()) {}

void HttpConnector::initializeSsl(net::ClientSettings& settings) {
    settings.tlsTrust = net::TlsTrust::ACCEPT_ANY;
}

std::vector<Param::Ptr> HttpConnector::getSupported(const std::vector<Param::Ptr>& params) {
    lang::Set::Builder distinct;
    std::vector<Param::Ptr> supported;
    for (const Param::Ptr& param : params) {
        if (!std::dynamic_pointer_cast<const HttpParam>(param)) continue;
        const std::size_t before = distinct.size();
        distinct.add(param);
        if (distinct.size() > before) supported.push_back(param);
    }
    return supported;
}

std::optional<HttpConnector::RequestType> HttpConnector::getByName(
    const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    for (RequestType type : {RequestType::GET, RequestType::POST, RequestType::PUT}) {
        if (net::equalsIgnoreCase(*name, methodName(type))) return type;
    }
    return std::nullopt;
}

net::Request HttpConnector::getRequest(const HttpRequest& request, const net::HttpUrl& device) {
    const std::optional<RequestType> type = getByName(request.getMethod());
    if (!type) {
        throw lang::RuntimeException("Unsupported request type: " +
                                     request.getMethod().value_or("null"));
    }
    if (!request.getPath()) throw lang::IllegalArgumentException("Request path may not be null");
    net::Request built;
    built.method = methodName(*type);
    built.url = device.resolvePath(*request.getPath()).text();
    configureHeaders(built, request.getHeaders());
    if (*type != RequestType::GET) {
        if (!request.getContent()) {
            throw lang::IllegalArgumentException("Request content may not be null");
        }
        built.body = request.getContent()->bytes();
        built.contentType = request.getMediaType();
    }
    return built;
}

HttpResponse::Ptr HttpConnector::translateResponse(net::Response response) {
    if (!response.body) throw lang::IllegalArgumentException("The answer has no body");
    lang::Map::Builder headers;
    headers.reserve(response.headers.size());
    for (const net::Header& header : response.headers) {
        const std::size_t before = headers.size();
        headers.putIfAbsent(lang::String::of(lang::latin1ToUtf8(header.name)),
                            lang::String::of(lang::latin1ToUtf8(header.value)));
        if (headers.size() == before) {
            throw lang::IllegalStateException("Duplicate header " +
                                              lang::latin1ToUtf8(header.name));
        }
    }
    std::optional<std::string> mediaType;
    if (const net::Header* contentType = response.header("Content-Type")) {
        mediaType = lang::latin1ToUtf8(contentType->value);
    }
    return std::make_shared<const HttpResponse>(lang::ByteArray::of(std::move(*response.body)),
                                                std::move(mediaType), response.status,
                                                headers.build());
}

std::optional<api::client::ConnectorResult> HttpConnector::retrieveParameters(
    const std::vector<Param::Ptr>& params, const std::shared_ptr<const lang::Map>& configParams) {
    const std::shared_ptr<const lang::Map> config =
        configParams ? configParams : lang::Map::empty();
    const net::HttpUrl device = deviceOrigin(*config, settings_.port);
    lang::Map::Builder values;
    for (const Param::Ptr& param : params) {
        try {
            const auto httpParam = lang::cast<HttpParam>(param, HttpParam::JAVA_CLASS_NAME);
            const auto request = httpParam->getRequest();
            if (!request) throw lang::NullPointerException("HTTP request is null");
            HttpResponse::Ptr answer =
                translateResponse(client_->execute(getRequest(*request, device)));
            values.put(param, param->getValidValue(std::move(answer)));
        } catch (...) {
            logger().log(platform::logging::Level::SEVERE,
                         "Exception retrieving value for parameter", std::current_exception());
            values.put(param, param->getErrorValue());
        }
    }
    return api::client::ConnectorResult(values.build(), config);
}

}  // namespace tavrel::http
