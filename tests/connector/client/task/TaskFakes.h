// Fakes at the two edges of the task layer: a device-access client whose answers the test
// scripts, and a server link that records every response it is handed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "connector/api/v1/AgentConnector.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Executor.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/TavrelClient.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"

namespace connector::client::task::testing {

using tavrel::api::client::ClientRequest;
using tavrel::api::client::ClientResponse;
using tavrel::api::client::discovery::ClientDiscoveryListener;
using tavrel::api::client::discovery::ClientDiscoveryRequest;

inline ClientResponse::Ptr emptyResponse() {
    return std::make_shared<const ClientResponse>(platform::lang::Map::empty(),
                                                  platform::lang::Map::empty());
}

inline std::shared_ptr<const ClientRequest> emptyRequest() {
    return std::make_shared<const ClientRequest>(std::vector<tavrel::api::common::Param::Ptr>{},
                                                 platform::lang::Map::empty());
}

inline std::shared_ptr<const ClientDiscoveryRequest> discoveryRequest(std::int64_t count = 10) {
    return std::make_shared<const ClientDiscoveryRequest>(
        std::vector<tavrel::api::common::discovery::AddressRange::Ptr>{}, count, 1000, 10, nullptr,
        std::vector<tavrel::api::common::Param::Ptr>{}, platform::lang::Map::empty());
}

class FakeTavrelClient final : public tavrel::api::client::TavrelClient {
  public:
    // The answer to every query; an empty response when unset.
    std::function<ClientResponse::Ptr(const ClientRequest&)> onQuery;

    ClientResponse::Ptr retrieveParams(const ClientRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            ++queries_;
            changed_.notify_all();
        }
        return onQuery ? onQuery(request) : emptyResponse();
    }

    // Keeps the scan's listener and executor for the test to drive.
    void performDiscovery(std::shared_ptr<platform::lang::Executor> executor,
                          std::shared_ptr<const ClientDiscoveryRequest> request,
                          std::shared_ptr<ClientDiscoveryListener> listener) override {
        std::lock_guard lock(mutex_);
        scans_.push_back(Scan{std::move(executor), std::move(request), std::move(listener)});
        changed_.notify_all();
    }

    void shutdown() override {}

    struct Scan {
        std::shared_ptr<platform::lang::Executor> executor;
        std::shared_ptr<const ClientDiscoveryRequest> request;
        std::shared_ptr<ClientDiscoveryListener> listener;
    };

    // The `index`th scan, once it has started.
    Scan awaitScan(std::size_t index) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10),
                               [&] { return scans_.size() > index; }))
            throw std::runtime_error("no scan started");
        return scans_[index];
    }
    bool awaitQueries(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return queries_ >= count; });
    }
    std::size_t queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Scan> scans_;
    std::size_t queries_ = 0;
};

class RecordingConnector final : public api::v1::AgentConnector {
  public:
    using Response = std::shared_ptr<const api::v1::TaskResponse>;
    // Runs for every response before it is recorded; may throw to fail the send.
    std::function<void(const Response&)> onReport;

    void connect(const std::shared_ptr<api::v1::AgentSession>&,
                 std::shared_ptr<const api::v1::AgentCredentials>) override {}
    void sendTask(const std::shared_ptr<api::v1::AgentSession>&,
                  std::shared_ptr<const api::v1::TaskData>) override {}
    void cancel(const std::shared_ptr<api::v1::AgentSession>&, const std::string&) override {}
    void reportResult(const std::shared_ptr<api::v1::AgentSession>&, Response report) override {
        if (onReport) onReport(report);
        std::lock_guard lock(mutex_);
        responses_.push_back(std::move(report));
        changed_.notify_all();
    }

    std::vector<Response> responses() const {
        std::lock_guard lock(mutex_);
        return responses_;
    }
    bool awaitResponses(std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return responses_.size() >= count; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Response> responses_;
};

inline std::string stateOf(const RecordingConnector::Response& response) {
    return response->getState() ? response->getState()->getName().value_or("") : "";
}

}  // namespace connector::client::task::testing
