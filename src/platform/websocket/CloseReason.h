// Why a WebSocket session closed: the close code and the reason phrase of the close frame, or
// one of the codes that stand for closes without a frame (1005, 1006).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::websocket {

class CloseReason {
  public:
    static constexpr std::uint16_t NORMAL_CLOSURE = 1000;
    static constexpr std::uint16_t GOING_AWAY = 1001;
    static constexpr std::uint16_t PROTOCOL_ERROR = 1002;
    // A close frame without a code (never sent).
    static constexpr std::uint16_t NO_STATUS_CODE = 1005;
    // The connection ended without a close handshake (never sent).
    static constexpr std::uint16_t CLOSED_ABNORMALLY = 1006;
    static constexpr std::uint16_t NOT_CONSISTENT = 1007;
    static constexpr std::uint16_t TOO_BIG = 1009;

    CloseReason(std::uint16_t code, std::string reasonPhrase)
        : code_(code), reasonPhrase_(std::move(reasonPhrase)) {}

    std::uint16_t getCode() const noexcept { return code_; }
    const std::string& getReasonPhrase() const noexcept { return reasonPhrase_; }

    // "CloseReason[1000,Agent shutdown]", or "CloseReason[1006]" without a phrase.
    std::string toString() const;

    friend bool operator==(const CloseReason&, const CloseReason&) = default;

  private:
    std::uint16_t code_;
    std::string reasonPhrase_;
};

}  // namespace platform::websocket
