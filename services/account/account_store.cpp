/*
 * Keeps accounts by id, sessions by token digest and codes by a joined key in three maps. Lookups
 * hand out copies, so a change to an account reaches the map only through `put_account`. Removing
 * an account also clears the other two maps of its entries.
 */
#include "account_store.hpp"

#include <algorithm>

namespace quillex::account_service {

namespace {

// The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise share a
// key.
std::string code_key(const std::string& purpose, const std::string& key) { return purpose + "\n" + key; }

}  // namespace

// Finds removed devices too, so callers must look at `removed`. The pointer goes stale once
// `devices` grows or its account goes.
StoredDevice* StoredAccount::device(const std::string& device_id) {
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [&](const StoredDevice& device) { return device.id == device_id; });
  return found == devices.end() ? nullptr : &*found;
}

// Removed devices stay in the list but leave the count: three devices, one of them removed, give
// 2.
std::int64_t StoredAccount::devices_in_use() const {
  return std::count_if(devices.begin(), devices.end(),
                       [](const StoredDevice& device) { return !device.removed; });
}

// Scans the accounts and compares exactly, so letter case counts.
std::optional<StoredAccount> MemoryAccountStore::account_by_email(const std::string& email) {
  for (const auto& [id, account] : accounts_) {
    if (account.email == email) return account;
  }
  return std::nullopt;
}

std::optional<StoredAccount> MemoryAccountStore::account(const std::string& id) {
  const auto found = accounts_.find(id);
  if (found == accounts_.end()) return std::nullopt;
  return found->second;
}

void MemoryAccountStore::put_account(const StoredAccount& account) { accounts_[account.id] = account; }

void MemoryAccountStore::remove_account(const std::string& id) {
  // Copied before the erase, because the address is needed below to find the codes filed under it.
  const std::optional<StoredAccount> gone = account(id);
  accounts_.erase(id);
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.account_id == id; });
  if (!gone) return;
  for (const char* purpose : {"forgot", "email", "delete"}) {
    codes_.erase(code_key(purpose, gone->email));
    codes_.erase(code_key(purpose, id));
  }
}

void MemoryAccountStore::put_session(const std::string& token_digest, const StoredSession& session) {
  sessions_[token_digest] = session;
}

std::optional<StoredSession> MemoryAccountStore::session(const std::string& token_digest) {
  const auto found = sessions_.find(token_digest);
  if (found == sessions_.end()) return std::nullopt;
  return found->second;
}

// Both ids must match, so the account's other devices keep their sessions.
void MemoryAccountStore::end_sessions(const std::string& account_id, const std::string& device_id) {
  std::erase_if(sessions_, [&](const auto& entry) {
    return entry.second.account_id == account_id && entry.second.device_id == device_id;
  });
}

void MemoryAccountStore::put_code(const std::string& purpose, const std::string& key,
                                  const StoredCode& code) {
  codes_[code_key(purpose, key)] = code;
}

std::optional<StoredCode> MemoryAccountStore::code(const std::string& purpose, const std::string& key) {
  const auto found = codes_.find(code_key(purpose, key));
  if (found == codes_.end()) return std::nullopt;
  return found->second;
}

void MemoryAccountStore::remove_code(const std::string& purpose, const std::string& key) {
  codes_.erase(code_key(purpose, key));
}

}  // namespace quillex::account_service
