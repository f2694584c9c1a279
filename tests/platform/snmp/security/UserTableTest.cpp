// USM users and the user table: validation, templates, localized rows per engine and
// credentials, removal, and pass-phrase keys made once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/DesPrivacyProtocol.h"
#include "platform/snmp/security/Hex.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/security/UsmUserTable.h"

namespace platform::snmp::security {
namespace {

using test::fromHex;
using test::toHex;

smi::OctetString text(std::string_view s) {
    return *smi::OctetString::fromString(s);
}

std::shared_ptr<const UsmUser> user(std::string_view name, std::string_view authPass = {},
                                    std::string_view privPass = {},
                                    const smi::OID& auth = HmacAuthenticationProtocol::SHA_ID,
                                    const smi::OID& priv = AesPrivacyProtocol::AES128_ID) {
    return std::make_shared<const UsmUser>(
        text(name), authPass.empty() ? std::nullopt : std::optional(auth), text(authPass),
        privPass.empty() ? std::nullopt : std::optional(priv), text(privPass));
}

// Counts the costly pass-phrase hashing of the protocol it stands in for.
class CountingProtocol final : public AuthenticationProtocol {
  public:
    explicit CountingProtocol(std::shared_ptr<const AuthenticationProtocol> inner)
        : inner_(std::move(inner)) {}
    const smi::OID& getID() const noexcept override { return inner_->getID(); }
    const char* getName() const noexcept override { return inner_->getName(); }
    std::size_t getAuthenticationCodeLength() const noexcept override {
        return inner_->getAuthenticationCodeLength();
    }
    std::size_t getDigestLength() const noexcept override { return inner_->getDigestLength(); }
    SecretBytes passwordToKey(std::span<const std::uint8_t> passphrase) const override {
        ++calls;
        return inner_->passwordToKey(passphrase);
    }
    SecretBytes localizeKey(const SecretBytes& key,
                            std::span<const std::uint8_t> engineID) const override {
        return inner_->localizeKey(key, engineID);
    }
    SecretBytes hash(std::span<const std::uint8_t> data) const override {
        return inner_->hash(data);
    }
    void authenticate(const SecretBytes& key, std::span<std::uint8_t> message,
                      std::size_t offset) const override {
        inner_->authenticate(key, message, offset);
    }
    bool isAuthentic(const SecretBytes& key, std::span<const std::uint8_t> message,
                     std::size_t offset) const override {
        return inner_->isAuthentic(key, message, offset);
    }
    mutable std::atomic<int> calls{0};

  private:
    std::shared_ptr<const AuthenticationProtocol> inner_;
};

class UserTableTest : public ::testing::Test {
  protected:
    UserTableTest() {
        protocols.addDefaultProtocols();
        protocols.addAuthenticationProtocol(counting);
    }
    SecurityProtocols protocols;
    std::shared_ptr<CountingProtocol> counting =
        std::make_shared<CountingProtocol>(HmacAuthenticationProtocol::sha1());
    UsmUserTable table{protocols};
    const smi::OctetString engineA{fromHex("80001f8880aabbccdd")};
    const smi::OctetString engineB{fromHex("80001f8880eeff0011")};
};

TEST(UsmUserTest, RefusesWhatRfc3414Forbids) {
    EXPECT_THROW(UsmUser(text(std::string(33, 'u'))), lang::IllegalArgumentException);
    EXPECT_NO_THROW(UsmUser(text(std::string(32, 'u'))));
    EXPECT_THROW(user("u", "seven77"), lang::IllegalArgumentException);
    EXPECT_THROW(user("u", "authpass", "seven77"), lang::IllegalArgumentException);
    EXPECT_NO_THROW(user("u", "eight888", "eight888"));
    EXPECT_THROW(
        UsmUser(text("u"), std::nullopt, {}, AesPrivacyProtocol::AES128_ID, text("privpass")),
        lang::IllegalArgumentException);
}

TEST(UsmUserTest, NoneProtocolsMeanNoProtocolAndPassphrasesNeverShow) {
    const UsmUser none(text("u"), SecurityProtocols::NO_AUTH_ID, text("x"),
                       SecurityProtocols::NO_PRIV_ID, text("y"));
    EXPECT_FALSE(none.getAuthenticationProtocol());
    EXPECT_FALSE(none.getPrivacyProtocol());
    EXPECT_EQ(none.getAuthenticationPassphrase().size(), 0u);

    const auto full = user("secretUser", "authSecret1", "privSecret1");
    const std::string shown = full->toString();
    EXPECT_NE(shown.find("secretUser"), std::string::npos);
    EXPECT_NE(shown.find("1.3.6.1.6.3.10.1.1.3"), std::string::npos);
    EXPECT_EQ(shown.find("authSecret1"), std::string::npos);
    EXPECT_EQ(shown.find("privSecret1"), std::string::npos);

    EXPECT_TRUE(full->sameAs(*user("secretUser", "authSecret1", "privSecret1")));
    EXPECT_FALSE(full->sameAs(*user("secretUser", "authSecret1", "privSecret2")));
    EXPECT_FALSE(full->sameAs(
        *user("secretUser", "authSecret1", "privSecret1", HmacAuthenticationProtocol::MD5_ID)));
}

TEST_F(UserTableTest, TemplatesAreReplacedByName) {
    table.addUser(user("alice", "firstpass"));
    table.addUser(user("bob"));
    table.addUser(user("alice", "secondpass"));
    ASSERT_TRUE(table.getUser(text("alice")));
    EXPECT_EQ(table.getUser(text("alice"))->user->getAuthenticationPassphrase().asChars(),
              "secondpass");
    EXPECT_EQ(table.getUser(text("alice"))->engineID.size(), 0u);
    EXPECT_FALSE(table.getUser(text("carol")));
    EXPECT_EQ(table.getUserEntries().size(), 2u);
}

TEST_F(UserTableTest, UnknownProtocolIsAClearError) {
    try {
        table.addUser(user("u", "authpass", {}, smi::OID::parse("1.3.6.1.4.1.99.1")));
        FAIL();
    } catch (const lang::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Unknown authentication protocol: 1.3.6.1.4.1.99.1");
    }
    EXPECT_THROW(table.addUser(user("u", "authpass", "privpass", HmacAuthenticationProtocol::SHA_ID,
                                    smi::OID::parse("1.3.6.1.6.3.10.1.2.3"))),
                 lang::IllegalArgumentException);
    EXPECT_TRUE(table.getUserEntries().empty());
    EXPECT_THROW(table.getLocalizedUser(
                     engineA, user("u", "authpass", {}, smi::OID::parse("1.3.6.1.4.1.99.1"))),
                 lang::IllegalArgumentException);
}

TEST_F(UserTableTest, LocalizedKeysMatchTheRfcVectors) {
    const smi::OctetString rfcEngine(fromHex("000000000000000000000002"));
    const auto entry = table.getLocalizedUser(
        rfcEngine, user("u", "maplesyrup", "maplesyrup", HmacAuthenticationProtocol::SHA_ID,
                        DesPrivacyProtocol::ID));
    EXPECT_EQ(toHex(entry->authenticationKey.view()), "6695febc9288e36282235fc7151f128497b38f3f");
    EXPECT_EQ(toHex(entry->privacyKey.view()), "6695febc9288e36282235fc7151f128497b38f3f");
    EXPECT_EQ(toHex(entry->engineID.value()), "000000000000000000000002");

    const auto extended = table.getLocalizedUser(
        rfcEngine, user("v", "maplesyrup", "maplesyrup", HmacAuthenticationProtocol::SHA_ID,
                        AesPrivacyProtocol::AES256_ID));
    EXPECT_EQ(toHex(extended->privacyKey.first(32)),
              "6695febc9288e36282235fc7151f128497b38f3f505e07eb9af25568fa1f5dbe");
}

TEST_F(UserTableTest, RowsBelongToEngineNameAndCredentials) {
    const auto first = user("alice", "firstpass", "privpass1");
    const auto second = user("alice", "secondpass", "privpass1");
    const auto a1 = table.getLocalizedUser(engineA, first);
    const auto a2 = table.getLocalizedUser(engineA, second);
    const auto b1 = table.getLocalizedUser(engineB, first);
    EXPECT_NE(a1, a2);
    EXPECT_FALSE(a1->authenticationKey.sameAs(a2->authenticationKey));
    EXPECT_FALSE(a1->authenticationKey.sameAs(b1->authenticationKey));
    // Asking again, also with an equal copy of the user, gives the same row.
    EXPECT_EQ(table.getLocalizedUser(engineA, user("alice", "firstpass", "privpass1")), a1);
    EXPECT_EQ(table.getLocalizedUsers(engineA, text("alice")).size(), 2u);
    EXPECT_EQ(table.getLocalizedUsers(engineB, text("alice")).size(), 1u);
    EXPECT_TRUE(table.getLocalizedUsers(engineB, text("bob")).empty());
    EXPECT_THROW(table.getLocalizedUser(smi::OctetString(), first), lang::IllegalArgumentException);
}

TEST_F(UserTableTest, RemovesOnlyTheRowsAsked) {
    table.addUser(user("alice", "firstpass"));
    table.getLocalizedUser(engineA, user("alice", "firstpass"));
    table.getLocalizedUser(engineA, user("alice", "otherpass"));
    table.getLocalizedUser(engineA, user("bob", "firstpass"));
    table.getLocalizedUser(engineB, user("alice", "firstpass"));
    ASSERT_EQ(table.getUserEntries().size(), 5u);

    EXPECT_EQ(table.removeAllUsers(text("alice"), engineA), 2u);
    EXPECT_EQ(table.removeAllUsers(text("alice"), engineA), 0u);
    EXPECT_EQ(table.getUserEntries().size(), 3u);
    EXPECT_TRUE(table.getUser(text("alice")));
    EXPECT_EQ(table.getLocalizedUsers(engineA, text("bob")).size(), 1u);
    EXPECT_EQ(table.getLocalizedUsers(engineB, text("alice")).size(), 1u);

    EXPECT_EQ(table.removeEngineUsers(engineA), 1u);
    EXPECT_EQ(table.removeEngineUsers(smi::OctetString(fromHex("0102"))), 0u);
    EXPECT_EQ(table.getUserEntries().size(), 2u);
    EXPECT_EQ(table.removeAllUsers(text("alice"), smi::OctetString()), 1u);
    EXPECT_FALSE(table.getUser(text("alice")));
}

TEST_F(UserTableTest, PassphraseKeysAreMadeOncePerProtocolAndPassphrase) {
    // The engine re-adds the template for every request and localizes it for every engine;
    // neither may repeat the megabyte of hashing.
    for (int round = 0; round < 3; ++round) {
        table.addUser(user("alice", "authpass1", "privpass1"));
        for (int engine = 0; engine < 20; ++engine) {
            table.getLocalizedUser(smi::OctetString(std::vector<std::uint8_t>{
                                       0x80, 0x01, static_cast<std::uint8_t>(engine)}),
                                   user("alice", "authpass1", "privpass1"));
        }
    }
    EXPECT_EQ(counting->calls.load(), 2);
    // The same pass phrase for another user or for privacy is the same key.
    table.getLocalizedUser(engineA, user("bob", "authpass1", "authpass1"));
    EXPECT_EQ(counting->calls.load(), 2);
    table.getLocalizedUser(engineA, user("bob", "authpass2", "authpass1"));
    EXPECT_EQ(counting->calls.load(), 3);
}

TEST_F(UserTableTest, ConcurrentLocalizationGivesOneRow) {
    constexpr int THREADS = 8;
    std::vector<std::shared_ptr<const UsmUserEntry>> seen(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                table.addUser(user("alice", "authpass1", "privpass1"));
                seen[i] = table.getLocalizedUser(engineA, user("alice", "authpass1", "privpass1"));
                table.getLocalizedUser(engineB, user("alice", "authpass1", "privpass1"));
                if (n % 10 == 0) table.removeAllUsers(text("alice"), engineB);
                table.getUserEntries();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& entry : seen) EXPECT_EQ(entry, seen.front());
    EXPECT_EQ(counting->calls.load(), 2);
}

}  // namespace
}  // namespace platform::snmp::security
