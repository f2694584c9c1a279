// The scan engine behind a discovery task: walks every address of a request's ranges, probes
// each one on a pool that the caller gives, and reports found devices, progress and the end of
// the scan to the request's listener.
#pragma once

#include <memory>

#include "platform/lang/Executor.h"
#include "tavrel/discovery/InternalDiscoveryRequest.h"

namespace tavrel::discovery {

class DiscoveryExecutor {
  public:
    virtual ~DiscoveryExecutor() = default;

    // Runs the scan loop on the calling thread and returns after the last submission's pause,
    // usually while probes still run on `executor`. A refusal of `executor` ends the loop
    // quietly; a cancellation of the calling task ends it with InterruptedException.
    virtual void perform(const std::shared_ptr<platform::lang::Executor>& executor,
                         const InternalDiscoveryRequest::Ptr& request) = 0;

  protected:
    DiscoveryExecutor() = default;
};

}  // namespace tavrel::discovery
