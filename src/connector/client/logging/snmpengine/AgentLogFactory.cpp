#include "connector/client/logging/snmpengine/AgentLogFactory.h"

#include "platform/lang/Exceptions.h"
#include "platform/lang/NoSuchElementException.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/Logger.h"

namespace connector::client::logging::snmpengine {

namespace lang = platform::lang;
namespace engine = platform::snmp::log;

std::shared_ptr<AgentLogAdapter> AgentLogFactory::adapterOf(std::string_view name) {
    return std::shared_ptr<AgentLogAdapter>(
        new AgentLogAdapter(platform::logging::Logger::getLogger(name)));
}

std::shared_ptr<engine::LogAdapter> AgentLogFactory::createLogger(std::string_view name) {
    return adapterOf(name);
}

std::shared_ptr<engine::LogAdapter> AgentLogFactory::getRootLogger() {
    return adapterOf("");
}

std::unique_ptr<engine::LogAdapterIterator> AgentLogFactory::loggers() {
    return std::make_unique<AgentLogAdapterIterator>(
        platform::logging::LogManager::getLoggerNames());
}

bool AgentLogFactory::AgentLogAdapterIterator::hasNext() {
    return position_ < loggerNames_.size();
}

std::shared_ptr<engine::LogAdapter> AgentLogFactory::AgentLogAdapterIterator::next() {
    if (!hasNext()) throw lang::NoSuchElementException();
    return adapterOf(loggerNames_[position_++]);
}

void AgentLogFactory::AgentLogAdapterIterator::remove() {
    throw lang::UnsupportedOperationException("remove");
}

}  // namespace connector::client::logging::snmpengine
