// The numbers that stand for ids and device ids in the column tables, and their maps kept in memory.

#include <array>
#include <string>

#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

// Reads the rows of one numbering above `last` into its map, in their order. Each row is entered a few rows
// after it is read, its place in the map's index fetched meanwhile: the misses of the cache overlap rather
// than come one after another (most of reading a numbering of 300,000 cards).
sqlite::Result<void> read_rows(sqlite::Database& db, std::string_view sql, std::int64_t& last,
                               NumberMap& numbers) {
  struct Pending {
    std::string text;
    std::int64_t number = 0;
    std::uint64_t hash = 0;
  };
  constexpr std::size_t ahead = 16;
  std::array<Pending, ahead> pending;
  std::size_t read_count = 0;
  const auto enter = [&](const Pending& one) { numbers.insert(one.text, one.number, one.hash); };
  std::int64_t highest = last;
  auto read = db.each_row_view(sql, {last}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    auto n = row.integer(0);
    auto text = row.text(1);
    if (!n || !text) return {};
    Pending& slot = pending[read_count % ahead];
    if (read_count >= ahead) enter(slot);
    slot.text.assign(*text);
    slot.number = *n;
    slot.hash = numbers.hash(slot.text);
    numbers.prefetch(slot.hash);
    ++read_count;
    if (*n > highest) highest = *n;
    return {};
  });
  // The rows read before a failure are entered, as when each was entered at once.
  for (std::size_t i = read_count > ahead ? read_count - ahead : 0; i < read_count; ++i)
    enter(pending[i % ahead]);
  if (!read) return read;
  last = highest;
  return {};
}

// The number of a text in one numbering, given by an insert when the maps lack it. The insert answers the
// number it gave; a text already in the table (numbered by another connection since the maps were read) is
// read back.
sqlite::Result<std::int64_t> number_in(sqlite::Database& db, std::string_view insert, std::string_view select,
                                       std::string_view text, NumberMap& numbers) {
  if (auto found = numbers.number(text)) return *found;
  sqlite::Value key{std::string(text)};
  auto row = db.first(insert, std::span<const sqlite::Value>(&key, 1));
  if (row && !*row) row = db.first(select, std::span<const sqlite::Value>(&key, 1));
  if (!row) return std::unexpected(std::move(row.error()));
  std::optional<std::int64_t> n;
  if (*row && !(*row)->empty()) n = sqlite::as_integer((**row)[0]);
  if (!n)
    return std::unexpected(sqlite::StoreError{"a number was given but cannot be read back", std::nullopt});
  numbers.insert(text, *n);
  return *n;
}

// The row (number, text) of a lookup by one key in one numbering: none when the table has no such row. A
// failed read is kept in `failure` (the first one), for the caller to answer it. The lookups below keep
// the pair they find in the map, as `read_rows` would.
std::optional<sqlite::Row> looked_up(sqlite::Database& db, std::string_view select, sqlite::Value key,
                                     std::optional<sqlite::StoreError>& failure) {
  auto row = db.first(select, std::span<const sqlite::Value>(&key, 1));
  if (!row) {
    if (!failure) failure = std::move(row.error());
    return std::nullopt;
  }
  if (!*row || (*row)->size() != 2) return std::nullopt;
  return std::move(**row);
}

std::optional<std::int64_t> number_looked_up(sqlite::Database& db, std::string_view select,
                                             std::string_view text, NumberMap& numbers,
                                             std::optional<sqlite::StoreError>& failure) {
  // Bound as it is, byte for byte; a row whose text is not UTF-8 is passed over, as `read_rows` passes it.
  auto row = looked_up(db, select, sqlite::UnreadableText{std::string(text)}, failure);
  const auto n = row ? sqlite::as_integer((*row)[0]) : std::nullopt;
  if (!n || !sqlite::as_text((*row)[1])) return std::nullopt;
  numbers.insert(text, *n);
  return n;
}

std::optional<std::string_view> text_looked_up(sqlite::Database& db, std::string_view select,
                                               std::int64_t number, NumberMap& numbers,
                                               std::optional<sqlite::StoreError>& failure) {
  auto row = looked_up(db, select, number, failure);
  const auto* text = row ? sqlite::as_text((*row)[1]) : nullptr;
  if (!text) return std::nullopt;
  numbers.insert(*text, number);
  return numbers.text(number);
}

}  // namespace

sqlite::Result<std::int64_t> CollectionStore::number(std::string_view uuid) {
  return number_in(db_, "INSERT OR IGNORE INTO uuid (uuid) VALUES (?) RETURNING n",
                   "SELECT n FROM uuid WHERE uuid = ?", uuid, uuids_);
}

// The lookups of a store whose maps are not whole read the base without changing it, on the store's thread.
std::optional<std::int64_t> CollectionStore::known_number(std::string_view uuid) const {
  if (auto found = uuids_.number(uuid); found || numbers_whole_) return found;
  return number_looked_up(const_cast<sqlite::Database&>(db_), "SELECT n, uuid FROM uuid WHERE uuid = ?", uuid,
                          uuids_, lookup_failure_);
}

std::optional<std::string_view> CollectionStore::uuid(std::int64_t number) const {
  if (auto found = uuids_.text(number); found || numbers_whole_) return found;
  return text_looked_up(const_cast<sqlite::Database&>(db_), "SELECT n, uuid FROM uuid WHERE n = ?", number,
                        uuids_, lookup_failure_);
}

sqlite::Result<std::int64_t> CollectionStore::device_number(std::string_view device_id) {
  return number_in(db_, "INSERT OR IGNORE INTO device (id) VALUES (?) RETURNING n",
                   "SELECT n FROM device WHERE id = ?", device_id, device_ids_);
}

std::optional<std::string_view> CollectionStore::device_id(std::int64_t number) const {
  if (auto found = device_ids_.text(number); found || numbers_whole_) return found;
  return text_looked_up(const_cast<sqlite::Database&>(db_), "SELECT n, id FROM device WHERE n = ?", number,
                        device_ids_, lookup_failure_);
}

void CollectionStore::expect_numbers(std::size_t count) {
  if (numbers_whole_ || count == 0) return;
  auto highest = db_.first("SELECT max(n) FROM uuid");
  const auto n =
      highest && *highest && !(*highest)->empty() ? sqlite::as_integer((**highest)[0]) : std::nullopt;
  // A lookup costs about four rows of the whole reading (measured at 100,000 and 300,000 ids).
  constexpr std::uint64_t lookup_rows = 4;
  if (n && count * lookup_rows >= static_cast<std::uint64_t>(*n)) (void)read_numbers();
}

void CollectionStore::look_up_numbers(std::span<const std::int64_t> numbers) {
  if (numbers_whole_) return;
  std::string lacking = "[";
  for (const std::int64_t n : numbers) {
    if (uuids_.text(n)) continue;
    if (lacking.size() > 1) lacking += ',';
    lacking += std::to_string(n);
  }
  if (lacking.size() == 1) return;
  lacking += ']';
  auto read = db_.each_row_view(
      "SELECT u.n, u.uuid FROM json_each(?1) AS e CROSS JOIN uuid AS u ON u.n = e.value",
      {sqlite::Value(std::move(lacking))}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
        const auto n = row.integer(0);
        const auto text = row.text(1);
        if (n && text) uuids_.insert(*text, *n);
        return {};
      });
  if (!read && !lookup_failure_) lookup_failure_ = std::move(read.error());
}

sqlite::Result<void> CollectionStore::take_lookup_failure() {
  if (!lookup_failure_) return {};
  auto failure = std::move(*lookup_failure_);
  lookup_failure_.reset();
  return std::unexpected(std::move(failure));
}

sqlite::Result<void> CollectionStore::read_numbers() {
  auto row = db_.first("PRAGMA data_version");
  if (!row) return std::unexpected(std::move(row.error()));
  std::optional<std::int64_t> now;
  if (*row && !(*row)->empty()) now = sqlite::as_integer((**row)[0]);
  // Unchanged: no other connection has committed, and this one entered its own numbers as it gave them.
  if (numbers_whole_ && now && now == data_version_) return {};
  // A first reading of a large base fills its map without growing it again and again.
  if (last_uuid_number_ == 0) {
    auto highest = db_.first("SELECT max(n) FROM uuid");
    if (!highest) return std::unexpected(std::move(highest.error()));
    const auto n = *highest && !(*highest)->empty() ? sqlite::as_integer((**highest)[0]) : std::nullopt;
    // A number far beyond the count of rows leaves the map to grow as it reads.
    if (n && *n > 0 && *n < (std::int64_t{1} << 22)) uuids_.reserve(static_cast<std::size_t>(*n));
  }
  if (auto read = read_rows(db_, "SELECT n, uuid FROM uuid WHERE n > ?", last_uuid_number_, uuids_); !read) {
    return read;
  }
  if (auto read = read_rows(db_, "SELECT n, id FROM device WHERE n > ?", last_device_number_, device_ids_);
      !read) {
    return read;
  }
  data_version_ = now;
  numbers_whole_ = true;
  return {};
}

void CollectionStore::forget_numbers() {
  ++numbering_;
  uuids_ = {};
  device_ids_ = {};
  data_version_.reset();
  numbers_whole_ = false;
  last_uuid_number_ = 0;
  last_device_number_ = 0;
  if (!read_numbers()) data_version_.reset();
}

}  // namespace quillex::store
