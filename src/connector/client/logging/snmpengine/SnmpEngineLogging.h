// Routes the SNMP engine's log output into the agent's logging. The bootstrap calls configure()
// once, before the first SNMP session exists; engine loggers handed out earlier keep writing
// where they did.
#pragma once

namespace connector::client::logging::snmpengine {

class SnmpEngineLogging final {
  public:
    SnmpEngineLogging() = delete;

    // Installs a new AgentLogFactory as the engine's process-wide log factory, replacing any
    // factory installed before.
    static void configure();
};

}  // namespace connector::client::logging::snmpengine
