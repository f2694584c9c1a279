// The probes that may be in flight at once, across every scan of one engine. A slot is taken
// before a probe is handed to the pool and given back when the probe, its device's query
// included, has ended; a scan loop that finds no free slot waits instead of asking the pool for
// yet another thread, so that a short interval cannot exhaust threads or memory.
//
// A slot given back is handed out again only after a short grace, the time the probe's thread
// needs to get back to the pool: otherwise the pool, finding no idle thread yet, would start
// another one for the next probe, and a burst of probes ending together would leave the pool
// well above the cap. Free slots are handed out oldest first, so the grace costs nothing
// while slots are plentiful.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace tavrel::discovery {

class ProbeSlots final : public std::enable_shared_from_this<ProbeSlots> {
  public:
    static constexpr std::chrono::milliseconds DEFAULT_REUSE_GRACE{10};

    // A taken slot; given back when the last copy of the holder goes.
    class Slot {
      public:
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { slots_->release(); }

      private:
        friend class ProbeSlots;
        explicit Slot(std::shared_ptr<ProbeSlots> slots) : slots_(std::move(slots)) {}
        std::shared_ptr<ProbeSlots> slots_;
    };

    // At least one slot.
    explicit ProbeSlots(std::size_t capacity,
                        std::chrono::steady_clock::duration reuseGrace = DEFAULT_REUSE_GRACE);

    // The slot that has been free longest, waiting for one when all are taken and for the
    // rest of its grace when it was given back only just; `waited` tells whether it had to.
    // Throws InterruptedException when the current task is cancelled while it waits.
    std::unique_ptr<Slot> acquire(bool& waited);

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t inUse() const;
    // The most slots taken at once so far.
    std::size_t peak() const;

  private:
    void release();

    const std::size_t capacity_;
    const std::chrono::steady_clock::duration reuseGrace_;
    mutable std::mutex mutex_;  // taken alone
    std::condition_variable_any freed_;
    // When each free slot was given back, oldest first.
    std::deque<std::chrono::steady_clock::time_point> free_;
    std::size_t peak_ = 0;
};

}  // namespace tavrel::discovery
