// The agent-server graphs of the JDK peer (tests/support/jdk/java/peer/WireCases.java), built
// from the agent's own values, and comparison of such values by meaning.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/lang/Object.h"

namespace wire_test {

struct WireCase {
    std::string name;
    std::function<platform::lang::Ref()> build;
    bool sameBytes;    // our writer must produce exactly the JDK's bytes
    bool jdkReadable;  // a JDK-written stream of it is one our catalogue accepts
};

const std::vector<WireCase>& wireCases();

// Registers the model classes with support::jdk::graphDifferences (once).
void registerModelComparison();

}  // namespace wire_test
