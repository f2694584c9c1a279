// The session of one open connection, over a plain or a TLS stream. Everything that touches
// the stream runs on the stream's strand: one read is always pending while the session is
// open, frames to send wait in a queue and are written one at a time, and a timer of our own
// closes the session when no frame has passed in either direction for the idle time-out
// (Beast's own idle timer counts only reads).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/websocket/Endpoint.h"
#include "platform/websocket/IoRuntime.h"
#include "platform/websocket/Session.h"

namespace platform::websocket {

// A random RFC 4122 version 4 identifier.
std::string randomSessionId();
// Throws lang::IllegalArgumentException for a close this side may not send.
void checkCloseReason(const CloseReason& reason);
// What ended a connection, from the error its last read ended with.
CloseReason closeReasonFor(const boost::system::error_code& error,
                           const boost::beast::websocket::close_reason& received);
logging::Logger& webSocketLogger();

template <class Ws>
class SessionImpl final : public Session, public std::enable_shared_from_this<SessionImpl<Ws>> {
  public:
    SessionImpl(std::shared_ptr<IoRuntime> runtime, std::shared_ptr<void> tlsContext,
                std::unique_ptr<Ws> stream, std::shared_ptr<Endpoint> endpoint, std::string uri,
                std::chrono::milliseconds idleTimeout)
        : runtime_(std::move(runtime)),
          guard_(runtime_->keepRunning()),
          tlsContext_(std::move(tlsContext)),
          ws_(std::move(stream)),
          idleTimer_(ws_->get_executor()),
          endpoint_(std::move(endpoint)),
          id_(randomSessionId()),
          uri_(std::move(uri)),
          idleTimeout_(idleTimeout) {}

    const std::string& getId() const override { return id_; }
    const std::string& getRequestUri() const override { return uri_; }
    bool isOpen() const override { return state_.load() == OPEN; }

    void sendText(std::string text) override {
        if (runtime_->runningHere())
            throw lang::IllegalStateException("Blocking send on the session's own I/O thread");
        if (!isOpen()) throw lang::IOException("The session is not open");
        auto done = std::make_shared<std::promise<void>>();
        auto written = done->get_future();
        post([self = this->shared_from_this(), text = std::move(text), done]() mutable {
            self->enqueue(Outgoing{Outgoing::TEXT, std::move(text), {}, std::nullopt, done});
        });
        written.get();
    }

    void sendBinary(std::vector<std::uint8_t> bytes) override {
        if (!isOpen()) throw lang::IllegalStateException("The session is not open");
        post([self = this->shared_from_this(), bytes = std::move(bytes)]() mutable {
            self->enqueue(Outgoing{Outgoing::BINARY, {}, std::move(bytes), std::nullopt, nullptr});
        });
    }

    void close(const CloseReason& reason) override {
        checkCloseReason(reason);
        int expected = OPEN;
        if (!state_.compare_exchange_strong(expected, CLOSING)) return;
        if (runtime_->runningHere()) {
            post([self = this->shared_from_this(), reason] { self->beginClose(reason, nullptr); });
            return;
        }
        auto done = std::make_shared<std::promise<void>>();
        auto closed = done->get_future();
        post([self = this->shared_from_this(), reason, done] { self->beginClose(reason, done); });
        // A close still on its way after the wait goes on without us.
        if (closed.wait_for(CLOSE_WAIT) == std::future_status::ready) closed.get();
    }

    void setMaxIdleTimeout(std::chrono::milliseconds timeout) override {
        if (timeout.count() < 0) timeout = std::chrono::milliseconds(0);
        idleTimeout_.store(timeout);
        post([self = this->shared_from_this()] {
            self->touch();
            self->armIdleTimer();
        });
    }

    std::chrono::milliseconds getMaxIdleTimeout() const override { return idleTimeout_.load(); }

    // On the strand, right after the opening handshake: the first read, the idle timer and the
    // endpoint's onOpen, in this order, so that no message precedes onOpen.
    void start() {
        ws_->control_callback(
            [this](boost::beast::websocket::frame_type, boost::beast::string_view) { touch(); });
        touch();
        read();
        armIdleTimer();
        if (endpoint_) {
            try {
                endpoint_->onOpen(this->shared_from_this());
            } catch (...) {
                logHandlerFailure();
            }
        }
    }

  private:
    enum State : int { OPEN, CLOSING, CLOSED };

    struct Outgoing {
        enum Kind { TEXT, BINARY, CLOSE } kind;
        std::string text;
        std::vector<std::uint8_t> bytes;
        std::optional<CloseReason> close;
        std::shared_ptr<std::promise<void>> done;
    };

    template <class F>
    void post(F&& f) {
        boost::asio::post(ws_->get_executor(), std::forward<F>(f));
    }

    void read() {
        ws_->async_read(readBuffer_,
                        [self = this->shared_from_this()](boost::system::error_code error,
                                                          std::size_t) { self->onRead(error); });
    }

    void onRead(const boost::system::error_code& error) {
        if (error) {
            finish(localReason_ ? *localReason_ : closeReasonFor(error, ws_->reason()));
            return;
        }
        touch();
        const bool text = ws_->got_text();
        const auto data = readBuffer_.cdata();
        const auto* begin = static_cast<const char*>(data.data());
        std::string textMessage;
        std::vector<std::uint8_t> binaryMessage;
        if (text) {
            textMessage.assign(begin, data.size());
        } else {
            binaryMessage.assign(reinterpret_cast<const std::uint8_t*>(begin),
                                 reinterpret_cast<const std::uint8_t*>(begin) + data.size());
        }
        readBuffer_.consume(readBuffer_.size());
        read();
        // A message that arrives after a close began is not handed on.
        if (!endpoint_ || state_.load() != OPEN) return;
        try {
            if (text) {
                endpoint_->onText(this->shared_from_this(), std::move(textMessage));
            } else {
                endpoint_->onBinary(this->shared_from_this(), std::move(binaryMessage));
            }
        } catch (...) {
            logHandlerFailure();
        }
    }

    void enqueue(Outgoing outgoing) {
        // Frames accepted before a close began are still written; after it nothing is.
        if (finished_ || (localReason_ && outgoing.kind != Outgoing::CLOSE)) {
            if (outgoing.done)
                outgoing.done->set_exception(
                    std::make_exception_ptr(lang::IOException("The session is not open")));
            return;
        }
        queue_.push_back(std::move(outgoing));
        pump();
    }

    void beginClose(const CloseReason& reason, std::shared_ptr<std::promise<void>> done) {
        if (localReason_ || finished_) {
            // The other side or the idle timer came first: that close stands for this one.
            if (done) done->set_value();
            return;
        }
        localReason_ = reason;
        touch();
        enqueue(Outgoing{Outgoing::CLOSE, {}, {}, reason, std::move(done)});
    }

    void pump() {
        if (writing_ || queue_.empty() || finished_) return;
        writing_ = true;
        Outgoing& next = queue_.front();
        auto self = this->shared_from_this();
        switch (next.kind) {
            case Outgoing::TEXT:
                ws_->text(true);
                ws_->async_write(boost::asio::buffer(next.text),
                                 [self](boost::system::error_code error, std::size_t) {
                                     self->onWritten(error);
                                 });
                break;
            case Outgoing::BINARY:
                ws_->binary(true);
                ws_->async_write(boost::asio::buffer(next.bytes),
                                 [self](boost::system::error_code error, std::size_t) {
                                     self->onWritten(error);
                                 });
                break;
            case Outgoing::CLOSE:
                ws_->async_close(
                    boost::beast::websocket::close_reason(
                        static_cast<boost::beast::websocket::close_code>(next.close->getCode()),
                        next.close->getReasonPhrase()),
                    [self](boost::system::error_code error) { self->onWritten(error); });
                break;
        }
    }

    void onWritten(const boost::system::error_code& error) {
        writing_ = false;
        Outgoing done = std::move(queue_.front());
        queue_.pop_front();
        if (error) {
            if (done.done)
                done.done->set_exception(
                    std::make_exception_ptr(lang::IOException("Write failed: " + error.message())));
            // The pending read fails next and ends the session.
            teardown();
            return;
        }
        touch();
        if (done.done) done.done->set_value();
        pump();
    }

    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }

    void armIdleTimer() {
        const auto timeout = idleTimeout_.load();
        if (finished_ || timeout.count() == 0) {
            idleTimer_.cancel();
            return;
        }
        idleTimer_.expires_at(lastActivity_ + timeout);
        idleTimer_.async_wait([self = this->shared_from_this()](boost::system::error_code error) {
            if (!error) self->onIdleTimer();
        });
    }

    void onIdleTimer() {
        const auto timeout = idleTimeout_.load();
        if (finished_ || timeout.count() == 0) return;
        if (std::chrono::steady_clock::now() < lastActivity_ + timeout) {
            armIdleTimer();
            return;
        }
        const CloseReason idle(CloseReason::NORMAL_CLOSURE, "Session idle timeout");
        if (localReason_) {
            // Even the close is stuck: drop the connection.
            teardown();
            return;
        }
        state_.store(CLOSING);
        localReason_ = idle;
        if (writing_) {
            // A write that does not move counts as idle too; a close could never follow it.
            teardown();
        } else {
            enqueue(Outgoing{Outgoing::CLOSE, {}, {}, idle, nullptr});
            // Should the close itself stall for a whole time-out, the connection is dropped.
            touch();
            armIdleTimer();
        }
    }

    void teardown() {
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(*ws_).socket().close(ignored);
    }

    void finish(const CloseReason& reason) {
        if (finished_) return;
        finished_ = true;
        state_.store(CLOSED);
        idleTimer_.cancel();
        // The frame being written stays until its write completes.
        const auto kept = queue_.begin() + (writing_ ? 1 : 0);
        for (auto it = kept; it != queue_.end(); ++it) {
            if (it->done)
                it->done->set_exception(
                    std::make_exception_ptr(lang::IOException("The session is closed")));
        }
        queue_.erase(kept, queue_.end());
        teardown();
        std::shared_ptr<Endpoint> endpoint = std::move(endpoint_);
        if (!endpoint) return;
        try {
            endpoint->onClose(this->shared_from_this(), reason);
        } catch (...) {
            logHandlerFailure();
        }
    }

    void logHandlerFailure() {
        webSocketLogger().log(logging::Level::WARNING,
                              "Exception in a handler of WebSocket session " + id_,
                              std::current_exception());
    }

    // Declared first, destroyed last: the stream needs the context the runtime owns.
    std::shared_ptr<IoRuntime> runtime_;
    IoRuntime::WorkGuard guard_;
    std::shared_ptr<void> tlsContext_;
    std::unique_ptr<Ws> ws_;
    boost::asio::steady_timer idleTimer_;
    // Only on the strand:
    std::shared_ptr<Endpoint> endpoint_;  // let go after onClose, so no cycle outlives it
    boost::beast::flat_buffer readBuffer_;
    std::deque<Outgoing> queue_;
    bool writing_ = false;
    bool finished_ = false;
    std::optional<CloseReason> localReason_;
    std::chrono::steady_clock::time_point lastActivity_;

    const std::string id_;
    const std::string uri_;
    std::atomic<int> state_{OPEN};
    std::atomic<std::chrono::milliseconds> idleTimeout_;
};

}  // namespace platform::websocket
