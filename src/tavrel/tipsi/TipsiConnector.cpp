#include "tavrel/tipsi/TipsiConnector.h"

#include <chrono>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Cast.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/HostResolver.h"
#include "tavrel/api/client/ConnectorResult.h"
#include "tavrel/api/client/HostnameResolver.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/tipsi/TipsiParam.h"
#include "tavrel/tipsi/current/CommandDispatcherFactory.h"

namespace tavrel::tipsi {

namespace lang = platform::lang;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ParamValue;
using api::common::tipsi::message::Message;
using current::address::NpapTipsiCommandId;
using current::address::NpapTipsiInetAddress;
using platform::logging::Level;

namespace {

platform::logging::Logger& LOGGER() {
    static auto& logger = platform::logging::Logger::getLogger(TipsiConnector::JAVA_CLASS_NAME);
    return logger;
}

// Every command goes to printer 1 of the device.
constexpr std::int8_t PRINTER_NUMBER = 1;
// Longer waits than this (about a century) are waits without limit: they could not be
// expressed as a deadline of the clock.
constexpr std::int64_t LONGEST_TIMED_WAIT = 100LL * 365 * 24 * 3600 * 1000;

}  // namespace

class TipsiConnector::TipsiMessageReceiver final : public current::MessageReceiver {
  public:
    explicit TipsiMessageReceiver(TipsiConnector& connector) : connector_(connector) {}
    void receiveResponse(std::shared_ptr<const Message> message,
                         const NpapTipsiCommandId& commandId) override {
        connector_.receiveResponse(std::move(message), commandId);
    }
    void handleTimeout(const NpapTipsiCommandId&) override {}

  private:
    // The connector stops the dispatcher's thread before it goes.
    TipsiConnector& connector_;
};

TipsiConnector::TipsiConnector() : TipsiConnector(Options{}) {}

TipsiConnector::TipsiConnector(Options options)
    : defaultTimeout_(options.defaultTimeout),
      resolve_(options.resolve ? std::move(options.resolve) : Resolver([](const std::string& host) {
          return platform::selector::resolveHost(host);
      })),
      makeDispatcher_(options.makeDispatcher
                          ? std::move(options.makeDispatcher)
                          : DispatcherFactory(current::CommandDispatcherFactory::get)),
      receiver_(std::make_shared<TipsiMessageReceiver>(*this)) {
    try {
        commandDispatcher_ = makeDispatcher_(receiver_);
    } catch (const lang::IOException&) {
        throw lang::RuntimeException(std::current_exception());
    }
}

TipsiConnector::~TipsiConnector() {
    if (auto dispatcher = currentDispatcher()) {
        lang::CancellationScope uninterruptible{std::stop_token{}};
        dispatcher->shutdown();
    }
}

std::vector<Param::Ptr> TipsiConnector::getSupported(const std::vector<Param::Ptr>& params) {
    std::vector<Param::Ptr> supported;
    for (const auto& param : params) {
        if (!std::dynamic_pointer_cast<const api::common::tipsi::TipsiParam>(param)) continue;
        bool seen = false;
        for (const auto& s : supported) seen = seen || s->equals(*param);
        if (!seen) supported.push_back(param);
    }
    return supported;
}

std::optional<api::client::ConnectorResult> TipsiConnector::retrieveParameters(
    const std::vector<Param::Ptr>& params, const std::shared_ptr<const lang::Map>& config) {
    const lang::Map& configuration = config ? *config : *lang::Map::empty();
    const std::int64_t timeout =
        ConfigParam::TIPSI_TIMEOUT()->get(configuration)->getLong(defaultTimeout_);
    const auto address = api::client::HostnameResolver::getFromConfig(configuration);
    lang::Map::Builder values;
    for (const auto& param : params) {
        if (!param) continue;
        values.put(param, retrieveParam(address, timeout, param));
    }
    return api::client::ConnectorResult(values.build(), lang::Map::empty());
}

void TipsiConnector::shutdown() {
    isShutdown_ = true;
    if (auto dispatcher = currentDispatcher()) dispatcher->shutdown();
}

std::shared_ptr<current::CommandDispatcher> TipsiConnector::currentDispatcher() {
    std::lock_guard lock(mutex_);
    return commandDispatcher_;
}

void TipsiConnector::replaceDispatcher(const std::shared_ptr<current::CommandDispatcher>& old) {
    {
        lang::CancellationScope uninterruptible{std::stop_token{}};
        old->shutdown();
    }
    {
        std::lock_guard lock(mutex_);
        if (isShutdown_ || commandDispatcher_ != old) return;
        try {
            commandDispatcher_ = makeDispatcher_(receiver_);
        } catch (const lang::IOException&) {
            throw lang::RuntimeException(std::current_exception());
        }
    }
    // Its thread has ended, so nothing uses the socket any more.
    old->closeChannel();
}

ParamValue::Ptr TipsiConnector::retrieveParam(const std::optional<std::string>& address,
                                              std::int64_t timeout, const Param::Ptr& param) {
    std::exception_ptr error;
    std::shared_ptr<current::CommandDispatcher> used;
    try {
        const auto command = lang::cast<Message>(
            param->getParameter(), "com.corvanta.tavrel.api.common.tipsi.message.Message");
        if (!command) throw lang::NullPointerException("The TIPSI command is absent");
        if (auto answer = awaitAnswer(address, timeout, *command, used))
            return param->getValidValue(answer);
        return param->getErrorValue();
    } catch (const platform::selector::ClosedChannelException&) {
        error = std::current_exception();
    } catch (const platform::selector::ClosedSelectorException&) {
        // The selector thread has ended: unless shut down on purpose, a new dispatcher takes
        // over, as for a closed socket.
        error = std::current_exception();
    } catch (const std::exception&) {
        LOGGER().log(Level::SEVERE, "Exception during parameters retrieval",
                     std::current_exception());
        return param->getErrorValue();
    }
    if (used && !isShutdown_) replaceDispatcher(used);
    LOGGER().log(Level::SEVERE, "Exception during parameters retrieval", error);
    return param->getErrorValue();
}

std::shared_ptr<const Message> TipsiConnector::awaitAnswer(
    const std::optional<std::string>& address, std::int64_t timeout, const Message& command,
    std::shared_ptr<current::CommandDispatcher>& used) {
    if (timeout < 0) throw lang::IllegalArgumentException("timeout value is negative");
    // A dispatcher whose thread or socket has gone is replaced before it is used.
    if (auto dispatcher = currentDispatcher(); !isShutdown_ && !dispatcher->isOperational())
        replaceDispatcher(dispatcher);

    std::unique_lock lock(mutex_);
    // The lookup runs under the lock, so a slow name delays every other TIPSI caller.
    const auto ip = address ? resolve_(*address) : platform::selector::IpAddress::loopback();
    const NpapTipsiInetAddress destination(ip, PRINTER_NUMBER);
    used = commandDispatcher_;
    auto dispatched = used->dispatchCommand(destination, command, timeout);
    auto holder = std::make_shared<CommandIdHolder>(dispatched.commandId);
    mutexes_.insert_or_assign(dispatched.commandId, holder);

    struct EndOfWait {
        // The command is no longer pending, and its partial answer is dropped.
        ~EndOfWait() {
            auto it = connector.mutexes_.find(holder->commandId);
            if (it != connector.mutexes_.end() && it->second == holder)
                connector.mutexes_.erase(it);
            collection->cancel();
        }
        TipsiConnector& connector;
        const std::shared_ptr<CommandIdHolder>& holder;
        const std::shared_ptr<util::Registration>& collection;
    } endOfWait{*this, holder, dispatched.collection};

    auto answered = [&] { return holder->answer != nullptr; };
    if (timeout == 0 || timeout > LONGEST_TIMED_WAIT) {
        holder->answered.wait(lock, lang::currentCancellation(), answered);
    } else {
        lang::waitUntil(holder->answered, lock,
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout),
                        answered);
    }
    if (!holder->answer && lang::cancellationRequested()) throw lang::InterruptedException();
    return holder->answer;
}

void TipsiConnector::receiveResponse(std::shared_ptr<const Message> message,
                                     const NpapTipsiCommandId& commandId) {
    std::lock_guard lock(mutex_);
    auto it = mutexes_.find(commandId);
    if (it == mutexes_.end()) return;  // nobody waits for it (any more)
    it->second->answer = std::move(message);
    it->second->answered.notify_all();
}

}  // namespace tavrel::tipsi
