#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/DatagramChannel.h"
#include "platform/selector/HostResolver.h"
#include "platform/selector/IpAddress.h"
#include "platform/selector/SelectionKey.h"
#include "platform/selector/Selector.h"
#include "platform/selector/SocketAddress.h"

namespace platform::selector {
namespace {

using namespace std::chrono_literals;

constexpr int READ = SelectionKey::OP_READ;
constexpr int WRITE = SelectionKey::OP_WRITE;

std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) {
    return list;
}

std::shared_ptr<DatagramChannel> boundChannel(const char* ip = "127.0.0.1") {
    auto channel = DatagramChannel::open();
    channel->bind(SocketAddress(*IpAddress::parse(ip), 0));
    return channel;
}

TEST(IpAddress, ParsesAndPrintsLiterals) {
    struct Case {
        const char* text;
        const char* printed;  // nullptr: not a literal
        IpAddress::Family family;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", IpAddress::Family::V4},
        {"10.1.2.3", "10.1.2.3", IpAddress::Family::V4},
        {"::1", "::1", IpAddress::Family::V6},
        {"fe80::1:2", "fe80::1:2", IpAddress::Family::V6},
        {"::ffff:192.168.1.5", "192.168.1.5", IpAddress::Family::V4},
        {"printer.local", nullptr, {}},
        {"256.1.1.1", nullptr, {}},
        {"", nullptr, {}},
        {"1.2.3.4 ", nullptr, {}},
    };
    for (const auto& c : cases) {
        auto parsed = IpAddress::parse(c.text);
        if (!c.printed) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->toString(), c.printed);
        EXPECT_EQ(parsed->family(), c.family) << c.text;
    }
    EXPECT_EQ(IpAddress::loopback(), *IpAddress::parse("127.0.0.1"));
    EXPECT_NE(*IpAddress::parse("127.0.0.1"), *IpAddress::parse("127.0.0.2"));
    EXPECT_EQ(SocketAddress(*IpAddress::parse("127.0.0.1"), 9300).toString(), "127.0.0.1:9300");
    EXPECT_EQ(SocketAddress(*IpAddress::parse("::1"), 9300).toString(), "[::1]:9300");
}

TEST(HostResolver, LiteralsAndLocalNamesWithoutDns) {
    EXPECT_EQ(resolveHost("127.0.0.7").toString(), "127.0.0.7");
    EXPECT_EQ(resolveHost("::1").toString(), "::1");
    EXPECT_EQ(resolveHost(""), IpAddress::loopback());
    // From the hosts file.
    EXPECT_TRUE(resolveHost("localhost").toString() == "127.0.0.1" ||
                resolveHost("localhost").toString() == "::1");
    try {
        resolveHost(std::string_view("bad\0name", 8));
        ADD_FAILURE();
    } catch (const UnknownHostException& e) {
        EXPECT_EQ(e.getMessage(), std::string("bad\0name", 8) + ": Name or service not known");
    }
}

TEST(DatagramChannel, SendsAndReceivesWithSource) {
    auto a = boundChannel();
    auto b = boundChannel("127.0.0.3");
    std::uint8_t buffer[16];
    EXPECT_FALSE(b->receive(buffer)) << "nothing waiting";

    auto payload = bytes({1, 2, 3, 4, 5});
    EXPECT_EQ(a->send(payload, b->localAddress()), 5u);
    std::optional<DatagramChannel::Received> got;
    for (int i = 0; i < 200 && !got; ++i, std::this_thread::sleep_for(1ms))
        got = b->receive(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->length, 5u);
    EXPECT_EQ(got->source, a->localAddress());
    EXPECT_EQ(got->source.address().toString(), "127.0.0.1");
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), payload);

    // What does not fit the buffer is lost, the rest arrives.
    a->send(bytes({9, 8, 7, 6, 5, 4}), b->localAddress());
    std::uint8_t small[3];
    got.reset();
    for (int i = 0; i < 200 && !got; ++i, std::this_thread::sleep_for(1ms)) got = b->receive(small);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->length, 3u);
    EXPECT_EQ(small[2], 7);
    EXPECT_FALSE(b->receive(buffer));
}

TEST(DatagramChannel, WildcardBindAndClose) {
    auto channel = DatagramChannel::open();
    channel->bindAny(0);
    EXPECT_NE(channel->localAddress().port(), 0);
    EXPECT_TRUE(channel->isOpen());
    channel->close();
    channel->close();
    EXPECT_FALSE(channel->isOpen());
    std::uint8_t buffer[4];
    EXPECT_THROW(channel->receive(buffer), ClosedChannelException);
    EXPECT_THROW(channel->send(buffer, SocketAddress(IpAddress::loopback(), 9)),
                 ClosedChannelException);
    EXPECT_THROW(channel->localAddress(), ClosedChannelException);
}

class SelectorTest : public ::testing::Test {
  protected:
    std::shared_ptr<Selector> selector = Selector::open();
    std::shared_ptr<DatagramChannel> channel = boundChannel();
    std::shared_ptr<DatagramChannel> peer = boundChannel();

    // One wait, run on another thread so that a selector that never returns fails the test
    // instead of hanging it.
    std::vector<std::shared_ptr<SelectionKey>> selectOnce(std::stop_token stop = {}) {
        std::vector<std::shared_ptr<SelectionKey>> ready;
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            ready = selector->select(stop);
            done = true;
        });
        for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(1ms);
        if (!done) selector->wakeup();
        waiter.join();
        EXPECT_TRUE(done.load()) << "the wait did not end";
        return ready;
    }
};

TEST_F(SelectorTest, ReportsReadinessOfWatchedKindsOnly) {
    auto key = selector->registerChannel(channel, READ, std::string("att"));
    EXPECT_EQ(selector->keyFor(*channel), key);
    EXPECT_EQ(std::any_cast<std::string>(key->attachment()), "att");

    peer->send(bytes({42}), channel->localAddress());
    auto ready = selectOnce();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], key);
    EXPECT_TRUE(key->isReadable());
    EXPECT_FALSE(key->isWritable()) << "write was not asked for";

    // Adding write to the same channel updates its one key; an idle UDP socket is writable.
    auto same = selector->registerChannel(channel, READ | WRITE, 7);
    EXPECT_EQ(same, key);
    EXPECT_EQ(key->interestOps(), READ | WRITE);
    EXPECT_EQ(std::any_cast<int>(key->attachment()), 7);
    ready = selectOnce();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(key->readyOps(), READ | WRITE);

    key->interestOps(WRITE);
    ready = selectOnce();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(key->readyOps(), WRITE);
}

TEST_F(SelectorTest, NoInterestAndCancelledKeysAreNotReported) {
    auto key = selector->registerChannel(channel, 0, {});
    peer->send(bytes({1}), channel->localAddress());
    std::this_thread::sleep_for(20ms);
    selector->wakeup();
    EXPECT_TRUE(selectOnce().empty()) << "a key watching nothing is never ready";

    key->interestOps(READ);
    EXPECT_EQ(selectOnce().size(), 1u);

    key->cancel();
    EXPECT_FALSE(key->isValid());
    EXPECT_EQ(selector->keyFor(*channel), nullptr);
    EXPECT_THROW(key->interestOps(READ), CancelledKeyException);
    key->cancel();
    selector->wakeup();
    EXPECT_TRUE(selectOnce().empty());

    // The channel can come back with a new key.
    auto again = selector->registerChannel(channel, READ, {});
    EXPECT_NE(again, key);
    EXPECT_EQ(selectOnce().size(), 1u);
}

TEST_F(SelectorTest, RejectsKindsADatagramChannelLacks) {
    EXPECT_THROW(selector->registerChannel(channel, SelectionKey::OP_ACCEPT, {}),
                 lang::IllegalArgumentException);
    EXPECT_EQ(selector->keyFor(*channel), nullptr);
}

TEST_F(SelectorTest, ClosedChannelIsRefusedAndForgotten) {
    selector->registerChannel(channel, READ, {});
    channel->close();
    EXPECT_THROW(selector->registerChannel(channel, READ | WRITE, {}), ClosedChannelException);
    EXPECT_EQ(selector->keyFor(*channel), nullptr);
    auto fresh = DatagramChannel::open();
    fresh->close();
    EXPECT_THROW(selector->registerChannel(fresh, READ, {}), ClosedChannelException);
    EXPECT_EQ(selector->keyFor(*fresh), nullptr);
}

TEST_F(SelectorTest, WakeupEndsARunningOrTheNextWait) {
    selector->registerChannel(channel, READ, {});
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_TRUE(selector->select({}).empty());
        done = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done.load());
    selector->wakeup();
    waiter.join();

    // A wake-up given while nobody waits is kept for the next wait.
    selector->wakeup();
    EXPECT_TRUE(selectOnce().empty());
}

TEST_F(SelectorTest, StopTokenEndsTheWait) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(selector->select(source.get_token()).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    stopper.join();
    // Already stopped: no wait at all.
    EXPECT_TRUE(selector->select(source.get_token()).empty());
}

TEST_F(SelectorTest, CloseCancelsKeysAndRefusesFurtherUse) {
    auto key = selector->registerChannel(channel, READ, {});
    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        selector->close();
    });
    EXPECT_TRUE(selector->select({}).empty()) << "closing ends the wait";
    closer.join();
    EXPECT_FALSE(selector->isOpen());
    EXPECT_FALSE(key->isValid());
    EXPECT_TRUE(channel->isOpen()) << "channels stay open";
    EXPECT_THROW(selector->select({}), ClosedSelectorException);
    EXPECT_THROW(selector->registerChannel(channel, READ, {}), ClosedSelectorException);
    selector->wakeup();
    selector->close();
}

TEST_F(SelectorTest, ManyChannelsInOneWait) {
    std::vector<std::shared_ptr<DatagramChannel>> channels;
    for (int i = 0; i < 5; ++i) {
        channels.push_back(boundChannel());
        selector->registerChannel(channels.back(), READ, i);
        peer->send(bytes({static_cast<std::uint8_t>(i)}), channels.back()->localAddress());
    }
    std::set<int> seen;
    for (int pass = 0; pass < 50 && seen.size() < 5; ++pass) {
        for (const auto& key : selectOnce()) {
            seen.insert(std::any_cast<int>(key->attachment()));
            std::uint8_t buffer[4];
            key->channel()->receive(buffer);
        }
    }
    EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace platform::selector
