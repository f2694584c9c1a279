// The server's endpoint paths.
#pragma once

#include <string_view>

namespace connector::api::v1 {

class Endpoints {
  public:
    Endpoints() = delete;

    // The WebSocket endpoint below the server URL, and the first segment of the enrolment
    // download path.
    static constexpr std::string_view V1_PATH = "/connector/v1";
    // The protocol version; nothing in the agent reads it.
    static constexpr std::string_view VERSION_1 = "v1";
};

}  // namespace connector::api::v1
