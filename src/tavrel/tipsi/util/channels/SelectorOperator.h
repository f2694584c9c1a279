// The thread that runs all input and output of the non-blocking channels registered with it.
// Other threads register a channel with the readiness kinds they want and a select handler;
// the registrations of one channel are merged into the channel's one entry of the selector,
// and the thread calls the handler on its own stack whenever the channel is ready.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/selector/DatagramChannel.h"
#include "platform/selector/SelectionKey.h"
#include "platform/selector/Selector.h"
#include "tavrel/tipsi/util/Registration.h"

namespace tavrel::tipsi::util::channels {

class SelectorOperator : public std::enable_shared_from_this<SelectorOperator> {
  public:
    // The thread's name in logs; the system keeps only its first 15 characters.
    static constexpr std::string_view THREAD_NAME = "Selector Operator";

    class SelectHandler {
      public:
        virtual ~SelectHandler() = default;
        // Called on the operator's thread, once per pass in which the channel is ready; the
        // handler asks the key which kinds are ready.
        virtual void handle(platform::selector::SelectionKey& key) = 0;
    };

    class SelectorOperatorRegistration final : public Registration {
      public:
        SelectorOperatorRegistration(std::shared_ptr<platform::selector::DatagramChannel> channel,
                                     int interestOps, std::shared_ptr<SelectHandler> selectHandler,
                                     std::weak_ptr<SelectorOperator> owner)
            : channel_(std::move(channel)),
              interestOps_(interestOps),
              selectHandler_(std::move(selectHandler)),
              owner_(std::move(owner)) {}

        const std::shared_ptr<platform::selector::DatagramChannel>& getChannel() const noexcept {
            return channel_;
        }
        int getInterestOps() const noexcept { return interestOps_; }
        const std::shared_ptr<SelectHandler>& getSelectHandler() const noexcept {
            return selectHandler_;
        }
        // Drops this registration's interest; the channel stays watched for what its other
        // registrations ask. Only the first call counts.
        void cancel() override;

      private:
        const std::shared_ptr<platform::selector::DatagramChannel> channel_;
        const int interestOps_;
        const std::shared_ptr<SelectHandler> selectHandler_;
        const std::weak_ptr<SelectorOperator> owner_;
        std::atomic<bool> isCanceled_{false};
    };

    // Opens the system's selector (IOException when it cannot); the thread is not started.
    static std::shared_ptr<SelectorOperator> create();
    // Runs on the given selector: for tests that need to see or break its inner working.
    static std::shared_ptr<SelectorOperator> create(
        std::shared_ptr<platform::selector::Selector> selector);
    // Stops and joins the thread if it still runs.
    ~SelectorOperator();
    SelectorOperator(const SelectorOperator&) = delete;
    SelectorOperator& operator=(const SelectorOperator&) = delete;

    // Starts the thread; once only, right after construction.
    void start();

    // Registers interest in `interestOps` of the channel, in force no later than the thread's
    // next wait. Interest 0 changes nothing in the selector. ClosedChannelException for a
    // closed channel (and the channel's registrations are forgotten); ClosedSelectorException
    // once the thread has ended.
    std::shared_ptr<SelectorOperatorRegistration> registerChannel(
        const std::shared_ptr<platform::selector::DatagramChannel>& channel, int interestOps,
        std::shared_ptr<SelectHandler> selectHandler);

    // Stops the thread and waits, without time limit, until it has ended and closed its
    // selector. InterruptedException when the calling task is cancelled meanwhile; the thread
    // then ends on its own. Not from the operator's own thread.
    void interruptAndJoin();
    // False once the loop has ended, whether stopped or failed.
    bool isAlive() const;
    // Whether any live registration with interest exists for the channel.
    bool hasRegistrations(const platform::selector::DatagramChannel& channel) const;

  private:
    // One channel's registrations with interest, with a count per readiness bit so that the
    // merged interest costs nothing however many datagrams are queued.
    struct RegistrationSet {
        std::unordered_map<const SelectorOperatorRegistration*,
                           std::shared_ptr<SelectorOperatorRegistration>>
            members;
        std::array<int, 5> perBit{};  // readiness kinds 1, 2, 4, 8, 16
        void add(const std::shared_ptr<SelectorOperatorRegistration>& registration);
        bool remove(const SelectorOperatorRegistration& registration);
        int interest() const;
    };

    explicit SelectorOperator(std::shared_ptr<platform::selector::Selector> selector);
    void run(std::stop_token stop);
    void loop(std::stop_token stop);
    void unregister(SelectorOperatorRegistration& registration);
    void handleUncaughtException(std::exception_ptr failure) const;

    const std::shared_ptr<platform::selector::Selector> selector_;
    // The operator's lock: guards registrations_ and every change of what the selector
    // watches. Lock order: the dispatcher's send-queue lock or the connector's lock, then this,
    // then the selector's own; the loop holds it only for an instant per pass.
    mutable std::mutex mutex_;
    // Channels with at least one registration with interest; the set is also the channel's
    // attachment in the selector.
    std::unordered_map<const platform::selector::DatagramChannel*, std::shared_ptr<RegistrationSet>>
        registrations_;

    mutable std::mutex endMutex_;
    std::condition_variable_any ended_;
    bool finished_ = false;  // guarded by endMutex_
    std::atomic<bool> started_{false};
    std::mutex joinMutex_;  // one joiner at a time; taken alone
    std::jthread thread_;
};

}  // namespace tavrel::tipsi::util::channels
