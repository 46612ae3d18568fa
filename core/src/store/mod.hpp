#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform_text/keyed.hpp"
#include "store/sqlite.hpp"

namespace quillex::store {

// One numbering in both directions: identifier or device id (compared byte for byte) to number, and back.
using NumbersByText = platform_text::KeyedMap<std::int64_t, platform_text::Bytes>;
using TextsByNumber = std::unordered_map<std::int64_t, std::string>;

// The store of one collection base, over one connection. Used by one thread at a time.
class CollectionStore {
 public:
  // The base at the path, created when missing and brought to the current version. A patient store waits
  // 30 seconds for a busy base, an impatient one 2.
  static sqlite::Result<CollectionStore> open(std::string_view path, bool patient);
  // The opening common to every connection of a collection base.
  static sqlite::Result<CollectionStore> open_at(sqlite::Database db, bool patient);
  // An existing base opened so that nothing can be written through it.
  static sqlite::Result<CollectionStore> open_reading(std::string_view path);

  CollectionStore(CollectionStore&&) noexcept = default;
  CollectionStore& operator=(CollectionStore&&) noexcept = default;

  sqlite::Database& db() { return db_; }

  // Whether the base keeps a copy of the account's state: a journal row exists.
  bool keeps_copy() const { return keeps_copy_; }
  sqlite::Result<void> read_keeps_copy();

  // Set while received lines are applied or held deletions put back.
  bool applying() const { return applying_; }
  void set_applying(bool applying) { applying_ = applying; }
  // Set while the write point writes a change that holds a final tombstone.
  bool confirming() const { return confirming_; }
  void set_confirming(bool confirming) { confirming_ = confirming; }

  // The number of an identifier, given when it has none; only inside a write transaction.
  sqlite::Result<std::int64_t> number(std::string_view uuid);
  std::optional<std::int64_t> known_number(std::string_view uuid) const;
  std::optional<std::string_view> uuid(std::int64_t number) const;
  sqlite::Result<std::int64_t> device_number(std::string_view device_id);
  std::optional<std::string_view> device_id(std::int64_t number) const;

  // Brings the number maps up to the rows other connections have committed; one pragma when none has.
  sqlite::Result<void> read_numbers();
  // Empties the number maps and reloads them; after a rollback, which may take back numbers they hold.
  void forget_numbers();
  std::optional<std::int64_t> data_version() const { return data_version_; }

  // BEGIN IMMEDIATE, the work, COMMIT; on a failure ROLLBACK and the number maps forgotten. The work takes
  // the store and returns a sqlite::Result.
  template <class Work>
  std::invoke_result_t<Work&, CollectionStore&> in_one_transaction(Work&& work);

  // Puts the numbers of these cards into the connection's temporary table `temp.chosen`, replacing the
  // last choice; cards without a number are left out. Inside the caller's transaction when one is open,
  // else in one of its own.
  sqlite::Result<void> choose(std::span<const std::string> ids);
  // The filling proper, inside a transaction.
  sqlite::Result<void> fill_chosen(std::span<const std::string> ids);

 private:
  explicit CollectionStore(sqlite::Database db) : db_(std::move(db)) {}

  sqlite::Database db_;
  std::optional<std::int64_t> data_version_;
  NumbersByText uuid_numbers_;
  TextsByNumber uuids_;
  NumbersByText device_numbers_;
  TextsByNumber device_ids_;
  std::int64_t last_uuid_number_ = 0;
  std::int64_t last_device_number_ = 0;
  bool keeps_copy_ = false;
  bool applying_ = false;
  bool confirming_ = false;
};

template <class Work>
std::invoke_result_t<Work&, CollectionStore&> CollectionStore::in_one_transaction(Work&& work) {
  using Answer = std::invoke_result_t<Work&, CollectionStore&>;
  if (auto begun = db_.execute("BEGIN IMMEDIATE"); !begun)
    return Answer(std::unexpect, std::move(begun.error()));
  Answer answer = work(*this);
  if (answer) {
    auto committed = db_.execute("COMMIT");
    if (committed) return answer;
    answer = Answer(std::unexpect, std::move(committed.error()));
  }
  // Best effort: the error returned is always the first one.
  (void)db_.execute("ROLLBACK");
  forget_numbers();
  return answer;
}

}  // namespace quillex::store
