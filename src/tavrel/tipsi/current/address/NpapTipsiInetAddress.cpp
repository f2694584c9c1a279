#include "tavrel/tipsi/current/address/NpapTipsiInetAddress.h"

namespace tavrel::tipsi::current::address {

std::string NpapTipsiInetAddress::toString() const {
    return address_.toString() + "/" + std::to_string(printerNumber_);
}

}  // namespace tavrel::tipsi::current::address
