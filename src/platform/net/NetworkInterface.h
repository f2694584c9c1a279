// A network interface of the host as the system reported it when the interfaces were listed:
// its name, its state flags and its addresses in the system's order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/net/InterfaceAddress.h"

namespace platform::net {

class NetworkInterface {
  public:
    struct Flags {
        bool loopback = false;
        bool pointToPoint = false;
        // An alias of another interface ("eth0:1"), carrying addresses of its own.
        bool isVirtual = false;
        // Administratively up with a working link.
        bool up = false;
    };

    NetworkInterface(std::string name, Flags flags, std::vector<InterfaceAddress> addresses)
        : name_(std::move(name)), flags_(flags), addresses_(std::move(addresses)) {}

    const std::string& getName() const noexcept { return name_; }
    bool isLoopback() const noexcept { return flags_.loopback; }
    bool isPointToPoint() const noexcept { return flags_.pointToPoint; }
    bool isVirtual() const noexcept { return flags_.isVirtual; }
    bool isUp() const noexcept { return flags_.up; }
    const std::vector<InterfaceAddress>& getInterfaceAddresses() const noexcept {
        return addresses_;
    }

  private:
    std::string name_;
    Flags flags_;
    std::vector<InterfaceAddress> addresses_;
};

}  // namespace platform::net
