// An endpoint for tests that records what its sessions report and lets a test wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/websocket/Endpoint.h"

namespace platform::websocket::testing {

struct Event {
    enum Kind { OPEN, TEXT, BINARY, CLOSE } kind;
    std::string payload;  // the message, or the close reason's text form
    std::optional<CloseReason> reason;
};

class RecordingEndpoint final : public Endpoint {
  public:
    // Runs inside onText, on the session's I/O thread, before the event is recorded.
    std::function<void(const std::shared_ptr<Session>&, const std::string&)> onTextHook;

    void onOpen(const std::shared_ptr<Session>&) override { add({Event::OPEN, {}, {}}); }
    void onText(const std::shared_ptr<Session>& session, std::string message) override {
        if (onTextHook) onTextHook(session, message);
        add({Event::TEXT, std::move(message), {}});
    }
    void onBinary(const std::shared_ptr<Session>&, std::vector<std::uint8_t> message) override {
        add({Event::BINARY, std::string(message.begin(), message.end()), {}});
    }
    void onClose(const std::shared_ptr<Session>&, const CloseReason& reason) override {
        add({Event::CLOSE, reason.toString(), reason});
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool awaitEvents(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    }
    // The close event's reason, once it came.
    std::optional<CloseReason> awaitClose(
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout,
                          [&] { return !events_.empty() && events_.back().kind == Event::CLOSE; });
        if (events_.empty() || events_.back().kind != Event::CLOSE) return std::nullopt;
        return events_.back().reason;
    }

  private:
    void add(Event event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace platform::websocket::testing
