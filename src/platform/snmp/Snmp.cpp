#include "platform/snmp/Snmp.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/MPv1.h"
#include "platform/snmp/MPv2c.h"
#include "platform/snmp/MPv3.h"
#include "platform/snmp/MessageDispatcherImpl.h"
#include "platform/snmp/log/LogFactory.h"
#include "platform/snmp/security/SecurityProtocols.h"

namespace platform::snmp {

namespace {

// The waiting side of one request, completed at most once: the receive thread fills it in
// under `mutex_` and wakes the one thread that waits on `ready_`.
class Pending {
  public:
    // Fills in the outcome unless another completion came first.
    void complete(std::shared_ptr<const PDU> answer, std::optional<UdpAddress> from,
                  std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            response_ = std::move(answer);
            peer_ = from;
            error_ = std::move(failure);
        }
        ready_.notify_one();
    }

    // Waits until completed (true), the deadline passes or the current task is cancelled.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return lang::waitUntil(ready_, lock, deadline, [this] { return done_; });
    }

    // Only after waitUntil() returned true.
    const std::shared_ptr<const PDU>& response() const noexcept { return response_; }
    const std::optional<UdpAddress>& peer() const noexcept { return peer_; }
    const std::exception_ptr& error() const noexcept { return error_; }

  private:
    std::mutex mutex_;  // taken alone
    std::condition_variable_any ready_;
    bool done_ = false;
    std::shared_ptr<const PDU> response_;
    std::optional<UdpAddress> peer_;
    std::exception_ptr error_;
};

}  // namespace

// Requests waiting for answers, by match key. Sharded so that many threads registering and the
// receive thread completing seldom meet on one lock. It is a transport listener only to learn
// that the transport closed.
class Snmp::PendingRequests final : public CommandResponder, public TransportListener {
  public:
    bool insert(std::int32_t key, const std::shared_ptr<Pending>& pending) {
        Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        return shard.map.emplace(key, pending).second;
    }

    void erase(std::int32_t key, const std::shared_ptr<Pending>& pending) {
        Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        auto it = shard.map.find(key);
        if (it != shard.map.end() && it->second == pending) shard.map.erase(it);
    }

    void processPdu(CommandResponderEvent& event) override {
        const int type = event.getPDU()->getType();
        if (type != PDU::RESPONSE && type != PDU::REPORT) return;
        std::shared_ptr<Pending> pending;
        {
            Shard& shard = shardOf(event.getMatchKey());
            std::lock_guard lock(shard.mutex);
            auto it = shard.map.find(event.getMatchKey());
            if (it == shard.map.end()) return;  // late, duplicate or foreign: dropped
            pending = it->second;
        }
        pending->complete(event.getPDU(), event.getPeerAddress(), nullptr);
        event.setProcessed(true);
    }

    void processMessage(TransportMapping&, const UdpAddress&,
                        std::span<const std::uint8_t>) override {}

    void transportClosed(TransportMapping&) override {
        const auto failure = std::make_exception_ptr(lang::IOException("Transport closed"));
        for (Shard& shard : shards_) {
            std::lock_guard lock(shard.mutex);
            for (auto& [key, pending] : shard.map)
                pending->complete(nullptr, std::nullopt, failure);
        }
    }

  private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::int32_t, std::shared_ptr<Pending>> map;
    };
    Shard& shardOf(std::int32_t key) noexcept {
        return shards_[static_cast<std::uint32_t>(key) % shards_.size()];
    }
    std::array<Shard, 16> shards_;
};

namespace {

std::shared_ptr<MessageDispatcher> standardDispatcher() {
    auto dispatcher = std::make_shared<MessageDispatcherImpl>();
    dispatcher->addMessageProcessingModel(std::make_shared<MPv2c>());
    dispatcher->addMessageProcessingModel(std::make_shared<MPv1>());
    // SNMPv3 finds its USM in the SecurityModels registry and the USM its protocols here.
    security::SecurityProtocols::getInstance().addDefaultProtocols();
    dispatcher->addMessageProcessingModel(std::make_shared<MPv3>());
    return dispatcher;
}

std::uint32_t randomStart() {
    std::random_device device;
    return device();
}

ResponseEvent cancelled(std::shared_ptr<const PDU> request) {
    return ResponseEvent(std::move(request), nullptr, std::nullopt,
                         std::make_exception_ptr(lang::InterruptedException("Request cancelled")));
}

// How many REPORTs one request may settle by sending itself again (RFC 3414 discovery needs
// one for the engine ID and one for boots and time).
constexpr int MAX_REPORT_RESENDS = 2;

}  // namespace

Snmp::Snmp(std::shared_ptr<TransportMapping> transport)
    : Snmp(standardDispatcher(), std::move(transport)) {}

Snmp::Snmp(std::shared_ptr<MessageDispatcher> dispatcher,
           std::shared_ptr<TransportMapping> transport)
    : dispatcher_(std::move(dispatcher)),
      transport_(std::move(transport)),
      pending_(std::make_shared<PendingRequests>()),
      requestID_(randomStart()),
      logger_(log::LogFactory::getLogger("platform.snmp.Snmp")) {
    if (!dispatcher_ || !transport_) throw lang::NullPointerException("dispatcher and transport");
    dispatcher_->addTransportMapping(transport_);
    transport_->addTransportListener(dispatcher_);
    transport_->addTransportListener(pending_);
    dispatcher_->addCommandResponder(pending_);
}

Snmp::~Snmp() {
    dispatcher_->removeCommandResponder(pending_);
    transport_->removeTransportListener(pending_.get());
}

void Snmp::listen() {
    transport_->listen();
}

void Snmp::close() {
    transport_->close();
}

std::shared_ptr<CommandResponder> Snmp::getCommandResponder() const {
    return pending_;
}

void Snmp::addCommandResponder(std::shared_ptr<CommandResponder> responder) {
    dispatcher_->addCommandResponder(std::move(responder));
}

void Snmp::removeCommandResponder(const std::shared_ptr<CommandResponder>& responder) {
    dispatcher_->removeCommandResponder(responder);
}

std::int32_t Snmp::nextRequestID() noexcept {
    // Positive ids only: some agents mishandle negative ones.
    while (true) {
        const auto id = static_cast<std::int32_t>(
            requestID_.fetch_add(1, std::memory_order_relaxed) & 0x7FFFFFFF);
        if (id != 0) return id;
    }
}

ResponseEvent Snmp::send(const PDU& pdu, const Target& target) {
    std::shared_ptr<PDU> request = pdu.clone();
    if (lang::cancellationRequested()) return cancelled(std::move(request));
    if (!transport_->isListening()) throw lang::IOException("Transport is not listening");
    const auto model = dispatcher_->getMessageProcessingModel(target.getVersion());
    if (!model) {
        throw lang::IOException("Unsupported SNMP version: " + std::to_string(target.getVersion()));
    }
    const auto timeout = std::chrono::milliseconds(std::max<std::int64_t>(0, target.getTimeout()));
    const int retries = std::max(0, target.getRetries());

    std::shared_ptr<Pending> pending;
    OutgoingMessage message;
    // A resend waits on a fresh Pending, so that a late duplicate of the answer that caused it
    // cannot complete the resent request.
    const auto prepare = [&] {
        pending = std::make_shared<Pending>();
        while (true) {
            request->setRequestID(nextRequestID());
            message = model->prepareOutgoingMessage(target, *request);
            if (pending_->insert(message.matchKey, pending)) return;
            model->releaseStateReference(message.matchKey);
        }
    };
    // Every way out of the request, and every resend under a new key, ends the message.
    const auto release = [&] {
        pending_->erase(message.matchKey, pending);
        model->releaseStateReference(message.matchKey);
    };
    prepare();

    int transmissions = 0;
    int resends = 0;
    while (true) {
        try {
            transport_->sendMessage(target.getAddress(), message.bytes);
        } catch (...) {
            release();
            throw;
        }
        ++transmissions;
        if (pending->waitUntil(std::chrono::steady_clock::now() + timeout)) {
            release();
            if (pending->error()) std::rethrow_exception(pending->error());
            const std::shared_ptr<const PDU> response = pending->response();
            if (response->getType() == PDU::REPORT && resends < MAX_REPORT_RESENDS &&
                model->resendAfterReport(*response, target, resends)) {
                ++resends;
                prepare();
                continue;
            }
            return ResponseEvent(request, response, pending->peer(), nullptr);
        }
        if (lang::cancellationRequested()) {
            release();
            return cancelled(std::move(request));
        }
        if (transmissions > retries) {
            release();
            if (logger_->isDebugEnabled()) {
                logger_->debug("Request " + std::to_string(request->getRequestID()) + " to " +
                               target.getAddress().toString() + " timed out");
            }
            return ResponseEvent(request, nullptr, std::nullopt, nullptr);
        }
    }
}

}  // namespace platform::snmp
