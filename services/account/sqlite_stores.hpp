#pragma once

// The local account service's state kept in one SQLite file, so that devices sync across its restarts. The
// accounts, sessions and codes are written through to the file as they change and read back whole when it
// opens. The journals stay in the core's in-memory journal service: every request that changed them is kept
// in the file in its order, and played again into a fresh service when the file opens.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "account_store.hpp"
#include "journal_store.hpp"
#include "store/sqlite.hpp"

namespace quillex::account_service {

class SqliteAccountStore final : public AccountStore {
 public:
  // Reads the accounts, sessions and codes the file holds (it is made when missing).
  static std::expected<std::unique_ptr<SqliteAccountStore>, std::string> open(
      std::shared_ptr<store::sqlite::Database> file);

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
  explicit SqliteAccountStore(std::shared_ptr<store::sqlite::Database> file) : file_(std::move(file)) {}

  std::shared_ptr<store::sqlite::Database> file_;
  MemoryAccountStore memory_;
};

class SqliteJournalStore final : public JournalStore {
 public:
  explicit SqliteJournalStore(std::shared_ptr<store::sqlite::Database> file) : file_(std::move(file)) {}

  journal::memory::MemorySession session(const std::string& account_id,
                                         const std::string& device_id) override;
  std::int64_t image_bytes(const std::string& account_id) override;
  void advance_days(std::int64_t days) override;
  void remove(const std::string& account_id) override;
  void record(const JournalChange& change) override;
  void replay(const std::function<void(const JournalChange&)>& apply) override;

 private:
  std::shared_ptr<store::sqlite::Database> file_;
  MemoryJournalStore memory_;
  bool replaying_ = false;
};

// The file at the path, with its tables; a message when it cannot be opened or is not such a file.
std::expected<std::shared_ptr<store::sqlite::Database>, std::string> open_state_file(const std::string& path);

}  // namespace quillex::account_service
