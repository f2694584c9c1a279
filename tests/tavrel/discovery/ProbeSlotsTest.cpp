#include "tavrel/discovery/ProbeSlots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace tavrel::discovery {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ProbeSlots, FreeSlotsGoOldestFirstAndAJustGivenBackOneAfterItsGrace) {
    auto slots = std::make_shared<ProbeSlots>(2, 60ms);
    bool waited = true;
    auto first = slots->acquire(waited);
    EXPECT_FALSE(waited);
    first.reset();
    // The slot never used comes before the one just given back.
    auto second = slots->acquire(waited);
    EXPECT_FALSE(waited);
    const Clock::time_point givenBack = Clock::now();
    auto third = slots->acquire(waited);
    EXPECT_TRUE(waited);
    EXPECT_GE(Clock::now() - givenBack, 60ms);
    EXPECT_EQ(slots->inUse(), 2u);
    EXPECT_EQ(slots->peak(), 2u);
}

TEST(ProbeSlots, WaitsWhenAllAreTakenUntilOneIsGivenBack) {
    auto slots = std::make_shared<ProbeSlots>(1, 0ms);
    bool waited = false;
    auto held = slots->acquire(waited);
    std::promise<bool> outcome;
    std::jthread waiter([&] {
        bool w = false;
        auto slot = slots->acquire(w);
        outcome.set_value(w);
    });
    std::this_thread::sleep_for(30ms);
    held.reset();
    EXPECT_TRUE(outcome.get_future().get());
    waiter.join();
    EXPECT_EQ(slots->inUse(), 0u);
    EXPECT_EQ(slots->peak(), 1u);
}

TEST(ProbeSlots, CancellationEndsEitherWaitAndGivesTheSlotBack) {
    for (const bool inGrace : {false, true}) {
        SCOPED_TRACE(inGrace ? "grace" : "all taken");
        auto slots = std::make_shared<ProbeSlots>(1, inGrace ? 60000ms : 0ms);
        bool waited = false;
        auto held = slots->acquire(waited);
        if (inGrace) held.reset();  // free again, but only after a minute
        std::stop_source stop;
        std::promise<std::exception_ptr> outcome;
        std::jthread waiter([&] {
            platform::lang::CancellationScope scope(stop.get_token());
            try {
                bool w = false;
                slots->acquire(w);
                outcome.set_value(nullptr);
            } catch (...) {
                outcome.set_value(std::current_exception());
            }
        });
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
        std::exception_ptr thrown = outcome.get_future().get();
        ASSERT_TRUE(thrown);
        EXPECT_THROW(std::rethrow_exception(thrown), platform::lang::InterruptedException);
        waiter.join();
        EXPECT_EQ(slots->inUse(), inGrace ? 0u : 1u);
    }
}

TEST(ProbeSlots, Defaults) {
    EXPECT_EQ(ProbeSlots::DEFAULT_REUSE_GRACE, 10ms);
    EXPECT_EQ(std::make_shared<ProbeSlots>(0)->capacity(), 1u);
}

}  // namespace
}  // namespace tavrel::discovery
