#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"

namespace tavrel::tipsi::current::address {

std::string NpapTipsiCommandId::toString() const {
    return address_.toString() + "#" + std::to_string(commandId_);
}

}  // namespace tavrel::tipsi::current::address
