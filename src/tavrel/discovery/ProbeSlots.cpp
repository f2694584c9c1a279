#include "tavrel/discovery/ProbeSlots.h"

#include <algorithm>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace tavrel::discovery {

ProbeSlots::ProbeSlots(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::unique_ptr<ProbeSlots::Slot> ProbeSlots::acquire(bool& waited) {
    std::shared_ptr<ProbeSlots> self = shared_from_this();
    std::unique_lock lock(mutex_);
    waited = inUse_ >= capacity_;
    if (waited && !freed_.wait(lock, platform::lang::currentCancellation(),
                               [this] { return inUse_ < capacity_; })) {
        throw platform::lang::InterruptedException("Interrupted while waiting for a probe slot");
    }
    peak_ = std::max(peak_, ++inUse_);
    lock.unlock();
    try {
        return std::unique_ptr<Slot>(new Slot(std::move(self)));
    } catch (...) {
        release();
        throw;
    }
}

void ProbeSlots::release() {
    {
        std::lock_guard lock(mutex_);
        --inUse_;
    }
    // Every waiting scan loop wakes: one that leaves because its task was cancelled must not
    // swallow the wake-up of another.
    freed_.notify_all();
}

std::size_t ProbeSlots::inUse() const {
    std::lock_guard lock(mutex_);
    return inUse_;
}

std::size_t ProbeSlots::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace tavrel::discovery
