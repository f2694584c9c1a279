#include "platform/net/NameService.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

namespace platform::net {

namespace {

class SystemNameService final : public NameService {
  public:
    std::optional<std::string> getHostName(const selector::IpAddress& address) const override {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.family() == selector::IpAddress::Family::V4) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            std::memcpy(&v4->sin_addr, address.bytes(), 4);
            length = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            std::memcpy(&v6->sin6_addr, address.bytes(), 16);
            length = sizeof(sockaddr_in6);
        }
        std::array<char, NI_MAXHOST> host{};
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host.data(),
                        host.size(), nullptr, 0, NI_NAMEREQD) != 0)
            return std::nullopt;
        return std::string(host.data());
    }
};

}  // namespace

const NameService& NameService::system() {
    static const auto* instance = new SystemNameService();
    return *instance;
}

}  // namespace platform::net
