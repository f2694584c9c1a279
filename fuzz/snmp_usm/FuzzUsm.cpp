// Feeds outside bytes to the SNMPv3 side of the engine: the v3 message model as the receive
// thread calls it, and the user-based security model at every level with a localized user, as
// an answer to an outstanding request would reach it. Nothing may crash or read out of bounds,
// and nothing unauthenticated may pass as authenticated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/snmp/MPv3.h"
#include "platform/snmp/SecurityModels.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"

using namespace platform::snmp;

namespace {

struct Setup {
    std::shared_ptr<USM> usm;
    std::shared_ptr<const security::UsmUser> user;
    MPv3 model;

    Setup() {
        security::SecurityProtocols::getInstance().addDefaultProtocols();
        usm = std::make_shared<USM>(security::SecurityProtocols::getInstance(),
                                    MPv3::createLocalEngineID({127, 0, 0, 1}), 0);
        SecurityModels::getInstance().addSecurityModel(usm);
        user = std::make_shared<const security::UsmUser>(
            *smi::OctetString::fromString("user"), security::HmacAuthenticationProtocol::SHA_ID,
            *smi::OctetString::fromString("authpass1"), security::AesPrivacyProtocol::AES128_ID,
            *smi::OctetString::fromString("privpass1"));
        // Rows for the engine IDs a fuzzed message is likely to name.
        usm->getUserTable().getLocalizedUser(smi::OctetString(std::vector<std::uint8_t>{0x80}),
                                             user);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup* setup = new Setup;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        (void)setup->model.prepareDataElements(bytes, UdpAddress({127, 0, 0, 1}, 161));
    } catch (const std::exception&) {
    }
    // The layout MPv3 finds, handed to the USM directly.
    try {
        smi::BerReader in(bytes);
        const auto outer = in.readHeader();
        const std::size_t base = in.position();
        smi::BerReader seq(in.readBytes(outer.length));
        seq.readPrimitive(smi::ber::INTEGER);
        seq.readConstructed(smi::ber::SEQUENCE);
        const auto security = seq.readHeader();
        const std::size_t offset = base + seq.position();
        seq.readBytes(security.length);
        const auto msgData = bytes.subspan(base + seq.position(), seq.remaining());
        for (int level = 1; level <= 3; ++level) {
            for (const auto& expected : {setup->user, std::shared_ptr<const security::UsmUser>()}) {
                try {
                    const auto result = setup->usm->processIncomingMessage(
                        {bytes, offset, security.length, level, msgData, expected, {}});
                    if (result.status == UsmStatus::OK && level > 1 && !result.user) std::abort();
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
