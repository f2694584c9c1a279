#include "tavrel/tipsi/util/channels/SelectorOperator.h"

#include <pthread.h>

#include <any>
#include <string>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/selector/ChannelExceptions.h"

namespace tavrel::tipsi::util::channels {

using platform::selector::DatagramChannel;
using platform::selector::SelectionKey;

namespace {

platform::logging::Logger& LOGGER() {
    static auto& logger = platform::logging::Logger::getLogger(
        "com.corvanta.tavrel.tipsi.util.channels.SelectorOperator");
    return logger;
}

}  // namespace

std::shared_ptr<SelectorOperator> SelectorOperator::create() {
    return create(platform::selector::Selector::open());
}

std::shared_ptr<SelectorOperator> SelectorOperator::create(
    std::shared_ptr<platform::selector::Selector> selector) {
    return std::shared_ptr<SelectorOperator>(new SelectorOperator(std::move(selector)));
}

SelectorOperator::SelectorOperator(std::shared_ptr<platform::selector::Selector> selector)
    : selector_(std::move(selector)) {}

SelectorOperator::~SelectorOperator() {
    std::lock_guard lock(joinMutex_);
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // The last owner may let go on the thread itself, from within a handler.
    if (std::this_thread::get_id() == thread_.get_id())
        thread_.detach();
    else
        thread_.join();
}

void SelectorOperator::start() {
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    started_ = true;
}

void SelectorOperator::RegistrationSet::add(
    const std::shared_ptr<SelectorOperatorRegistration>& registration) {
    members.emplace(registration.get(), registration);
    for (std::size_t bit = 0; bit < perBit.size(); ++bit)
        if (registration->getInterestOps() & (1 << bit)) ++perBit[bit];
}

bool SelectorOperator::RegistrationSet::remove(const SelectorOperatorRegistration& registration) {
    if (members.erase(&registration) == 0) return false;
    for (std::size_t bit = 0; bit < perBit.size(); ++bit)
        if (registration.getInterestOps() & (1 << bit)) --perBit[bit];
    return true;
}

int SelectorOperator::RegistrationSet::interest() const {
    int ops = 0;
    for (std::size_t bit = 0; bit < perBit.size(); ++bit)
        if (perBit[bit] > 0) ops |= 1 << bit;
    return ops;
}

std::shared_ptr<SelectorOperator::SelectorOperatorRegistration> SelectorOperator::registerChannel(
    const std::shared_ptr<DatagramChannel>& channel, int interestOps,
    std::shared_ptr<SelectHandler> selectHandler) {
    std::lock_guard lock(mutex_);
    // The loop passes through mutex_ before it waits again, so after this wake-up its next
    // wait sees the new interest.
    selector_->wakeup();
    auto registration = std::make_shared<SelectorOperatorRegistration>(
        channel, interestOps, std::move(selectHandler), weak_from_this());
    if (interestOps == 0) return registration;
    auto& set = registrations_[channel.get()];
    if (!set) set = std::make_shared<RegistrationSet>();
    set->add(registration);
    try {
        selector_->registerChannel(channel, set->interest(), set);
    } catch (const platform::selector::ClosedChannelException&) {
        registrations_.erase(channel.get());
        throw;
    } catch (...) {
        // The selector refused (closed, or out of resources): keep nothing of this one.
        set->remove(*registration);
        if (set->members.empty()) registrations_.erase(channel.get());
        throw;
    }
    return registration;
}

void SelectorOperator::SelectorOperatorRegistration::cancel() {
    if (isCanceled_.exchange(true)) return;
    if (auto owner = owner_.lock()) owner->unregister(*this);
}

void SelectorOperator::unregister(SelectorOperatorRegistration& registration) {
    if (registration.getInterestOps() == 0) return;
    std::lock_guard lock(mutex_);
    const auto& channel = registration.getChannel();
    auto it = registrations_.find(channel.get());
    if (it == registrations_.end()) return;
    auto& set = *it->second;
    if (!set.remove(registration)) return;
    if (set.members.empty()) {
        registrations_.erase(it);
        if (auto key = selector_->keyFor(*channel)) key->cancel();
        return;
    }
    try {
        selector_->registerChannel(channel, set.interest(), it->second);
    } catch (const platform::selector::ClosedChannelException&) {
        LOGGER().log(platform::logging::Level::FINE, "ClosedChannelException",
                     std::current_exception());
    } catch (const platform::selector::ClosedSelectorException&) {
        // The loop has ended; nothing is watched any more.
    }
}

bool SelectorOperator::hasRegistrations(const DatagramChannel& channel) const {
    std::lock_guard lock(mutex_);
    return registrations_.contains(&channel);
}

void SelectorOperator::run(std::stop_token stop) {
    // The system allows 15 characters; logs use the full name.
    const std::string shortName(THREAD_NAME.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
    try {
        loop(stop);
    } catch (const platform::lang::IOException&) {
        handleUncaughtException(std::current_exception());
    } catch (...) {
        // A handler let a failure escape: the thread ends here, the process goes on. Its
        // handlers catch their own, so this is a fault worth a line.
        handleUncaughtException(std::current_exception());
    }
    try {
        selector_->close();
    } catch (...) {
        handleUncaughtException(std::current_exception());
    }
    {
        std::lock_guard lock(endMutex_);
        finished_ = true;
    }
    ended_.notify_all();
}

void SelectorOperator::loop(std::stop_token stop) {
    for (;;) {
        // Lets a registration under way finish first.
        { std::lock_guard lock(mutex_); }
        auto ready = selector_->select(stop);
        if (stop.stop_requested()) return;  // ready channels of this pass are not handled
        for (const auto& key : ready) {
            std::shared_ptr<SelectHandler> handler;
            {
                std::lock_guard lock(mutex_);
                const std::any attachment = key->attachment();
                const auto* set = std::any_cast<std::shared_ptr<RegistrationSet>>(&attachment);
                if (!set || !*set || (*set)->members.empty()) continue;
                handler = (*set)->members.begin()->second->getSelectHandler();
            }
            if (handler) handler->handle(*key);
        }
    }
}

void SelectorOperator::interruptAndJoin() {
    std::lock_guard joinLock(joinMutex_);
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == thread_.get_id())
        throw platform::lang::IllegalStateException("Selector Operator cannot join itself");
    thread_.request_stop();
    {
        std::unique_lock lock(endMutex_);
        if (!ended_.wait(lock, platform::lang::currentCancellation(), [&] { return finished_; }))
            throw platform::lang::InterruptedException();
    }
    thread_.join();
}

bool SelectorOperator::isAlive() const {
    std::lock_guard lock(endMutex_);
    return started_ && !finished_;
}

void SelectorOperator::handleUncaughtException(std::exception_ptr failure) const {
    LOGGER().log(platform::logging::Level::SEVERE, "Uncaught exception", failure);
}

}  // namespace tavrel::tipsi::util::channels
