// Key derivation, authentication codes and ciphers against published and independently computed
// vectors, and the protocol registry.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <set>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/DesPrivacyProtocol.h"
#include "platform/snmp/security/Hex.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/security/SecurityProtocols.h"

namespace platform::snmp::security {
namespace {

using test::bytesOf;
using test::fromHex;
using test::toHex;

const auto MAPLESYRUP = bytesOf("maplesyrup");
const auto RFC_ENGINE_ID = fromHex("000000000000000000000002");

struct AuthCase {
    std::shared_ptr<const HmacAuthenticationProtocol> protocol;
    const char* opensslName;
    std::size_t codeLength;
    const char* passphraseKey;
    const char* localizedKey;
    // HMAC of bytes 0..199 with the code field at offset 50 zeroed, truncated.
    const char* code;
};

std::vector<AuthCase> authCases() {
    return {
        // RFC 3414 A.3.1 and A.3.2.
        {HmacAuthenticationProtocol::md5(), "MD5", 12, "9faf3283884e92834ebc9847d8edd963",
         "526f5eed9fcce26f8964c2930787d82b", "61cd42acd66c23a4e4f14b02"},
        {HmacAuthenticationProtocol::sha1(), "SHA1", 12, "9fb5cc0381497b3793528939ff788d5d79145211",
         "6695febc9288e36282235fc7151f128497b38f3f", "699664d1e65af8182a970a1b"},
        // The same derivation over the SHA-2 hashes (RFC 7860).
        {HmacAuthenticationProtocol::sha224(), "SHA224", 16,
         "282a5867ee9aac639ad59df9572c7d3ac0fbc13a905b6df07dbbf00b",
         "0bd8827c6e29f8065e08e09237f177e410f69b90e1782be682075674",
         "ac332cd377360a3f22be30ad86eb8b6a"},
        {HmacAuthenticationProtocol::sha256(), "SHA256", 24,
         "ab51014d1e077f6017df2b12bee5f5aa72993177e9bb569c4dff5a4ca0b4afac",
         "8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b",
         "5b741bf47afd2bba6aba92f4895624858b379eb2c6b4bf32"},
        {HmacAuthenticationProtocol::sha384(), "SHA384", 32,
         "e06eccdf2c68a06ed034723c9c26e0db3b669e1e2efed49150b55377a2e98f383c86fb836857444654b287c9"
         "3f51ff64",
         "3b298f16164a11184279d5432bf169e2d2a48307de02b3d3f7e2b4f36eb6f0455a53689a3937eea07319a633"
         "d2ccba78",
         "b6b6bd00d7737bd407dae2127632611cf707cfef539180f5bc69d87823351bef"},
        {HmacAuthenticationProtocol::sha512(), "SHA512", 48,
         "7e4396de5aadc77be853819b98c9406265b3a9c37cc3176569847a4e4f6fba63dd3a73d04924d31a63f95a60"
         "1f9385af6be4ed1b37f87d040f7c6ed6f8d38a91",
         "22a5a36cedfcc085807a128d7bc6c2382167ad6c0dbc5fdff856740f3d84c099ad1ea87a8db096714d9788bd"
         "544047c9021e4229ce27e4c0a69250adfcffbb0b",
         "1ed122d390339f2ac4d64f04f8385c02955938e636177f4a4308828c152eabd8be0297c8179800af2c7d2a54"
         "00c12387"},
    };
}

std::vector<std::uint8_t> sampleMessage() {
    std::vector<std::uint8_t> message(200);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
    return message;
}

TEST(AuthenticationProtocolTest, KeysAndCodesMatchTheVectors) {
    for (const auto& c : authCases()) {
        SCOPED_TRACE(c.protocol->getName());
        EXPECT_EQ(c.protocol->getAuthenticationCodeLength(), c.codeLength);
        const SecretBytes ku = c.protocol->passwordToKey(MAPLESYRUP);
        EXPECT_EQ(toHex(ku.view()), c.passphraseKey);
        const SecretBytes kul = c.protocol->localizeKey(ku, RFC_ENGINE_ID);
        EXPECT_EQ(toHex(kul.view()), c.localizedKey);
        EXPECT_EQ(c.protocol->getDigestLength(), kul.size());

        auto message = sampleMessage();
        c.protocol->authenticate(kul, message, 50);
        EXPECT_EQ(toHex(std::span(message).subspan(50, c.codeLength)), c.code);
        // Only the code field changed.
        const auto original = sampleMessage();
        EXPECT_TRUE(std::equal(message.begin(), message.begin() + 50, original.begin()));
        EXPECT_TRUE(std::equal(message.begin() + 50 + c.codeLength, message.end(),
                               original.begin() + 50 + c.codeLength));
        EXPECT_TRUE(c.protocol->isAuthentic(kul, message, 50));
    }
}

TEST(AuthenticationProtocolTest, CodeIsTheTruncatedHmacOfOpenSsl) {
    // A key longer than the hash block and one shorter: both paths of the key preparation.
    for (const auto& c : authCases()) {
        SCOPED_TRACE(c.protocol->getName());
        for (std::size_t keyLength : {std::size_t{5}, std::size_t{200}}) {
            SecretBytes key(keyLength);
            for (std::size_t i = 0; i < keyLength; ++i)
                key.data()[i] = static_cast<std::uint8_t>(i * 7);
            std::vector<std::uint8_t> message(333, 0xA5);
            message[0] = 0x30;
            c.protocol->authenticate(key, message, 280);
            std::vector<std::uint8_t> zeroed = message;
            std::fill_n(zeroed.begin() + 280, c.codeLength, 0);
            unsigned char expected[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            HMAC(EVP_get_digestbyname(c.opensslName), key.data(), static_cast<int>(key.size()),
                 zeroed.data(), zeroed.size(), expected, &length);
            EXPECT_EQ(toHex(std::span(message).subspan(280, c.codeLength)),
                      toHex(std::span(expected, c.codeLength)));
        }
    }
}

TEST(AuthenticationProtocolTest, RefusesChangedMessagesAndWrongKeys) {
    const auto protocol = HmacAuthenticationProtocol::sha1();
    const SecretBytes key =
        protocol->localizeKey(protocol->passwordToKey(MAPLESYRUP), RFC_ENGINE_ID);
    auto message = sampleMessage();
    protocol->authenticate(key, message, 50);
    ASSERT_TRUE(protocol->isAuthentic(key, message, 50));

    for (std::size_t at : {std::size_t{0}, std::size_t{55}, std::size_t{199}}) {
        auto changed = message;
        changed[at] ^= 0x01;
        EXPECT_FALSE(protocol->isAuthentic(key, changed, 50)) << at;
    }
    const SecretBytes other =
        protocol->localizeKey(protocol->passwordToKey(bytesOf("maplesyrup!")), RFC_ENGINE_ID);
    EXPECT_FALSE(protocol->isAuthentic(other, message, 50));
    // A code field reaching past the message is refused, never read.
    EXPECT_FALSE(protocol->isAuthentic(key, std::span(message).first(55), 50));
    EXPECT_THROW(protocol->authenticate(key, std::span(message).first(55), 50),
                 lang::IllegalArgumentException);
    EXPECT_THROW(protocol->passwordToKey({}), lang::IllegalArgumentException);
}

TEST(AuthenticationProtocolTest, PassphraseStreamIsExactForAnyLength) {
    // Lengths that divide the megabyte, that do not, and one longer than the internal run;
    // expected keys computed by Python hashlib over the repeated stream.
    const auto protocol = HmacAuthenticationProtocol::md5();
    EXPECT_EQ(toHex(protocol->passwordToKey(bytesOf("passwordpassword")).view()),
              "9f1626506dbd7540c8ce526070fb69f9");
    EXPECT_EQ(toHex(protocol->passwordToKey(bytesOf("abcdefghi")).view()),
              "4dd14ef4448271e6986f5b02e4dc114b");
    EXPECT_EQ(toHex(protocol->passwordToKey(std::vector<std::uint8_t>(4097, 'x')).view()),
              "b561f87202d04959e37588ee05cf5b10");
}

// Plaintext shaped like a ScopedPDU, its ciphertexts made with the openssl tool for boots 1,
// time 2 and salt a1..a8.
const auto PLAINTEXT = fromHex("3019040800000000000000020400a00b0201010201000201003000");
const auto SALT = fromHex("a1a2a3a4a5a6a7a8");

TEST(PrivacyProtocolTest, DecryptsKnownCiphertexts) {
    const auto md5 = HmacAuthenticationProtocol::md5();
    const auto sha1 = HmacAuthenticationProtocol::sha1();
    const SecretBytes md5Key(fromHex("526f5eed9fcce26f8964c2930787d82b"));
    const SecretBytes sha1Key(fromHex("6695febc9288e36282235fc7151f128497b38f3f"));
    struct Case {
        std::shared_ptr<const PrivacyProtocol> protocol;
        SecretBytes key;
        const char* ciphertext;
        std::size_t plaintextLength;
    };
    const std::vector<Case> cases = {
        {AesPrivacyProtocol::aes128(), md5Key,
         "a95ddf233f7b3eaa39a39079a8e7b9804021de015e154f50a1abff", PLAINTEXT.size()},
        {AesPrivacyProtocol::aes192(), AesPrivacyProtocol::aes192()->extendKey(md5Key, *md5),
         "d37ea6139a420e84831642bfd3894984a8fdc4a1a81281cb9ab638", PLAINTEXT.size()},
        {AesPrivacyProtocol::aes256(), AesPrivacyProtocol::aes256()->extendKey(sha1Key, *sha1),
         "3da185be6afdbb0454273f33687e7efbdaa0dac0ef23985daa01c0", PLAINTEXT.size()},
        // DES pads to whole blocks; the receiver reads the ScopedPDU's own length.
        {std::make_shared<const DesPrivacyProtocol>(), md5Key,
         "96b077507b948f8ba142a6134178c0148cd70918d13d967552bd8380e964adb5", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol->getName());
        const auto plaintext = c.protocol->decrypt(fromHex(c.ciphertext), c.key, 1, 2, SALT);
        ASSERT_TRUE(plaintext);
        ASSERT_EQ(plaintext->size(), c.plaintextLength);
        EXPECT_EQ(toHex(std::span(*plaintext).first(PLAINTEXT.size())), toHex(PLAINTEXT));
    }
}

TEST(PrivacyProtocolTest, ExtendsShortKeysByHashingWhatItHas) {
    // Kul' = Kul || H(Kul) || H(Kul || H(Kul)) ..., computed by Python hashlib.
    const auto md5 = HmacAuthenticationProtocol::md5();
    const auto sha1 = HmacAuthenticationProtocol::sha1();
    const SecretBytes md5Key(fromHex("526f5eed9fcce26f8964c2930787d82b"));
    const SecretBytes sha1Key(fromHex("6695febc9288e36282235fc7151f128497b38f3f"));
    EXPECT_EQ(toHex(AesPrivacyProtocol::aes192()->extendKey(md5Key, *md5).first(24)),
              "526f5eed9fcce26f8964c2930787d82bfa24a92467426c2f");
    EXPECT_EQ(toHex(AesPrivacyProtocol::aes256()->extendKey(sha1Key, *sha1).first(32)),
              "6695febc9288e36282235fc7151f128497b38f3f505e07eb9af25568fa1f5dbe");
    // Long enough keys stay as they are.
    const SecretBytes sha512Key(std::vector<std::uint8_t>(64, 7));
    EXPECT_TRUE(AesPrivacyProtocol::aes192()
                    ->extendKey(sha512Key, *HmacAuthenticationProtocol::sha512())
                    .sameAs(sha512Key));
    // AES-128 and DES know no extension.
    EXPECT_THROW(AesPrivacyProtocol::aes128()->extendKey(SecretBytes(10), *md5),
                 lang::IllegalArgumentException);
    EXPECT_THROW(DesPrivacyProtocol().extendKey(SecretBytes(10), *md5),
                 lang::IllegalArgumentException);
}

TEST(PrivacyProtocolTest, RoundTripsWithFreshSalts) {
    const std::vector<std::shared_ptr<const PrivacyProtocol>> protocols = {
        std::make_shared<const DesPrivacyProtocol>(), AesPrivacyProtocol::aes128(),
        AesPrivacyProtocol::aes192(), AesPrivacyProtocol::aes256()};
    const SecretBytes key(
        fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    for (const auto& protocol : protocols) {
        SCOPED_TRACE(protocol->getName());
        std::set<std::vector<std::uint8_t>> salts;
        for (std::size_t length :
             {std::size_t{1}, std::size_t{8}, std::size_t{27}, std::size_t{1500}}) {
            std::vector<std::uint8_t> plaintext(length);
            for (std::size_t i = 0; i < length; ++i)
                plaintext[i] = static_cast<std::uint8_t>(i * 3);
            const auto encrypted = protocol->encrypt(plaintext, key, 17, 123456);
            ASSERT_EQ(encrypted.privacyParameters.size(),
                      PrivacyProtocol::PRIVACY_PARAMETERS_LENGTH);
            salts.insert(encrypted.privacyParameters);
            // One byte of a stream cipher's output equals its input once in 256 salts.
            if (length >= 8) {
                EXPECT_NE(encrypted.ciphertext, plaintext);
            }
            const auto back = protocol->decrypt(encrypted.ciphertext, key, 17, 123456,
                                                encrypted.privacyParameters);
            ASSERT_TRUE(back);
            EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), back->begin()));
        }
        EXPECT_EQ(salts.size(), 4u);
    }
}

TEST(PrivacyProtocolTest, RefusesWhatCannotBeDecrypted) {
    const SecretBytes key(std::vector<std::uint8_t>(32, 1));
    const DesPrivacyProtocol des;
    const auto aes = AesPrivacyProtocol::aes128();
    const std::vector<std::uint8_t> blocks(16, 0x55);
    EXPECT_FALSE(des.decrypt(std::span(blocks).first(15), key, 0, 0, SALT));  // not whole blocks
    EXPECT_FALSE(des.decrypt({}, key, 0, 0, SALT));
    EXPECT_FALSE(des.decrypt(blocks, key, 0, 0, std::span(SALT).first(7)));
    EXPECT_FALSE(aes->decrypt(blocks, key, 0, 0, std::span(SALT).first(7)));
    EXPECT_FALSE(aes->decrypt({}, key, 0, 0, SALT));
    EXPECT_FALSE(aes->decrypt(blocks, SecretBytes(8), 0, 0, SALT));  // key too short
    EXPECT_THROW(aes->encrypt(blocks, SecretBytes(8), 0, 0), lang::IllegalArgumentException);
}

TEST(PrivacyProtocolTest, SingleDesStaysOutOfTheDefaultLibraryContext) {
    ASSERT_TRUE(DesPrivacyProtocol::isAvailable());
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    EXPECT_EQ(des, nullptr);
    EVP_CIPHER_free(des);
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
    EXPECT_NE(aes, nullptr);
    EVP_CIPHER_free(aes);
}

TEST(SecurityProtocolsTest, KnowsEveryProtocolByItsOid) {
    SecurityProtocols protocols;
    protocols.addDefaultProtocols();
    const std::vector<std::pair<const char*, const char*>> auth = {
        {"1.3.6.1.6.3.10.1.1.2", "MD5"},     {"1.3.6.1.6.3.10.1.1.3", "SHA"},
        {"1.3.6.1.6.3.10.1.1.4", "SHA-224"}, {"1.3.6.1.6.3.10.1.1.5", "SHA-256"},
        {"1.3.6.1.6.3.10.1.1.6", "SHA-384"}, {"1.3.6.1.6.3.10.1.1.7", "SHA-512"}};
    for (const auto& [oid, name] : auth) {
        const auto protocol = protocols.getAuthenticationProtocol(smi::OID::parse(oid));
        ASSERT_TRUE(protocol) << oid;
        EXPECT_STREQ(protocol->getName(), name);
        EXPECT_EQ(protocol->getID(), smi::OID::parse(oid));
    }
    const std::vector<std::tuple<const char*, const char*, std::size_t>> priv = {
        {"1.3.6.1.6.3.10.1.2.2", "DES", 16},
        {"1.3.6.1.6.3.10.1.2.4", "AES", 16},
        {"1.3.6.1.4.1.4976.2.2.1.1.1", "AES-192", 24},
        {"1.3.6.1.4.1.4976.2.2.1.1.2", "AES-256", 32},
        {"1.3.6.1.4.1.14832.1.3", "AES-192", 24},
        {"1.3.6.1.4.1.14832.1.4", "AES-256", 32}};
    for (const auto& [oid, name, keyLength] : priv) {
        const auto protocol = protocols.getPrivacyProtocol(smi::OID::parse(oid));
        ASSERT_TRUE(protocol) << oid;
        EXPECT_STREQ(protocol->getName(), name);
        EXPECT_EQ(protocol->getKeyLength(), keyLength);
        EXPECT_EQ(protocol->getID(), smi::OID::parse(oid));
    }
    EXPECT_FALSE(protocols.getAuthenticationProtocol(SecurityProtocols::NO_AUTH_ID));
    EXPECT_FALSE(protocols.getPrivacyProtocol(SecurityProtocols::NO_PRIV_ID));
    EXPECT_FALSE(protocols.getAuthenticationProtocol(smi::OID::parse("1.3.6.1.6.3.10.1.2.4")));
    EXPECT_FALSE(protocols.getPrivacyProtocol(smi::OID::parse("1.3.6.1.6.3.10.1.2.3")));
    // The process-wide registry starts empty and is the same object every time.
    EXPECT_EQ(&SecurityProtocols::getInstance(), &SecurityProtocols::getInstance());
}

}  // namespace
}  // namespace platform::snmp::security
