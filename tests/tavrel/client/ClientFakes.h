// Fakes at the facade's seams for tests: name resolution without DNS, connectors that claim one
// parameter kind and answer from a script, and a discovery listener that records everything.
// The fakes live in a named namespace, so that their type names in the registration lines are
// predictable.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/lang/Collections.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/Connector.h"
#include "tavrel/api/client/ConnectorProvider.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/client/HostLookup.h"

namespace tavrel::client::test {

using platform::selector::IpAddress;

inline IpAddress ip(const std::string& text) {
    return *IpAddress::parse(text);
}

// Names and reverse names from tables; a name not in the table does not resolve.
class FakeLookup final : public HostLookup {
  public:
    std::map<std::string, std::vector<IpAddress>> names;
    std::map<std::string, std::string> reverseNames;  // numeric text to name

    std::vector<IpAddress> resolveAll(std::string_view host) const override {
        if (auto literal = IpAddress::parse(host)) return {*literal};
        auto found = names.find(std::string(host));
        if (found == names.end())
            throw platform::selector::UnknownHostException(std::string(host) + ": not in table");
        return found->second;
    }
    std::optional<std::string> reverse(const IpAddress& address) const override {
        auto found = reverseNames.find(address.toString());
        if (found == reverseNames.end()) return std::nullopt;
        return found->second;
    }
};

// Claims the parameters of kind P among those offered and answers them with `answer`, which
// sees the claimed parameters and the configuration; records every call. Thread-safe.
template <class P>
class KindConnector : public api::client::Connector {
  public:
    using Answer = std::function<std::optional<api::client::ConnectorResult>(
        const std::vector<api::common::Param::Ptr>&,
        const std::shared_ptr<const platform::lang::Map>&)>;

    struct Call {
        std::vector<api::common::Param::Ptr> params;
        std::shared_ptr<const platform::lang::Map> config;
    };

    explicit KindConnector(Answer answer = {}) : answer_(std::move(answer)) {}

    std::vector<api::common::Param::Ptr> getSupported(
        const std::vector<api::common::Param::Ptr>& params) override {
        std::vector<api::common::Param::Ptr> supported;
        for (const auto& param : params)
            if (dynamic_cast<const P*>(param.get())) supported.push_back(param);
        std::lock_guard lock(mutex_);
        offered_.push_back(params);
        return supported;
    }
    std::optional<api::client::ConnectorResult> retrieveParameters(
        const std::vector<api::common::Param::Ptr>& params,
        const std::shared_ptr<const platform::lang::Map>& config) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({params, config});
        }
        if (!answer_) return std::nullopt;
        return answer_(params, config);
    }
    void shutdown() override {
        std::lock_guard lock(mutex_);
        ++shutdowns_;
        if (failShutdown) throw platform::lang::RuntimeException("shutdown failed");
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::vector<api::common::Param::Ptr>> offered() const {
        std::lock_guard lock(mutex_);
        return offered_;
    }
    int shutdowns() const {
        std::lock_guard lock(mutex_);
        return shutdowns_;
    }

    bool failShutdown = false;

  private:
    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::vector<api::common::Param::Ptr>> offered_;
    int shutdowns_ = 0;
};

class FakeProvider final : public api::client::ConnectorProvider {
  public:
    explicit FakeProvider(std::vector<std::shared_ptr<api::client::Connector>> connectors)
        : connectors_(std::move(connectors)) {}
    std::vector<std::shared_ptr<api::client::Connector>> getConnectors() override {
        return connectors_;
    }

  private:
    std::vector<std::shared_ptr<api::client::Connector>> connectors_;
};

// Everything a discovery reported, in arrival order, with a wait for the finish.
class RecordingListener final : public api::client::discovery::ClientDiscoveryListener {
  public:
    void onResult(const api::client::ClientResponse::Ptr& response) override {
        std::lock_guard lock(mutex_);
        results_.push_back(response);
    }
    void onProgress(double progress) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(progress);
    }
    void onFinish() override {
        std::lock_guard lock(mutex_);
        ++finishes_;
        finished_.notify_all();
    }

    // True when onFinish came within `timeout`.
    bool awaitFinish(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return finished_.wait_for(lock, timeout, [&] { return finishes_ > 0; });
    }
    std::vector<api::client::ClientResponse::Ptr> results() const {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::vector<double> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    int finishes() const {
        std::lock_guard lock(mutex_);
        return finishes_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<api::client::ClientResponse::Ptr> results_;
    std::vector<double> progress_;
    int finishes_ = 0;
};

}  // namespace tavrel::client::test
