#include "platform/websocket/WebSocketClient.h"

#include <atomic>
#include <mutex>

#include "platform/lang/Exceptions.h"
#include "platform/websocket/ConnectOperation.h"
#include "platform/websocket/HttpProxy.h"
#include "platform/websocket/IoRuntime.h"
#include "platform/websocket/WebSocketExceptions.h"
#include "platform/websocket/WebSocketUri.h"

namespace platform::websocket {

namespace {

std::string nextThreadName() {
    static std::atomic<unsigned> clients{0};
    return "ws-client-" + std::to_string(++clients % 100000);
}

// Header names and values go into the request as they are: nothing may break its lines.
bool isHeaderSafe(std::string_view text) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

}  // namespace

struct WebSocketClient::Impl {
    Options options;
    std::shared_ptr<IoRuntime> runtime;
    std::mutex mutex;  // taken alone; guards `operations`
    std::vector<std::weak_ptr<ConnectOperation>> operations;
};

WebSocketClient::WebSocketClient() : WebSocketClient(Options{}) {}

WebSocketClient::WebSocketClient(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->runtime = IoRuntime::start(nextThreadName());
}

WebSocketClient::~WebSocketClient() {
    std::vector<std::weak_ptr<ConnectOperation>> operations;
    {
        std::lock_guard lock(impl_->mutex);
        operations.swap(impl_->operations);
    }
    for (auto& weak : operations) {
        if (auto operation = weak.lock()) operation->abort();
    }
    impl_->runtime->release();
}

std::future<std::shared_ptr<Session>> WebSocketClient::connectToServer(
    std::shared_ptr<Endpoint> endpoint, std::string_view uri) {
    std::optional<WebSocketUri> target;
    std::optional<HttpProxy> proxy;
    try {
        target = WebSocketUri::parse(uri);
        if (!impl_->options.proxy.empty()) proxy = HttpProxy::parse(impl_->options.proxy);
    } catch (const lang::IllegalArgumentException& bad) {
        throw DeploymentException(bad.what());
    }
    for (const auto& [name, value] : impl_->options.proxyHeaders) {
        if (name.empty() || !isHeaderSafe(name) || !isHeaderSafe(value))
            throw DeploymentException("Invalid proxy header");
    }
    auto operation = std::make_shared<ConnectOperation>(
        impl_->runtime, impl_->options, std::move(proxy), std::move(*target), std::move(endpoint));
    {
        std::lock_guard lock(impl_->mutex);
        std::erase_if(impl_->operations, [](const auto& weak) { return weak.expired(); });
        impl_->operations.push_back(operation);
    }
    return operation->start();
}

}  // namespace platform::websocket
