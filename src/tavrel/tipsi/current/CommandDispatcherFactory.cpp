#include "tavrel/tipsi/current/CommandDispatcherFactory.h"

#include "tavrel/tipsi/current/CommandDispatcherImpl.h"
#include "tavrel/tipsi/util/channels/SelectorOperator.h"

namespace tavrel::tipsi::current {

std::shared_ptr<CommandDispatcher> CommandDispatcherFactory::get(
    std::shared_ptr<MessageReceiver> messageReceiver) {
    auto selectorOperator = util::channels::SelectorOperator::create();
    selectorOperator->start();
    return CommandDispatcherImpl::create(selectorOperator, std::move(messageReceiver),
                                         CommandDispatcherImpl::createChannel(false));
}

}  // namespace tavrel::tipsi::current
