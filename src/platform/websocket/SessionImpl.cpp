#include "platform/websocket/SessionImpl.h"

#include <openssl/rand.h>

#include <array>
#include <random>

namespace platform::websocket {

namespace ws = boost::beast::websocket;

std::string randomSessionId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += HEX[bytes[i] >> 4];
        id += HEX[bytes[i] & 0x0F];
    }
    return id;
}

void checkCloseReason(const CloseReason& reason) {
    const std::uint16_t code = reason.getCode();
    // RFC 6455 section 7.4: the codes an endpoint may put into a close frame.
    const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                          (code >= 3000 && code <= 4999);
    if (!sendable)
        throw lang::IllegalArgumentException("Close code " + std::to_string(code) +
                                             " may not be sent");
    if (reason.getReasonPhrase().size() > 123)
        throw lang::IllegalArgumentException("A close reason holds at most 123 bytes");
}

CloseReason closeReasonFor(const boost::system::error_code& error,
                           const ws::close_reason& received) {
    if (error == ws::error::closed) {
        const std::uint16_t code =
            received.code == ws::close_code::none ? CloseReason::NO_STATUS_CODE : received.code;
        return CloseReason(code, std::string(received.reason.data(), received.reason.size()));
    }
    if (error == ws::error::message_too_big)
        return CloseReason(CloseReason::TOO_BIG, "Message too big");
    if (error == ws::error::bad_frame_payload)
        return CloseReason(CloseReason::NOT_CONSISTENT, "Text message is not UTF-8");
    if (error == ws::condition::protocol_violation)
        return CloseReason(CloseReason::PROTOCOL_ERROR, error.message());
    return CloseReason(CloseReason::CLOSED_ABNORMALLY, error.message());
}

logging::Logger& webSocketLogger() {
    static logging::Logger& logger =
        logging::Logger::getLogger("platform.websocket.WebSocketClient");
    return logger;
}

}  // namespace platform::websocket
