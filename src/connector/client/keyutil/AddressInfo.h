// The enrolment server's IPv4 address and port as an enrolment key names them, and the base
// address of the enrolment download derived from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace connector::client::keyutil {

class AddressInfo {
  public:
    AddressInfo(std::string ipAddress, std::int32_t port)
        : ipAddress_(std::move(ipAddress)), port_(port) {}

    // "a.b.c.d" or "a.b.c.d:port", each number in decimal with one to three digits (at most
    // 255) and the port at most 65535; port 80 when absent. Throws InvalidAddressException
    // "Invalid address provided: " + text for anything else.
    static AddressInfo parse(std::string_view text);

    const std::string& getIpAddress() const noexcept { return ipAddress_; }
    std::int32_t getPort() const noexcept { return port_; }

    // "https://" for the ports 443 and 8443, else "http://"; then the address, ":" and the port.
    std::string getUrlString() const;

    // ipAddress + "/" + port.
    std::string toString() const;

    friend bool operator==(const AddressInfo&, const AddressInfo&) = default;

  private:
    std::string ipAddress_;
    std::int32_t port_;
};

}  // namespace connector::client::keyutil
