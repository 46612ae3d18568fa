#pragma once

// The local account service's state kept in one SQLite file, so that devices sync across its restarts. The
// accounts, sessions and codes are written through to the file as they change and read back whole when it
// opens. The journals stay in the core's in-memory journal service: every request that changed them is kept
// in the file in its order, and played again into a fresh service when the file opens. The writes of a
// request are one transaction of the file: when the file refuses one (its disk is full), none is kept, and
// the stores read again what the file holds.

#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "account_store.hpp"
#include "journal_store.hpp"
#include "keeping.hpp"
#include "store/sqlite.hpp"

namespace quillex::account_service {

// The file under both stores: its one connection, and the writes of a request kept as one transaction.
class StateFile final : public Keeping {
 public:
  // The file at the path, with its tables; a message when it cannot be opened or is not such a file.
  static std::expected<std::shared_ptr<StateFile>, std::string> open(const std::string& path);

  store::sqlite::Database& database() { return database_; }
  void begin() override;
  // One write of the request; once one was refused, the others are not tried. Whether it was made.
  bool write(std::string_view sql, std::initializer_list<store::sqlite::Value> params);
  Kept commit() override;
  Kept drop(const std::string& reason) override;

 private:
  explicit StateFile(store::sqlite::Database database) : database_(std::move(database)) {}

  store::sqlite::Database database_;
  // Why a write of the request was refused.
  std::optional<std::string> refused_;
};

class SqliteAccountStore final : public AccountStore {
 public:
  // Reads the accounts, sessions and codes the file holds (it is made when missing).
  static std::expected<std::unique_ptr<SqliteAccountStore>, std::string> open(
      std::shared_ptr<StateFile> file);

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
  void read_again() override;

 private:
  explicit SqliteAccountStore(std::shared_ptr<StateFile> file) : file_(std::move(file)) {}
  // What the file holds.
  std::expected<MemoryAccountStore, std::string> read();

  std::shared_ptr<StateFile> file_;
  MemoryAccountStore memory_;
};

class SqliteJournalStore final : public JournalStore {
 public:
  explicit SqliteJournalStore(std::shared_ptr<StateFile> file) : file_(std::move(file)) {}

  journal::memory::MemorySession session(const std::string& account_id,
                                         const std::string& device_id) override;
  std::int64_t image_bytes(const std::string& account_id) override;
  void advance_days(std::int64_t days) override;
  void note_change(const std::string& account_id, const std::string& journal, std::int64_t at) override;
  std::optional<std::int64_t> changed_at(const std::string& account_id, const std::string& journal) override;
  void remove(const std::string& account_id) override;
  void record(const JournalChange& change) override;
  void replay(const std::function<void(const JournalChange&)>& apply) override;

 private:
  std::shared_ptr<StateFile> file_;
  MemoryJournalStore memory_;
  bool replaying_ = false;
};

}  // namespace quillex::account_service
