#pragma once

// Where the local account service keeps its accounts, their devices, the sessions of those devices and the
// codes it mailed. An interface, so that a service past one machine could keep them in a database server;
// here they live in memory (`MemoryAccountStore`). Passwords are kept as slow salted hashes and sessions by
// the digest of their token: nothing here holds a secret in the clear. Not thread-safe: the service calls
// it under its own lock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillex::account_service {

struct StoredDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::int64_t created_at = 0;  // seconds since 1970, of the service's clock
  std::optional<std::int64_t> last_sync_at;
  bool removed = false;
};

struct StoredAccount {
  // A random UUID drawn once: the account's stable key, which the service also gives as appAccountToken.
  std::string id;
  std::string email;
  std::string lang;
  std::string password_hash;
  std::int64_t created_at = 0;
  std::int64_t device_limit = 3;
  std::vector<StoredDevice> devices;

  StoredDevice* device(const std::string& device_id);
  std::int64_t devices_in_use() const;
};

struct StoredSession {
  std::string account_id;
  std::string device_id;
  std::int64_t expires_at = 0;
};

// A code mailed to an address for one purpose ("forgot", "email", "delete").
struct StoredCode {
  std::string code;
  std::int64_t expires_at = 0;
  std::int64_t wrong_attempts = 0;
  // For an address change: the address the code was sent to.
  std::string new_email;
};

class AccountStore {
 public:
  virtual ~AccountStore() = default;

  virtual std::optional<StoredAccount> account_by_email(const std::string& email) = 0;
  virtual std::optional<StoredAccount> account(const std::string& id) = 0;
  // Inserts the account or replaces the one with its id.
  virtual void put_account(const StoredAccount& account) = 0;
  // Removes the account with its sessions and codes.
  virtual void remove_account(const std::string& id) = 0;

  // Sessions by the digest of their token.
  virtual void put_session(const std::string& token_digest, const StoredSession& session) = 0;
  virtual std::optional<StoredSession> session(const std::string& token_digest) = 0;
  // Ends the sessions of one device of an account.
  virtual void end_sessions(const std::string& account_id, const std::string& device_id) = 0;

  // Codes by purpose and the key they were asked under (an address, or an account id).
  virtual void put_code(const std::string& purpose, const std::string& key, const StoredCode& code) = 0;
  virtual std::optional<StoredCode> code(const std::string& purpose, const std::string& key) = 0;
  virtual void remove_code(const std::string& purpose, const std::string& key) = 0;

  // Reads again what the store keeps, after the writes of a request were dropped (see `Keeping`). A store in
  // memory alone has nothing to read.
  virtual void read_again() {}
};

class MemoryAccountStore final : public AccountStore {
 public:
  std::optional<StoredAccount> account_by_email(const std::string& email) override;
  std::optional<StoredAccount> account(const std::string& id) override;
  void put_account(const StoredAccount& account) override;
  void remove_account(const std::string& id) override;
  void put_session(const std::string& token_digest, const StoredSession& session) override;
  std::optional<StoredSession> session(const std::string& token_digest) override;
  void end_sessions(const std::string& account_id, const std::string& device_id) override;
  void put_code(const std::string& purpose, const std::string& key, const StoredCode& code) override;
  std::optional<StoredCode> code(const std::string& purpose, const std::string& key) override;
  void remove_code(const std::string& purpose, const std::string& key) override;

 private:
  std::map<std::string, StoredAccount> accounts_;
  std::map<std::string, StoredSession> sessions_;
  std::map<std::string, StoredCode> codes_;
};

}  // namespace quillex::account_service
