#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/tipsi/util/channels/SelectorOperator.h"

namespace tavrel::tipsi::util::channels {
namespace {

using namespace std::chrono_literals;
using platform::selector::DatagramChannel;
using platform::selector::IpAddress;
using platform::selector::SelectionKey;
using platform::selector::Selector;
using platform::selector::SocketAddress;

constexpr int READ = SelectionKey::OP_READ;
constexpr int WRITE = SelectionKey::OP_WRITE;

std::shared_ptr<DatagramChannel> loopbackChannel() {
    auto channel = DatagramChannel::open();
    channel->bind(SocketAddress(IpAddress::loopback(), 0));
    return channel;
}

// Counts calls and what was ready; receives waiting datagrams so that reading stays quiet.
class CountingHandler final : public SelectorOperator::SelectHandler {
  public:
    void handle(SelectionKey& key) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        threadName = name;
        if (key.isReadable()) {
            std::uint8_t buffer[64];
            while (key.channel()->receive(buffer)) ++reads;
        }
        if (key.isWritable()) ++writes;
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& ready) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, ready);
    }
    std::mutex mutex;
    std::condition_variable changed;
    int reads = 0;
    int writes = 0;
    std::string threadName;
};

// A selector whose next wait can be made to fail.
class BreakableSelector final : public Selector {
  public:
    std::shared_ptr<Selector> inner = Selector::open();
    std::atomic<bool> failNextWait{false};

    std::shared_ptr<SelectionKey> registerChannel(const std::shared_ptr<DatagramChannel>& channel,
                                                  int ops, std::any attachment) override {
        return inner->registerChannel(channel, ops, std::move(attachment));
    }
    std::shared_ptr<SelectionKey> keyFor(const DatagramChannel& channel) const override {
        return inner->keyFor(channel);
    }
    std::vector<std::shared_ptr<SelectionKey>> select(std::stop_token stop) override {
        auto ready = inner->select(stop);
        if (failNextWait) throw platform::lang::IOException("Bad file descriptor");
        return ready;
    }
    void wakeup() override { inner->wakeup(); }
    void close() override { inner->close(); }
    bool isOpen() const override { return inner->isOpen(); }
};

class SelectorOperatorTest : public ::testing::Test {
  protected:
    std::shared_ptr<BreakableSelector> selector = std::make_shared<BreakableSelector>();
    std::shared_ptr<SelectorOperator> op = SelectorOperator::create(selector);
    std::shared_ptr<DatagramChannel> channel = loopbackChannel();
    std::shared_ptr<CountingHandler> handler = std::make_shared<CountingHandler>();

    int interest() {
        auto key = selector->keyFor(*channel);
        return key ? key->interestOps() : -1;
    }
};

TEST_F(SelectorOperatorTest, MergesTheInterestOfAChannelsRegistrations) {
    auto read = op->registerChannel(channel, READ, handler);
    auto write1 = op->registerChannel(channel, WRITE, handler);
    auto write2 = op->registerChannel(channel, WRITE, handler);
    EXPECT_EQ(interest(), 5);
    write1->cancel();
    EXPECT_EQ(interest(), 5) << "another write registration remains";
    write2->cancel();
    EXPECT_EQ(interest(), 1);
    EXPECT_TRUE(op->hasRegistrations(*channel));
    read->cancel();
    EXPECT_FALSE(op->hasRegistrations(*channel));
    EXPECT_EQ(selector->keyFor(*channel), nullptr) << "the selector no longer watches it";
    read->cancel();  // a second cancel does nothing
    EXPECT_EQ(read->getChannel(), channel);
    EXPECT_EQ(read->getInterestOps(), READ);
    EXPECT_EQ(read->getSelectHandler(), handler);
}

TEST_F(SelectorOperatorTest, ZeroInterestTouchesNothing) {
    auto none = op->registerChannel(channel, 0, handler);
    EXPECT_EQ(selector->keyFor(*channel), nullptr);
    EXPECT_FALSE(op->hasRegistrations(*channel));
    auto read = op->registerChannel(channel, READ, handler);
    none->cancel();
    EXPECT_EQ(interest(), READ);
    read->cancel();
}

TEST_F(SelectorOperatorTest, ClosedChannelIsRefusedAndLeavesNothing) {
    op->registerChannel(channel, READ, handler);
    channel->close();
    EXPECT_THROW(op->registerChannel(channel, WRITE, handler),
                 platform::selector::ClosedChannelException);
    EXPECT_FALSE(op->hasRegistrations(*channel));
}

TEST_F(SelectorOperatorTest, RunsHandlersOnItsOwnThreadAndPicksUpNewRegistrations) {
    op->start();
    EXPECT_TRUE(op->isAlive());
    auto sender = loopbackChannel();
    // The loop is already waiting; a channel registered now is watched at once.
    std::this_thread::sleep_for(20ms);
    auto read = op->registerChannel(channel, READ, handler);
    std::uint8_t datagram[] = {1, 2, 3};
    sender->send(datagram, channel->localAddress());
    EXPECT_TRUE(handler->waitFor([&] { return handler->reads == 1; }));
    EXPECT_EQ(handler->threadName, "Selector Operat");

    auto write = op->registerChannel(channel, WRITE, handler);
    EXPECT_TRUE(handler->waitFor([&] { return handler->writes > 0; }));
    write->cancel();
    op->interruptAndJoin();
    EXPECT_FALSE(op->isAlive());
    EXPECT_FALSE(selector->isOpen()) << "the thread closes its selector";
    EXPECT_TRUE(channel->isOpen()) << "but not the channels";
    EXPECT_THROW(op->registerChannel(channel, WRITE, handler),
                 platform::selector::ClosedSelectorException);
    op->interruptAndJoin();  // again: nothing left to do
}

TEST_F(SelectorOperatorTest, AFailedWaitIsLoggedAndEndsTheThread) {
    platform::logging::LogCapture log("com.corvanta.tavrel.tipsi.util.channels.SelectorOperator");
    op->registerChannel(channel, READ, handler);
    op->start();
    selector->failNextWait = true;
    selector->wakeup();
    for (int i = 0; i < 500 && op->isAlive(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(op->isAlive());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, platform::logging::Level::SEVERE);
    EXPECT_EQ(log.entries()[0].message, "Uncaught exception");
    EXPECT_EQ(log.entries()[0].failure, "java.io.IOException: Bad file descriptor");
    EXPECT_THROW(op->registerChannel(channel, WRITE, handler),
                 platform::selector::ClosedSelectorException);
    op->interruptAndJoin();
}

TEST_F(SelectorOperatorTest, AHandlerFailureEndsOnlyTheThread) {
    platform::logging::LogCapture log("com.corvanta.tavrel.tipsi.util.channels.SelectorOperator");
    struct Throwing final : SelectorOperator::SelectHandler {
        void handle(SelectionKey&) override { throw std::runtime_error("handler broke"); }
    };
    op->registerChannel(channel, WRITE, std::make_shared<Throwing>());
    op->start();
    for (int i = 0; i < 500 && op->isAlive(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(op->isAlive());
    EXPECT_FALSE(selector->isOpen());
    EXPECT_TRUE(log.contains(platform::logging::Level::SEVERE, "Uncaught exception"));
}

TEST_F(SelectorOperatorTest, JoinGivesUpWhenTheCallerIsCancelled) {
    std::mutex gate;
    std::unique_lock closed(gate);
    struct Blocking final : SelectorOperator::SelectHandler {
        explicit Blocking(std::mutex& gate) : gate(gate) {}
        void handle(SelectionKey&) override {
            entered = true;
            std::lock_guard wait(gate);
        }
        std::mutex& gate;
        std::atomic<bool> entered{false};
    };
    auto blocking = std::make_shared<Blocking>(gate);
    op->registerChannel(channel, WRITE, blocking);
    op->start();
    while (!blocking->entered) std::this_thread::sleep_for(1ms);
    {
        std::stop_source cancelled;
        cancelled.request_stop();
        platform::lang::CancellationScope scope(cancelled.get_token());
        EXPECT_THROW(op->interruptAndJoin(), platform::lang::InterruptedException);
    }
    closed.unlock();
    op->interruptAndJoin();
    EXPECT_FALSE(op->isAlive());
}

}  // namespace
}  // namespace tavrel::tipsi::util::channels
