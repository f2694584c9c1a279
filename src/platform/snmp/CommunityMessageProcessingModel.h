// The community-based message format shared by SNMPv1 and SNMPv2c:
// SEQUENCE { version INTEGER, community OCTET STRING, PDU }.
#pragma once

#include <memory>

#include "platform/snmp/MessageProcessingModel.h"
#include "platform/snmp/log/LogAdapter.h"

namespace platform::snmp {

class CommunityMessageProcessingModel : public MessageProcessingModel {
  public:
    int getID() const noexcept override { return version_; }
    bool isProtocolVersionSupported(int snmpVersion) const noexcept override {
        return snmpVersion == version_;
    }
    OutgoingMessage prepareOutgoingMessage(const Target& target, const PDU& pdu) override;
    std::optional<IncomingMessage> prepareDataElements(std::span<const std::uint8_t> message,
                                                       const UdpAddress& source) override;

  protected:
    CommunityMessageProcessingModel(int version, int securityModel, const char* loggerName);
    // Whether messages of this version may carry PDUs of that type.
    virtual bool carries(int pduType) const noexcept = 0;

  private:
    int version_;
    int securityModel_;
    std::shared_ptr<log::LogAdapter> logger_;
};

}  // namespace platform::snmp
