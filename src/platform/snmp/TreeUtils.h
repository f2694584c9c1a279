// Synchronous subtree walks over a session: GETNEXT for SNMPv1 targets, GETBULK (non-repeaters
// 0, max-repetitions 10 by default) otherwise, each request asking from the last identifier
// received, until an answer leaves the subtree, the MIB view ends, the device answers an error
// status, or the walk fails. One event per request.
#pragma once

#include <memory>
#include <vector>

#include "platform/snmp/PDUFactory.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/Target.h"
#include "platform/snmp/TreeEvent.h"
#include "platform/snmp/smi/OID.h"

namespace platform::snmp {

class TreeUtils {
  public:
    static constexpr int DEFAULT_MAX_REPETITIONS = 10;
    // With the order check off, how many requests in a row may fail to advance past the
    // identifier they asked from before the walk is ended with STATUS_WRONG_ORDER.
    static constexpr int DEFAULT_MAX_NON_ADVANCING = 10;

    // The session must outlive the walker.
    TreeUtils(Snmp& session, std::shared_ptr<PDUFactory> factory);

    void setMaxRepetitions(int n) noexcept { maxRepetitions_ = n; }
    int getMaxRepetitions() const noexcept { return maxRepetitions_; }
    // Off by default: identifiers that do not increase end the walk with STATUS_WRONG_ORDER.
    // When ignored, a walk still ends with that status once it asks again from an identifier
    // it has asked from before, or after too many requests in a row that did not advance.
    void setIgnoreLexicographicOrder(bool ignore) noexcept { ignoreOrder_ = ignore; }
    bool isIgnoreLexicographicOrder() const noexcept { return ignoreOrder_; }
    void setMaxNonAdvancing(int n) noexcept { maxNonAdvancing_ = n; }

    // Walks the subtree under `root`. A cancelled task ends the walk with the events so far.
    std::vector<TreeEvent> getSubtree(const Target& target, const smi::OID& root);

  private:
    Snmp& session_;
    std::shared_ptr<PDUFactory> factory_;
    int maxRepetitions_ = DEFAULT_MAX_REPETITIONS;
    int maxNonAdvancing_ = DEFAULT_MAX_NON_ADVANCING;
    bool ignoreOrder_ = false;
};

}  // namespace platform::snmp
