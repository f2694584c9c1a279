#include "tavrel/discovery/DiscoveryExecutorImpl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <string>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/logging/Logger.h"
#include "platform/selector/ChannelExceptions.h"
#include "tavrel/api/common/ConfigParam.h"

namespace tavrel::discovery {

namespace lang = platform::lang;
using api::common::ConfigParam;
using api::common::SnmpVersion;
using platform::logging::Level;
using Clock = std::chrono::steady_clock;

namespace {

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(DiscoveryExecutorImpl::LOGGER_NAME);
    return instance;
}

// Longer pauses than this (about 31 years) are taken as this, so that the deadline arithmetic
// cannot overflow the clock.
constexpr std::int64_t LONGEST_PAUSE_MS = 1'000'000'000'000;

Clock::time_point after(Clock::time_point start, std::int64_t millis) {
    return start + std::chrono::milliseconds(std::clamp<std::int64_t>(millis, 0, LONGEST_PAUSE_MS));
}

// What the probes of one scan share.
struct Scan {
    InternalDiscoveryRequest::Ptr request;
    std::shared_ptr<const AddressChecker> checker;
    api::common::discovery::NameResolver::Ptr resolver;
    // Finished probes; 64 bits, so that no range is too large for it.
    std::atomic<std::int64_t> finished{0};
};

// One probe, run on a pool thread. Its slot is given back when the task holding it goes.
void doCheck(Scan& scan, const std::string& addressString) {
    const InternalDiscoveryRequest& request = *scan.request;
    try {
        const platform::selector::IpAddress address = scan.resolver->resolve(addressString);
        if (scan.checker->check(address, request.getTimeout(), request.getQueryParam(),
                                *request.getConfigParams())) {
            request.getListener()->onFound(address);
        }
    } catch (const platform::selector::UnknownHostException&) {
        logger().log(Level::WARNING,
                     "Couldn't resolve hostname " + lang::sanitizeUtf8(addressString),
                     std::current_exception());
    } catch (const std::bad_alloc&) {
        throw;  // no probe failure but the process's: not counted, like any error
    } catch (...) {
        logger().log(Level::SEVERE,
                     "Unexpected exception checking " + lang::sanitizeUtf8(addressString),
                     std::current_exception());
    }
    const std::int64_t n = scan.finished.fetch_add(1, std::memory_order_acq_rel) + 1;
    request.getListener()->onProgress(static_cast<double>(n) /
                                      static_cast<double>(request.getCount()));
    if (n == request.getCount()) request.getListener()->onFinish();
}

}  // namespace

DiscoveryExecutorImpl::DiscoveryExecutorImpl(Checkers checkers,
                                             api::common::discovery::NameResolver::Ptr resolver,
                                             std::size_t maxProbesInFlight,
                                             std::chrono::milliseconds slotReuseGrace)
    : checkers_(std::move(checkers)),
      resolver_(std::move(resolver)),
      slots_(std::make_shared<ProbeSlots>(maxProbesInFlight, slotReuseGrace)) {
    bool hasV1 = false;
    for (const auto& [version, checker] : checkers_) {
        if (!version || !checker) throw lang::IllegalArgumentException("Incomplete checker entry");
        hasV1 = hasV1 || version == SnmpVersion::SNMP_V1();
    }
    if (!hasV1) throw lang::IllegalArgumentException("No address checker for SNMP_V1");
    if (!resolver_) throw lang::IllegalArgumentException("No name resolver");
}

const std::shared_ptr<const AddressChecker>& DiscoveryExecutorImpl::checkerFor(
    const lang::Map& config) const {
    SnmpVersion::Ptr version = ConfigParam::SNMP_VERSION()->get(config)->getValueAs<SnmpVersion>();
    if (!version) version = SnmpVersion::SNMP_V1();
    const std::shared_ptr<const AddressChecker>* v1 = nullptr;
    for (const auto& [registered, checker] : checkers_) {
        if (registered == version) return checker;
        if (registered == SnmpVersion::SNMP_V1()) v1 = &checker;
    }
    return *v1;
}

void DiscoveryExecutorImpl::perform(const std::shared_ptr<lang::Executor>& executor,
                                    const InternalDiscoveryRequest::Ptr& request) {
    if (!executor) throw lang::NullPointerException("executor is null");
    if (!request) throw lang::NullPointerException("request is null");
    auto scan = std::make_shared<Scan>();
    scan->request = request;
    scan->checker = checkerFor(*request->getConfigParams());
    scan->resolver = resolver_;

    Clock::time_point deadline = Clock::now();
    for (const lang::Ref& element : *request->getRange()) {
        const auto& range = static_cast<const api::common::discovery::AddressRange&>(*element);
        for (auto addresses = range.iterator(); addresses->hasNext();) {
            std::string address = addresses->next();
            bool waited = false;
            std::shared_ptr<ProbeSlots::Slot> slot = slots_->acquire(waited);
            // Pacing starts anew after a wait for a slot: the lost time is not made up.
            if (waited) deadline = Clock::now();
            try {
                executor->execute([scan, slot = std::move(slot), address = std::move(address)] {
                    doCheck(*scan, address);
                });
            } catch (const lang::RejectedExecutionException&) {
                logger().log(Level::FINE, "Exception sending discovery task",
                             std::current_exception());
                return;
            }
            // Measured from the previous deadline, so that oversleeping does not add up.
            deadline = after(deadline, request->getInterval());
            if (deadline <= Clock::now()) {
                lang::throwIfCancelled();
            } else if (!lang::sleepUntil(deadline)) {
                throw lang::InterruptedException("sleep interrupted");
            }
        }
    }
}

}  // namespace tavrel::discovery
