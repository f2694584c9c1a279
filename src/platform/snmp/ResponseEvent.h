// The outcome of one synchronous request: the request as sent, the answer PDU and the address
// of the peer that sent it (both absent when nothing answered in time), and the error that
// ended the request early (a cancellation), if any.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "platform/snmp/PDU.h"
#include "platform/snmp/UdpAddress.h"

namespace platform::snmp {

class ResponseEvent {
  public:
    ResponseEvent() = default;
    ResponseEvent(std::shared_ptr<const PDU> request, std::shared_ptr<const PDU> response,
                  std::optional<UdpAddress> peerAddress, std::exception_ptr error)
        : request_(std::move(request)),
          response_(std::move(response)),
          peerAddress_(peerAddress),
          error_(std::move(error)) {}

    const std::shared_ptr<const PDU>& getRequest() const noexcept { return request_; }
    const std::shared_ptr<const PDU>& getResponse() const noexcept { return response_; }
    const std::optional<UdpAddress>& getPeerAddress() const noexcept { return peerAddress_; }
    std::exception_ptr getError() const noexcept { return error_; }

  private:
    std::shared_ptr<const PDU> request_;
    std::shared_ptr<const PDU> response_;
    std::optional<UdpAddress> peerAddress_;
    std::exception_ptr error_;
};

}  // namespace platform::snmp
