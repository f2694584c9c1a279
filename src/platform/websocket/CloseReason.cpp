#include "platform/websocket/CloseReason.h"

namespace platform::websocket {

std::string CloseReason::toString() const {
    std::string text = "CloseReason[" + std::to_string(code_);
    if (!reasonPhrase_.empty()) text += "," + reasonPhrase_;
    return text + "]";
}

}  // namespace platform::websocket
