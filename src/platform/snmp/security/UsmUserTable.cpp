#include "platform/snmp/security/UsmUserTable.h"

#include <algorithm>
#include <string>

#include "platform/lang/Exceptions.h"

namespace platform::snmp::security {

namespace {

// Pass-phrase keys kept at most; past this the cache starts afresh. Only a server that sends
// ever new pass phrases gets there.
constexpr std::size_t MAX_PASSPHRASE_KEYS = 1024;

}  // namespace

struct UsmUserTable::PassphraseKey {
    std::once_flag made;
    SecretBytes key;
};

UsmUserTable::UsmUserTable(const SecurityProtocols& protocols) : protocols_(protocols) {}

std::shared_ptr<const AuthenticationProtocol> UsmUserTable::authProtocolOf(
    const UsmUser& user) const {
    if (!user.getAuthenticationProtocol()) return nullptr;
    auto protocol = protocols_.getAuthenticationProtocol(*user.getAuthenticationProtocol());
    if (!protocol) {
        throw lang::IllegalArgumentException("Unknown authentication protocol: " +
                                             user.getAuthenticationProtocol()->toString());
    }
    return protocol;
}

std::shared_ptr<const PrivacyProtocol> UsmUserTable::privProtocolOf(const UsmUser& user) const {
    if (!user.getPrivacyProtocol()) return nullptr;
    auto protocol = protocols_.getPrivacyProtocol(*user.getPrivacyProtocol());
    if (!protocol) {
        throw lang::IllegalArgumentException("Unknown privacy protocol: " +
                                             user.getPrivacyProtocol()->toString());
    }
    return protocol;
}

void UsmUserTable::checkProtocols(const UsmUser& user) const {
    authProtocolOf(user);
    privProtocolOf(user);
}

std::shared_ptr<const UsmUserEntry> UsmUserTable::addUser(std::shared_ptr<const UsmUser> user) {
    if (!user) throw lang::NullPointerException("USM user");
    auto entry = std::make_shared<UsmUserEntry>();
    entry->authenticationProtocol = authProtocolOf(*user);
    entry->privacyProtocol = privProtocolOf(*user);
    entry->user = std::move(user);
    std::shared_ptr<const UsmUserEntry> result = entry;
    std::unique_lock lock(mutex_);
    templates_[std::string(entry->getUserName().asChars())] = result;
    return result;
}

std::shared_ptr<const UsmUserEntry> UsmUserTable::getUser(const smi::OctetString& userName) const {
    std::shared_lock lock(mutex_);
    auto it = templates_.find(userName.asChars());
    return it == templates_.end() ? nullptr : it->second;
}

SecretBytes UsmUserTable::passphraseKey(const AuthenticationProtocol& protocol,
                                        const smi::OctetString& passphrase) {
    std::shared_ptr<PassphraseKey> slot;
    {
        std::lock_guard lock(keysMutex_);
        if (passphraseKeys_.size() >= MAX_PASSPHRASE_KEYS) passphraseKeys_.clear();
        auto& found = passphraseKeys_[{protocol.getID(), std::string(passphrase.asChars())}];
        if (!found) found = std::make_shared<PassphraseKey>();
        slot = found;
    }
    // Made outside the lock: a megabyte of hashing must not hold up other users.
    std::call_once(slot->made, [&] { slot->key = protocol.passwordToKey(passphrase.value()); });
    return slot->key;
}

std::shared_ptr<const UsmUserEntry> UsmUserTable::getLocalizedUser(
    const smi::OctetString& engineID, const std::shared_ptr<const UsmUser>& user) {
    if (!user) throw lang::NullPointerException("USM user");
    if (engineID.size() == 0) {
        throw lang::IllegalArgumentException("Keys are localized for an engine ID, not for none");
    }
    const RowView key{engineID.asChars(), user->getSecurityName().asChars()};
    {
        std::shared_lock lock(mutex_);
        auto it = localized_.find(key);
        if (it != localized_.end()) {
            for (const auto& entry : it->second) {
                if (entry->user->sameAs(*user)) return entry;
            }
        }
    }
    auto entry = std::make_shared<UsmUserEntry>();
    entry->engineID = engineID;
    entry->user = user;
    entry->authenticationProtocol = authProtocolOf(*user);
    entry->privacyProtocol = privProtocolOf(*user);
    if (entry->authenticationProtocol) {
        const auto& auth = *entry->authenticationProtocol;
        entry->authenticationKey = auth.localizeKey(
            passphraseKey(auth, user->getAuthenticationPassphrase()), engineID.value());
        if (entry->privacyProtocol) {
            // The privacy key comes from its pass phrase through the authentication hash.
            entry->privacyKey = entry->privacyProtocol->extendKey(
                auth.localizeKey(passphraseKey(auth, user->getPrivacyPassphrase()),
                                 engineID.value()),
                auth);
        }
    }
    std::unique_lock lock(mutex_);
    auto& rows = localized_[RowKey{key.first, key.second}];
    for (const auto& existing : rows) {
        if (existing->user->sameAs(*user)) return existing;  // another thread was quicker
    }
    rows.push_back(entry);
    return entry;
}

std::vector<std::shared_ptr<const UsmUserEntry>> UsmUserTable::getLocalizedUsers(
    const smi::OctetString& engineID, const smi::OctetString& userName) const {
    std::shared_lock lock(mutex_);
    auto it = localized_.find(RowView{engineID.asChars(), userName.asChars()});
    if (it == localized_.end()) return {};
    return it->second;
}

std::vector<std::shared_ptr<const UsmUserEntry>> UsmUserTable::getUserEntries() const {
    std::shared_lock lock(mutex_);
    std::vector<std::shared_ptr<const UsmUserEntry>> out;
    for (const auto& [name, entry] : templates_) out.push_back(entry);
    for (const auto& [key, rows] : localized_) out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

std::size_t UsmUserTable::removeAllUsers(const smi::OctetString& userName,
                                         const smi::OctetString& engineID) {
    std::unique_lock lock(mutex_);
    if (engineID.size() == 0) return templates_.erase(std::string(userName.asChars()));
    auto it = localized_.find(RowView{engineID.asChars(), userName.asChars()});
    if (it == localized_.end()) return 0;
    const std::size_t removed = it->second.size();
    localized_.erase(it);
    return removed;
}

std::size_t UsmUserTable::removeEngineUsers(const smi::OctetString& engineID) {
    std::unique_lock lock(mutex_);
    if (engineID.size() == 0) {
        const std::size_t removed = templates_.size();
        templates_.clear();
        return removed;
    }
    std::size_t removed = 0;
    const std::string engine(engineID.asChars());
    for (auto it = localized_.lower_bound(RowKey{engine, {}});
         it != localized_.end() && it->first.first == engine;) {
        removed += it->second.size();
        it = localized_.erase(it);
    }
    return removed;
}

}  // namespace platform::snmp::security
