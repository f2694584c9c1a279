// The USM user table: templates under the empty engine ID, one per user name, and the users
// localized for each authoritative engine. A localized row belongs to the engine ID, the user
// name and the user's protocols and pass phrases together, so users that share a name but not
// their pass phrases never use each other's keys. The pass-phrase keys behind the localized
// keys are made once per protocol and pass phrase.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/snmp/security/SecurityProtocols.h"
#include "platform/snmp/security/UsmUserEntry.h"

namespace platform::snmp::security {

class UsmUserTable {
  public:
    explicit UsmUserTable(const SecurityProtocols& protocols);
    UsmUserTable(const UsmUserTable&) = delete;
    UsmUserTable& operator=(const UsmUserTable&) = delete;

    // Adds the user as the template of its name, replacing an earlier one. Throws
    // lang::IllegalArgumentException for a protocol OID the registry does not know.
    std::shared_ptr<const UsmUserEntry> addUser(std::shared_ptr<const UsmUser> user);
    // Throws lang::IllegalArgumentException when the registry lacks one of the user's
    // protocols.
    void checkProtocols(const UsmUser& user) const;
    // The template of that name, or nullptr.
    std::shared_ptr<const UsmUserEntry> getUser(const smi::OctetString& userName) const;

    // The user localized for the engine, made and kept on first use. Throws
    // lang::IllegalArgumentException for an unknown protocol OID or an empty engine ID.
    std::shared_ptr<const UsmUserEntry> getLocalizedUser(
        const smi::OctetString& engineID, const std::shared_ptr<const UsmUser>& user);
    // Every localized row of that engine ID and user name (rows differ in their pass phrases).
    std::vector<std::shared_ptr<const UsmUserEntry>> getLocalizedUsers(
        const smi::OctetString& engineID, const smi::OctetString& userName) const;

    // Every row: the templates first, then the localized rows.
    std::vector<std::shared_ptr<const UsmUserEntry>> getUserEntries() const;
    // Removes the rows of that user name under that engine ID (the template for the empty
    // engine ID); returns how many.
    std::size_t removeAllUsers(const smi::OctetString& userName, const smi::OctetString& engineID);
    // Removes every row under that engine ID; returns how many.
    std::size_t removeEngineUsers(const smi::OctetString& engineID);

  private:
    struct PassphraseKey;
    // Engine ID and user name, their octets held as strings; looked up without copies.
    using RowKey = std::pair<std::string, std::string>;
    using RowView = std::pair<std::string_view, std::string_view>;
    struct RowOrder {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            const std::string_view a1 = a.first, b1 = b.first;
            if (a1 != b1) return a1 < b1;
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };

    std::shared_ptr<const AuthenticationProtocol> authProtocolOf(const UsmUser& user) const;
    std::shared_ptr<const PrivacyProtocol> privProtocolOf(const UsmUser& user) const;
    // Ku for the protocol and pass phrase, made once.
    SecretBytes passphraseKey(const AuthenticationProtocol& protocol,
                              const smi::OctetString& passphrase);

    const SecurityProtocols& protocols_;
    // Lock order: mutex_ and keysMutex_ are never held together; no key is ever made under
    // either.
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<const UsmUserEntry>, std::less<>> templates_;
    std::map<RowKey, std::vector<std::shared_ptr<const UsmUserEntry>>, RowOrder> localized_;

    std::mutex keysMutex_;
    // By protocol and pass phrase.
    std::map<std::pair<smi::OID, std::string>, std::shared_ptr<PassphraseKey>> passphraseKeys_;
};

}  // namespace platform::snmp::security
