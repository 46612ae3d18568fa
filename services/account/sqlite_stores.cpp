/*
 * Keeps accounts, sessions, codes and journal changes in SQLite, with copies in memory that answer
 * the reads. Both stores write through one StateFile, whose begin, write and commit or drop frame
 * a request; the first refused write makes the later ones do nothing. An account change reaches
 * memory once its write was made, and since a later write of the same request may still be
 * refused, read_again rebuilds memory from the file. Journal changes are appended as requests and
 * replayed in their order, because the journals themselves are not stored.
 */
#include "sqlite_stores.hpp"

#include <iostream>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::account_service {

namespace {

using store::sqlite::Database;
using store::sqlite::Value;

// Each record column holds the whole item as JSON; the columns beside it are there for keys and
// for the DELETE statements. IF NOT EXISTS lets this run at every opening. The growing n gives the
// order in which changes are replayed.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (digest TEXT PRIMARY KEY, account TEXT NOT NULL, device TEXT NOT NULL,
                                     record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS codes (purpose TEXT NOT NULL, owner TEXT NOT NULL, record TEXT NOT NULL,
                                  PRIMARY KEY (purpose, owner));
CREATE TABLE IF NOT EXISTS journal_changes (n INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,
                                            device TEXT NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL,
                                            body BLOB NOT NULL, at INTEGER);
)";
// A file of before the changes' times: its changes are played again without one.
constexpr std::string_view kChangeTimes = "ALTER TABLE journal_changes ADD COLUMN at INTEGER";

// A missing member and one that is not a number both give nullopt, so the caller chooses the
// default, or keeps the absence as it does for lastSyncAt.
std::optional<std::int64_t> integer(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  const auto number = member ? member->as_number() : std::nullopt;
  if (!number) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// A missing member or one of another type reads as the empty string; callers cannot tell these
// from a text that was empty.
std::string text(const json::Read& object, std::string_view key) {
  const json::Read* member = object.get(key);
  return member && member->as_string() ? *member->as_string() : std::string();
}

// The member names written here are the ones account_of reads back. A name changed on one side
// alone would silently turn into a default when the file is next opened.
std::string account_record(const StoredAccount& account) {
  json::Array devices;
  for (const StoredDevice& device : account.devices) {
    json::Object members{{"id", json::Value(device.id)},
                         {"name", json::Value(device.name)},
                         {"platform", json::Value(device.platform)},
                         {"createdAt", json::Value(device.created_at)},
                         {"removed", json::Value(device.removed)}};
    // Left out for a device without a sync, so that reading the record gives nullopt again and not
    // a time of 0.
    if (device.last_sync_at) members.emplace("lastSyncAt", json::Value(*device.last_sync_at));
    devices.push_back(json::Value(std::move(members)));
  }
  return json::canonical(json::object({{"id", json::Value(account.id)},
                                       {"email", json::Value(account.email)},
                                       {"lang", json::Value(account.lang)},
                                       {"passwordHash", json::Value(account.password_hash)},
                                       {"createdAt", json::Value(account.created_at)},
                                       {"deviceLimit", json::Value(account.device_limit)},
                                       {"devices", json::Value(std::move(devices))}}));
}

// Gives nullopt when the record is not a JSON object. Missing members do not refuse it: texts
// become empty, createdAt 0 and deviceLimit 1.
std::optional<StoredAccount> account_of(std::string_view record) {
  const std::optional<json::Read> read = json::parse(record);
  if (!read || !read->as_object()) return std::nullopt;
  StoredAccount account{text(*read, "id"),
                        text(*read, "email"),
                        text(*read, "lang"),
                        text(*read, "passwordHash"),
                        integer(*read, "createdAt").value_or(0),
                        integer(*read, "deviceLimit").value_or(1),
                        {}};
  if (const json::Read* devices = read->get("devices"); devices && devices->as_array()) {
    for (const json::Read& item : *devices->as_array()) {
      // A device counts as removed when the member is the boolean true; a missing member or
      // another type leaves it in use.
      const json::Read* removed = item.get("removed");
      account.devices.push_back(StoredDevice{text(item, "id"), text(item, "name"), text(item, "platform"),
                                             integer(item, "createdAt").value_or(0),
                                             integer(item, "lastSyncAt"),
                                             removed && removed->as_bool() == true});
    }
  }
  return account;
}

std::string session_record(const StoredSession& session) {
  return json::canonical(json::object({{"account", json::Value(session.account_id)},
                                       {"device", json::Value(session.device_id)},
                                       {"expiresAt", json::Value(session.expires_at)}}));
}

std::string code_record(const StoredCode& code) {
  return json::canonical(json::object({{"code", json::Value(code.code)},
                                       {"expiresAt", json::Value(code.expires_at)},
                                       {"wrongAttempts", json::Value(code.wrong_attempts)},
                                       {"newEmail", json::Value(code.new_email)}}));
}

// A column that holds no text, such as a NULL, reads as the empty string.
std::string text_at(const store::sqlite::Row& row, std::size_t column) {
  const std::string* value = store::sqlite::as_text(row[column]);
  return value ? *value : std::string();
}

}  // namespace

// Opens the database, makes missing tables, then adds the time column to a table that lacks it.
// Each step's failure returns SQLite's message, and the half-opened database closes with the local
// value.
std::expected<std::shared_ptr<StateFile>, std::string> StateFile::open(const std::string& path) {
  auto opened = Database::open(path);
  if (!opened) return std::unexpected(opened.error().message);
  if (auto made = opened->execute(kSchema); !made) return std::unexpected(made.error().message);
  // A probe: the statement fails when the column does not exist, and LIMIT 0 means no row is read
  // when it does. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so it cannot add
  // the column.
  if (!opened->execute("SELECT at FROM journal_changes LIMIT 0")) {
    if (auto added = opened->execute(kChangeTimes); !added) return std::unexpected(added.error().message);
  }
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<StateFile>(new StateFile(std::move(*opened)));
}

// Forgets the previous request's refusal first. A BEGIN that fails counts as a refusal itself, so
// the writes that follow are skipped instead of being made outside a transaction, and commit ends
// in drop.
void StateFile::begin() {
  refused_.reset();
  if (auto begun = database_.execute("BEGIN"); !begun) refused_ = begun.error().message;
}

// Remembers the first refusal's message, which commit later reports. The early return matters:
// SQLite may have ended the transaction on the error, and a further write would then be kept on
// its own.
bool StateFile::write(std::string_view sql, std::initializer_list<Value> params) {
  if (refused_) return false;
  auto written = database_.run(sql, params);
  if (!written) refused_ = written.error().message;
  return written.has_value();
}

// Succeeds when no write was refused and COMMIT itself went through; a full disk may show up as
// late as that. Otherwise the result is drop's error.
Kept StateFile::commit() {
  if (refused_) return drop(*refused_);
  if (auto committed = database_.execute("COMMIT"); !committed) return drop(committed.error().message);
  return {};
}

// Undoes what the transaction still holds, logs the reason and returns it as the error, so a
// caller can return this result directly.
Kept StateFile::drop(const std::string& reason) {
  // SQLite has already rolled back a transaction that a full disk or an I/O error ended.
  if (database_.in_transaction()) (void)database_.execute("ROLLBACK");
  std::cerr << "quillex_account_service: the state file could not keep a request's changes: " << reason
            << "\n";
  return std::unexpected(reason);
}

std::expected<std::unique_ptr<SqliteAccountStore>, std::string> SqliteAccountStore::open(
    std::shared_ptr<StateFile> file) {
  // The constructor is private, so std::make_unique cannot be used. The store is handed out only
  // after its memory was filled from the file.
  std::unique_ptr<SqliteAccountStore> store(new SqliteAccountStore(std::move(file)));
  auto read = store->read();
  if (!read) return std::unexpected(read.error());
  store->memory_ = std::move(*read);
  return store;
}

// Builds a separate memory store and leaves memory_ alone, so a failed read does not leave a
// half-filled copy in use. Account records that are not JSON objects, and session or code records
// that do not parse, are skipped; an SQLite error fails the whole read.
std::expected<MemoryAccountStore, std::string> SqliteAccountStore::read() {
  MemoryAccountStore memory;
  Database& file = file_->database();
  auto accounts = file.each_row("SELECT record FROM accounts", {}, [&](store::sqlite::Row& row) {
    if (auto account = account_of(text_at(row, 0))) memory.put_account(*account);
    return store::sqlite::Result<void>();
  });
  auto sessions = file.each_row("SELECT digest, record FROM sessions", {}, [&](store::sqlite::Row& row) {
    if (const auto read = json::parse(text_at(row, 1))) {
      memory.put_session(text_at(row, 0), StoredSession{text(*read, "account"), text(*read, "device"),
                                                        integer(*read, "expiresAt").value_or(0)});
    }
    return store::sqlite::Result<void>();
  });
  auto codes = file.each_row("SELECT purpose, owner, record FROM codes", {}, [&](store::sqlite::Row& row) {
    if (const auto read = json::parse(text_at(row, 2))) {
      memory.put_code(text_at(row, 0), text_at(row, 1),
                      StoredCode{text(*read, "code"), integer(*read, "expiresAt").value_or(0),
                                 integer(*read, "wrongAttempts").value_or(0), text(*read, "newEmail")});
    }
    return store::sqlite::Result<void>();
  });
  for (const auto* read : {&accounts, &sessions, &codes}) {
    if (!*read) return std::unexpected(read->error().message);
  }
  return memory;
}

// Throws away memory changes whose writes the file did not keep. If the file cannot be read, the
// failure is logged and the present copy stays.
void SqliteAccountStore::read_again() {
  auto read = this->read();
  if (!read) {
    std::cerr << "quillex_account_service: the state file cannot be read again: " << read.error() << "\n";
    return;
  }
  memory_ = std::move(*read);
}

std::optional<StoredAccount> SqliteAccountStore::account_by_email(const std::string& email) {
  return memory_.account_by_email(email);
}

std::optional<StoredAccount> SqliteAccountStore::account(const std::string& id) {
  return memory_.account(id);
}

void SqliteAccountStore::put_account(const StoredAccount& account) {
  // The file comes first, and memory follows only when the write was made. The other changing
  // methods of this store keep the same order.
  if (file_->write("INSERT OR REPLACE INTO accounts (id, record) VALUES (?, ?)",
                   {Value(account.id), Value(account_record(account))})) {
    memory_.put_account(account);
  }
}

void SqliteAccountStore::remove_account(const std::string& id) {
  // Taken before anything is deleted, because the e-mail address is needed for the codes below and
  // memory forgets it at the end.
  const std::optional<StoredAccount> gone = memory_.account(id);
  // Codes may be kept under the account's id or its address, so both are matched; for an account
  // not in memory the id stands in twice. The && chain stops at the first refusal, and memory then
  // keeps the account.
  if (file_->write("DELETE FROM accounts WHERE id = ?", {Value(id)}) &&
      file_->write("DELETE FROM sessions WHERE account = ?", {Value(id)}) &&
      file_->write("DELETE FROM codes WHERE owner = ? OR owner = ?",
                   {Value(id), Value(gone ? gone->email : id)})) {
    memory_.remove_account(id);
  }
}

void SqliteAccountStore::put_session(const std::string& token_digest, const StoredSession& session) {
  // The account and device are also columns of their own, so that end_sessions and remove_account
  // can delete by them without reading the JSON.
  if (file_->write("INSERT OR REPLACE INTO sessions (digest, account, device, record) VALUES (?, ?, ?, ?)",
                   {Value(token_digest), Value(session.account_id), Value(session.device_id),
                    Value(session_record(session))})) {
    memory_.put_session(token_digest, session);
  }
}

std::optional<StoredSession> SqliteAccountStore::session(const std::string& token_digest) {
  return memory_.session(token_digest);
}

void SqliteAccountStore::end_sessions(const std::string& account_id, const std::string& device_id) {
  if (file_->write("DELETE FROM sessions WHERE account = ? AND device = ?",
                   {Value(account_id), Value(device_id)})) {
    memory_.end_sessions(account_id, device_id);
  }
}

void SqliteAccountStore::put_code(const std::string& purpose, const std::string& key,
                                  const StoredCode& code) {
  if (file_->write("INSERT OR REPLACE INTO codes (purpose, owner, record) VALUES (?, ?, ?)",
                   {Value(purpose), Value(key), Value(code_record(code))})) {
    memory_.put_code(purpose, key, code);
  }
}

std::optional<StoredCode> SqliteAccountStore::code(const std::string& purpose, const std::string& key) {
  return memory_.code(purpose, key);
}

void SqliteAccountStore::remove_code(const std::string& purpose, const std::string& key) {
  if (file_->write("DELETE FROM codes WHERE purpose = ? AND owner = ?", {Value(purpose), Value(key)})) {
    memory_.remove_code(purpose, key);
  }
}

// Gives the in-memory journal's session. What is done through it does not touch the file; the
// request that caused it has to be passed to record.
journal::memory::MemorySession SqliteJournalStore::session(const std::string& account_id,
                                                           const std::string& device_id) {
  return memory_.session(account_id, device_id);
}

std::int64_t SqliteJournalStore::image_bytes(const std::string& account_id) {
  return memory_.image_bytes(account_id);
}

void SqliteJournalStore::advance_days(std::int64_t days) { memory_.advance_days(days); }

// Kept with the change that made it, and noted again when the changes are played again.
void SqliteJournalStore::note_change(const std::string& account_id, const std::string& journal,
                                     std::int64_t at) {
  memory_.note_change(account_id, journal, at);
}

std::optional<std::int64_t> SqliteJournalStore::changed_at(const std::string& account_id,
                                                           const std::string& journal) {
  return memory_.changed_at(account_id, journal);
}

void SqliteJournalStore::remove(const std::string& account_id) {
  if (file_->write("DELETE FROM journal_changes WHERE account = ?", {Value(account_id)})) {
    memory_.remove(account_id);
  }
}

// Appends the request as it was asked. During a replay nothing is written, or every opening would
// append the whole history again.
void SqliteJournalStore::record(const JournalChange& change) {
  if (replaying_) return;
  file_->write(
      "INSERT INTO journal_changes (account, device, method, path, body, at) VALUES (?, ?, ?, ?, ?, ?)",
      {Value(change.account_id), Value(change.device_id), Value(change.method), Value(change.path),
       Value(store::sqlite::Bytes(change.body.begin(), change.body.end())),
       change.at ? Value(*change.at) : Value()});
}

// Starts from an empty journal store and hands each kept change to the callback in the order of n.
// The order matters, since sequence numbers are given anew as batches are applied. The callback
// may reach record, which replaying_ silences meanwhile.
void SqliteJournalStore::replay(const std::function<void(const JournalChange&)>& apply) {
  memory_ = MemoryJournalStore();
  replaying_ = true;
  (void)file_->database().each_row(
      "SELECT account, device, method, path, body, at FROM journal_changes ORDER BY n", {},
      [&](store::sqlite::Row& row) {
        const store::sqlite::Bytes* body = store::sqlite::as_bytes(row[4]);
        // A change kept without a time passes nullopt on, so its journal is not dated by the
        // moment of the replay.
        apply(JournalChange{text_at(row, 0), text_at(row, 1), text_at(row, 2), text_at(row, 3),
                            body ? std::string(body->begin(), body->end()) : std::string(),
                            store::sqlite::as_integer(row[5])});
        return store::sqlite::Result<void>();
      });
  replaying_ = false;
}

}  // namespace quillex::account_service
