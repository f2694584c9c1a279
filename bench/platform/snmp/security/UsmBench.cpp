// The user-based security model's share of one SNMPv3 request, in process: the pass-phrase key
// (made once per user and pass phrase), the localized key (once per engine), and per message
// the code and the cipher, then a whole authPriv request secured and opened again.
//
//     build/<dir>/bench/platform/snmp/security/usm_bench
#include <benchmark/benchmark.h>

#include "platform/snmp/USM.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace {

namespace snmp = platform::snmp;
namespace security = platform::snmp::security;
namespace smi = platform::snmp::smi;

const std::vector<std::uint8_t> ENGINE_ID = {0x80, 0x00, 0x1f, 0x88, 0x80, 1, 2, 3, 4, 5, 6, 7, 8};

void passphraseKey(benchmark::State& state) {
    const auto sha = security::HmacAuthenticationProtocol::sha1();
    const std::vector<std::uint8_t> passphrase = {'s', 'h', 'a', 'a', 'u', 't',
                                                  'h', 'p', 'a', 's', 's'};
    for (auto _ : state) benchmark::DoNotOptimize(sha->passwordToKey(passphrase));
}
BENCHMARK(passphraseKey)->Unit(benchmark::kMillisecond);

void localizedKey(benchmark::State& state) {
    const auto sha = security::HmacAuthenticationProtocol::sha1();
    const security::SecretBytes key(std::vector<std::uint8_t>(20, 7));
    for (auto _ : state) benchmark::DoNotOptimize(sha->localizeKey(key, ENGINE_ID));
}
BENCHMARK(localizedKey);

void hmacSha96(benchmark::State& state) {
    const auto sha = security::HmacAuthenticationProtocol::sha1();
    const security::SecretBytes key(std::vector<std::uint8_t>(20, 7));
    std::vector<std::uint8_t> message(120, 0x42);
    for (auto _ : state) {
        sha->authenticate(key, message, 40);
        benchmark::DoNotOptimize(message.data());
    }
}
BENCHMARK(hmacSha96);

void aes128(benchmark::State& state) {
    const auto aes = security::AesPrivacyProtocol::aes128();
    const security::SecretBytes key(std::vector<std::uint8_t>(20, 7));
    const std::vector<std::uint8_t> plaintext(60, 0x42);
    for (auto _ : state) benchmark::DoNotOptimize(aes->encrypt(plaintext, key, 1, 2));
}
BENCHMARK(aes128);

// A GET of one OID at authPriv (SHA, AES) secured, then opened as the answer would be.
// One USM for all threads, as the engine has.
snmp::USM& sharedUsm() {
    static security::SecurityProtocols* protocols = [] {
        auto* p = new security::SecurityProtocols;
        p->addDefaultProtocols();
        return p;
    }();
    static snmp::USM* usm =
        new snmp::USM(*protocols, smi::OctetString(std::vector<std::uint8_t>{0x80, 0, 0, 1, 5}), 0);
    return *usm;
}

void authPrivRequest(benchmark::State& state) {
    snmp::USM& usm = sharedUsm();
    const auto user = std::make_shared<const security::UsmUser>(
        *smi::OctetString::fromString("shaaesUser"), security::HmacAuthenticationProtocol::SHA_ID,
        *smi::OctetString::fromString("shaauthpass"), security::AesPrivacyProtocol::AES128_ID,
        *smi::OctetString::fromString("aesprivpass"));
    const smi::OctetString engine(ENGINE_ID);
    usm.getTimeTable().checkTime(engine, 3, 1000);
    smi::BerWriter header;
    header.writeSigned(smi::ber::INTEGER, 3);
    const auto mark = header.begin(smi::ber::SEQUENCE);
    header.writeSigned(smi::ber::INTEGER, 12345);
    header.writeSigned(smi::ber::INTEGER, 65507);
    const std::uint8_t flags = 7;
    header.writePrimitive(smi::ber::OCTET_STRING, std::span(&flags, 1));
    header.writeSigned(smi::ber::INTEGER, 3);
    header.end(mark);
    // contextEngineID, contextName and a GET of sysName.0.
    const std::vector<std::uint8_t> scoped = {
        0x30, 0x2a, 0x04, 0x0d, 0x80, 0x00, 0x1f, 0x88, 0x80, 1,    2,    3,
        4,    5,    6,    7,    8,    0x04, 0x00, 0xa0, 0x19, 0x02, 0x01, 0x01,
        0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0e, 0x30, 0x0c, 0x06, 0x08,
        0x2b, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00};
    for (auto _ : state) {
        const auto whole = usm.generateRequestMessage(
            {header.bytes(), engine, user->getSecurityName(), 3, scoped, user});
        // Where the security parameters and the data lie.
        smi::BerReader in(whole);
        const auto outer = in.readHeader();
        const std::size_t base = in.position();
        smi::BerReader seq(in.readBytes(outer.length));
        seq.readPrimitive(smi::ber::INTEGER);
        seq.readConstructed(smi::ber::SEQUENCE);
        const auto sh = seq.readHeader();
        const std::size_t offset = base + seq.position();
        seq.readBytes(sh.length);
        const auto result = usm.processIncomingMessage(
            {whole, offset, sh.length, 3, std::span(whole).subspan(base + seq.position()), user,
             engine});
        if (result.status != snmp::UsmStatus::OK) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(result.scopedPdu.data());
    }
}
BENCHMARK(authPrivRequest)->Threads(1)->Threads(8)->Threads(64);

}  // namespace

BENCHMARK_MAIN();
