#include "tavrel/discovery/ProbeSlots.h"

#include <algorithm>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace tavrel::discovery {

using Clock = std::chrono::steady_clock;

ProbeSlots::ProbeSlots(std::size_t capacity, Clock::duration reuseGrace)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      reuseGrace_(reuseGrace),
      free_(capacity_, Clock::time_point::min()) {}

std::unique_ptr<ProbeSlots::Slot> ProbeSlots::acquire(bool& waited) {
    std::shared_ptr<ProbeSlots> self = shared_from_this();
    std::unique_lock lock(mutex_);
    waited = free_.empty();
    if (waited && !freed_.wait(lock, platform::lang::currentCancellation(),
                               [this] { return !free_.empty(); })) {
        throw platform::lang::InterruptedException("Interrupted while waiting for a probe slot");
    }
    const Clock::time_point givenBack = free_.front();
    free_.pop_front();
    peak_ = std::max(peak_, capacity_ - free_.size());
    lock.unlock();
    // Taken from here on: every way out gives it back.
    std::unique_ptr<Slot> slot;
    try {
        slot.reset(new Slot(std::move(self)));
    } catch (...) {
        release();
        throw;
    }
    if (givenBack != Clock::time_point::min() && Clock::now() < givenBack + reuseGrace_) {
        waited = true;
        if (!platform::lang::sleepUntil(givenBack + reuseGrace_))
            throw platform::lang::InterruptedException(
                "Interrupted while waiting for a probe slot");
    }
    return slot;
}

void ProbeSlots::release() {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(Clock::now());
    }
    // Every waiting scan loop wakes: one that leaves because its task was cancelled must not
    // swallow the wake-up of another.
    freed_.notify_all();
}

std::size_t ProbeSlots::inUse() const {
    std::lock_guard lock(mutex_);
    return capacity_ - free_.size();
}

std::size_t ProbeSlots::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace tavrel::discovery
