// Datagrams from anyone reach the TIPSI readers and the answer reassembly: feed them arbitrary
// bytes. An input is a run of datagrams, each a length byte and that many bytes; every
// datagram is read as the dispatcher reads it (at most 2048 bytes), and the packets of
// printer responses go through a collector that awaits every transaction it sees.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Exceptions.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"
#include "tavrel/tipsi/current/npap/NpapEncapsulationHeaderReader.h"
#include "tavrel/tipsi/current/npap/NpapHostCommandEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseEncapsulationHeader.h"
#include "tavrel/tipsi/current/packet/MessageBuilder.h"
#include "tavrel/tipsi/current/packet/MessageSplitter.h"
#include "tavrel/tipsi/current/packet/Packet.h"
#include "tavrel/tipsi/current/packet/PacketsCollector.h"
#include "tavrel/tipsi/current/packet/UnsortedPacketsCollector.h"

namespace {

using namespace tavrel::tipsi::current;
namespace lang = platform::lang;

constexpr std::size_t CAP = 4096;

void checkRoundTrip(const std::shared_ptr<const tavrel::api::common::tipsi::message::Message>& m) {
    // A reassembled message splits into packets that build the same message again.
    packet::MessageBuilder builder;
    std::shared_ptr<const tavrel::api::common::tipsi::message::Message> again;
    for (auto& p : packet::MessageSplitter::split(*m, 512)) {
        if (again) std::abort();
        again = builder.put(p);
    }
    if (!again || !again->equals(*m)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    packet::UnsortedPacketsCollector responses(CAP);
    packet::PacketsCollector commands(CAP);
    std::unordered_set<address::NpapTipsiCommandId> awaited;
    std::vector<std::shared_ptr<tavrel::tipsi::util::Registration>> registrations;
    const address::NpapTipsiInetAddress source(platform::selector::IpAddress::loopback(), 1);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        std::vector<std::uint8_t> datagram(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        if (datagram.size() > 2048) datagram.resize(2048);
        auto buffer = lang::ByteBuffer::wrap(datagram);
        try {
            auto header = npap::NpapEncapsulationHeaderReader::readHeader(buffer);
            if (header->getPrinterId() < 1 || header->getPrinterId() > 9) std::abort();
            if (auto r = dynamic_cast<const npap::NpapPrinterResponseEncapsulationHeader*>(
                    header.get())) {
                if (r->getEncapsulationPacketSequenceNumber() < 0 ||
                    r->getEncapsulationPacketSequenceNumber() > 65535)
                    std::abort();
                address::NpapTipsiCommandId id(
                    address::NpapTipsiInetAddress(source.getInetSocketAddress(), r->getPrinterId()),
                    static_cast<std::int32_t>(r->getTransactionId()));
                if (awaited.insert(id).second)
                    registrations.push_back(responses.startCollecting(id));
                auto p = packet::Packet::readResponsePacket(buffer);
                if (p.getDataField().size() > datagram.size()) std::abort();
                auto message = responses.handlePartialMessage(
                    id, std::move(p),
                    static_cast<std::int16_t>(r->getEncapsulationPacketSequenceNumber()));
                if (message) {
                    if (message->getData()->bytes().size() > CAP) std::abort();
                    checkRoundTrip(message);
                }
            } else if (auto h = dynamic_cast<const npap::NpapHostCommandEncapsulationHeader*>(
                           header.get())) {
                address::NpapTipsiCommandId id(source,
                                               static_cast<std::int32_t>(h->getTransactionId()));
                auto message =
                    commands.handlePartialMessage(id, packet::Packet::readCommandPacket(buffer));
                if (message) checkRoundTrip(message);
            }
        } catch (const lang::Throwable&) {
            // The readers' failures: the dispatcher logs these and drops the datagram.
        }
        if (responses.heldLength() > CAP * awaited.size()) std::abort();
    }
    for (auto& registration : registrations) registration->cancel();
    if (responses.collections() != 0) std::abort();
    return 0;
}
