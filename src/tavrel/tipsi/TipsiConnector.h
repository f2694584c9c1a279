// The TIPSI connector: answers each TIPSI parameter of a query by sending its command message
// to printer 1 on port 9300 of the device and waiting, up to the device's TIPSI_TIMEOUT, for
// the printer's answer. Query threads may have commands in flight at once; one dispatcher with
// its own socket and selector thread does all the traffic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/selector/IpAddress.h"
#include "tavrel/api/client/Connector.h"
#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/CommandDispatcher.h"
#include "tavrel/tipsi/current/MessageReceiver.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"

namespace tavrel::tipsi {

class TipsiConnector final : public api::client::Connector {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME = "com.corvanta.tavrel.tipsi.TipsiConnector";
    // The wait for an answer when the device sets no TIPSI_TIMEOUT, in ms.
    static constexpr std::int64_t DEFAULT_TIMEOUT = 15000;

    using Resolver = std::function<platform::selector::IpAddress(const std::string& host)>;
    using DispatcherFactory = std::function<std::shared_ptr<current::CommandDispatcher>(
        std::shared_ptr<current::MessageReceiver>)>;

    struct Options {
        std::int64_t defaultTimeout = DEFAULT_TIMEOUT;
        // Device names to addresses; the system's lookup unless a test replaces it.
        Resolver resolve;
        // Makes the dispatcher at start and after a failure; CommandDispatcherFactory::get
        // unless a test replaces it.
        DispatcherFactory makeDispatcher;
    };

    // Opens the socket and starts the selector thread; a failure to open either is raised as
    // RuntimeException with the IOException as cause.
    TipsiConnector();
    explicit TipsiConnector(Options options);
    // Stops the selector thread.
    ~TipsiConnector() override;
    TipsiConnector(const TipsiConnector&) = delete;
    TipsiConnector& operator=(const TipsiConnector&) = delete;

    // The distinct TipsiParam among the offered parameters.
    std::vector<api::common::Param::Ptr> getSupported(
        const std::vector<api::common::Param::Ptr>& params) override;
    // One command after the other; every parameter gets a value: the answer, or the error value
    // after a time-out or a failure. ClassCastException when TIPSI_TIMEOUT is not a 64-bit
    // integer or the address not text.
    std::optional<api::client::ConnectorResult> retrieveParameters(
        const std::vector<api::common::Param::Ptr>& params,
        const std::shared_ptr<const platform::lang::Map>& config) override;
    // Stops the selector thread; the socket stays open. Waiting callers run into their
    // time-outs, and later commands get the error value.
    void shutdown() override;

  private:
    class TipsiMessageReceiver;
    // The token a caller waits on, and the answer handed to it.
    struct CommandIdHolder {
        explicit CommandIdHolder(current::address::NpapTipsiCommandId id)
            : commandId(std::move(id)) {}
        current::address::NpapTipsiCommandId commandId;
        std::condition_variable_any answered;
        std::shared_ptr<const api::common::tipsi::message::Message> answer;  // guarded by mutex_
    };

    api::common::ParamValue::Ptr retrieveParam(const std::optional<std::string>& address,
                                               std::int64_t timeout,
                                               const api::common::Param::Ptr& param);
    std::shared_ptr<const api::common::tipsi::message::Message> awaitAnswer(
        const std::optional<std::string>& address, std::int64_t timeout,
        const api::common::tipsi::message::Message& command,
        std::shared_ptr<current::CommandDispatcher>& used);
    void receiveResponse(std::shared_ptr<const api::common::tipsi::message::Message> message,
                         const current::address::NpapTipsiCommandId& commandId);
    std::shared_ptr<current::CommandDispatcher> currentDispatcher();
    // Stops the old dispatcher (without mutex_: its thread may be waiting for it), puts a new
    // one in its place unless shut down or already replaced, then closes the old socket.
    void replaceDispatcher(const std::shared_ptr<current::CommandDispatcher>& old);

    const std::int64_t defaultTimeout_;
    const Resolver resolve_;
    const DispatcherFactory makeDispatcher_;
    const std::shared_ptr<TipsiMessageReceiver> receiver_;

    // Serializes dispatching and guards commandDispatcher_, mutexes_ and every answer.
    // Lock order: this, then the dispatcher's locks (operator, send queue, collector); the
    // selector thread takes it only to hand over an answer, holding nothing else.
    std::mutex mutex_;
    std::shared_ptr<current::CommandDispatcher> commandDispatcher_;
    std::unordered_map<current::address::NpapTipsiCommandId, std::shared_ptr<CommandIdHolder>>
        mutexes_;
    std::atomic<bool> isShutdown_{false};
};

}  // namespace tavrel::tipsi
