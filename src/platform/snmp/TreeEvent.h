// The outcome of one request of a subtree walk: the answering peer, a status and the bindings
// of the subtree it brought. Status 0 is a good batch, a positive status is the error status
// the device answered (2, noSuchName, ends SNMPv1 walks), a negative one a failure of the walk.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/snmp/PDU.h"
#include "platform/snmp/UdpAddress.h"
#include "platform/snmp/smi/VariableBinding.h"

namespace platform::snmp {

class TreeEvent {
  public:
    static constexpr int STATUS_OK = 0;
    static constexpr int STATUS_TIMEOUT = -1;
    // Identifiers that do not increase, or, with the order check off, a walk that does not
    // advance.
    static constexpr int STATUS_WRONG_ORDER = -2;
    static constexpr int STATUS_REPORT = -3;
    static constexpr int STATUS_IO_ERROR = -4;
    static constexpr int STATUS_EXCEPTION = -5;

    TreeEvent(int status, std::optional<UdpAddress> peerAddress,
              std::vector<smi::VariableBinding> vbs, std::shared_ptr<const PDU> report = nullptr,
              std::exception_ptr exception = nullptr)
        : status_(status),
          peerAddress_(peerAddress),
          vbs_(std::move(vbs)),
          report_(std::move(report)),
          exception_(std::move(exception)) {}

    int getStatus() const noexcept { return status_; }
    bool isError() const noexcept { return status_ != STATUS_OK; }
    // Absent when nothing answered.
    const std::optional<UdpAddress>& getPeerAddress() const noexcept { return peerAddress_; }
    const std::vector<smi::VariableBinding>& getVariableBindings() const noexcept { return vbs_; }
    // The REPORT PDU that ended the walk (STATUS_REPORT).
    const std::shared_ptr<const PDU>& getReportPDU() const noexcept { return report_; }
    std::exception_ptr getException() const noexcept { return exception_; }
    std::string getErrorMessage() const;

  private:
    int status_;
    std::optional<UdpAddress> peerAddress_;
    std::vector<smi::VariableBinding> vbs_;
    std::shared_ptr<const PDU> report_;
    std::exception_ptr exception_;
};

}  // namespace platform::snmp
