// One incoming PDU as the message dispatcher offers it to its command responders, with where it
// came from and under which message and security model it arrived.
#pragma once

#include <memory>

#include "platform/snmp/PDU.h"
#include "platform/snmp/UdpAddress.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

class TransportMapping;

class CommandResponderEvent {
  public:
    CommandResponderEvent(TransportMapping* transport, UdpAddress peerAddress,
                          std::shared_ptr<const PDU> pdu, int messageProcessingModel,
                          int securityModel, smi::OctetString securityName, int securityLevel,
                          std::int32_t matchKey)
        : transport_(transport),
          peerAddress_(peerAddress),
          pdu_(std::move(pdu)),
          messageProcessingModel_(messageProcessingModel),
          securityModel_(securityModel),
          securityName_(std::move(securityName)),
          securityLevel_(securityLevel),
          matchKey_(matchKey) {}

    TransportMapping* getTransportMapping() const noexcept { return transport_; }
    const UdpAddress& getPeerAddress() const noexcept { return peerAddress_; }
    // Never null for events the dispatcher offers.
    const std::shared_ptr<const PDU>& getPDU() const noexcept { return pdu_; }
    int getMessageProcessingModel() const noexcept { return messageProcessingModel_; }
    int getSecurityModel() const noexcept { return securityModel_; }
    const smi::OctetString& getSecurityName() const noexcept { return securityName_; }
    int getSecurityLevel() const noexcept { return securityLevel_; }
    // What pairs an answer with its request: the request id for the community models.
    std::int32_t getMatchKey() const noexcept { return matchKey_; }

    // A responder that handled the event marks it; later responders are not asked.
    bool isProcessed() const noexcept { return processed_; }
    void setProcessed(bool processed) noexcept { processed_ = processed; }

  private:
    TransportMapping* transport_;
    UdpAddress peerAddress_;
    std::shared_ptr<const PDU> pdu_;
    int messageProcessingModel_;
    int securityModel_;
    smi::OctetString securityName_;
    int securityLevel_;
    std::int32_t matchKey_;
    bool processed_ = false;
};

}  // namespace platform::snmp
