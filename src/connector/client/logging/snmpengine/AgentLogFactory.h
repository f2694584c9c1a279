// The agent's source of SNMP engine loggers: each engine component gets a new adapter over the
// agent's logger of the component's name, so adapters of one name share one logger.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connector/client/logging/snmpengine/AgentLogAdapter.h"
#include "platform/snmp/log/LogFactory.h"

namespace connector::client::logging::snmpengine {

class AgentLogFactory final : public platform::snmp::log::LogFactory {
  public:
    // The adapters over the loggers whose names were taken when the iterator was made; a
    // logger is made again if it no longer exists.
    class AgentLogAdapterIterator final : public platform::snmp::log::LogAdapterIterator {
      public:
        explicit AgentLogAdapterIterator(std::vector<std::string> loggerNames)
            : loggerNames_(std::move(loggerNames)) {}

        bool hasNext() override;
        // Throws NoSuchElementException when no name is left.
        std::shared_ptr<platform::snmp::log::LogAdapter> next() override;
        // Always throws UnsupportedOperationException.
        void remove() override;

      private:
        std::vector<std::string> loggerNames_;
        std::size_t position_ = 0;
    };

    // An adapter over the logger of that name (the engine passes its component's class name).
    std::shared_ptr<platform::snmp::log::LogAdapter> createLogger(std::string_view name) override;
    // An adapter over the root logger, the one with the empty name.
    std::shared_ptr<platform::snmp::log::LogAdapter> getRootLogger() override;
    // The loggers that exist now; later ones are not included.
    std::unique_ptr<platform::snmp::log::LogAdapterIterator> loggers() override;

  private:
    static std::shared_ptr<AgentLogAdapter> adapterOf(std::string_view name);
};

}  // namespace connector::client::logging::snmpengine
