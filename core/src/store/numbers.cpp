// The numbers that stand for ids and device ids in the column tables, and their maps kept in memory.

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/processors.hpp"
#include "model/runs.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

// Enters pairs in one numbering's map a few after they come, each one's place in the map's index fetched
// meanwhile: the misses of the cache overlap rather than come one after another (most of reading a
// numbering of 300,000 cards).
class Entering {
 public:
  explicit Entering(NumberMap& numbers) : numbers_(numbers) {}
  Entering(const Entering&) = delete;
  Entering& operator=(const Entering&) = delete;
  // The pairs given but not yet entered are entered, as when each was entered at once.
  ~Entering() {
    for (std::size_t i = count_ > ahead ? count_ - ahead : 0; i < count_; ++i) enter(pending_[i % ahead]);
  }

  // A text that stays where it is while this lives is held as it is (`lasting`), any other copied.
  void add(std::string_view text, std::int64_t number, bool lasting) {
    Pending& slot = pending_[count_ % ahead];
    if (count_ >= ahead) enter(slot);
    if (lasting) {
      slot.text = text;
    } else {
      slot.copy.assign(text);
      slot.text = slot.copy;
    }
    slot.number = number;
    slot.hash = numbers_.hash(slot.text);
    numbers_.prefetch(slot.hash);
    ++count_;
  }

 private:
  struct Pending {
    std::string_view text;
    std::string copy;
    std::int64_t number = 0;
    std::uint64_t hash = 0;
  };
  static constexpr std::size_t ahead = 16;

  void enter(const Pending& one) { numbers_.insert(one.text, one.number, one.hash); }

  NumberMap& numbers_;
  std::array<Pending, ahead> pending_;
  std::size_t count_ = 0;
};

// Reads the rows of one numbering above `last` into its map, in their order, and raises `last` to the
// highest number read. `params` follow `last` in the statement.
sqlite::Result<void> read_rows(sqlite::Database& db, std::string_view sql, std::int64_t& last,
                               NumberMap& numbers, std::vector<sqlite::Value> params = {}) {
  std::int64_t highest = last;
  params.insert(params.begin(), sqlite::Value(last));
  sqlite::Result<void> read;
  {
    Entering entering(numbers);
    read = db.each_row_view(sql, params, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
      auto n = row.integer(0);
      auto text = row.text(1);
      if (!n || !text) return {};
      entering.add(*text, *n, false);
      if (*n > highest) highest = *n;
      return {};
    });
  }
  if (!read) return read;
  last = highest;
  return {};
}

// The rows of one numbering above `after`, read on another thread's connection to be entered later: their
// texts one after another, each pair's number beside where its text ends.
struct Collected {
  std::vector<std::pair<std::int64_t, std::size_t>> pairs;
  std::string texts;
};

sqlite::Result<void> collect_rows(sqlite::Database& db, std::string_view sql, std::int64_t after,
                                  std::size_t expected, Collected& into) {
  into.pairs.reserve(expected);
  // Ids are mostly of 36 bytes.
  into.texts.reserve(expected * 36);
  return db.each_row_view(sql, {sqlite::Value(after)},
                          [&](const sqlite::RowView& row) -> sqlite::Result<void> {
                            const auto n = row.integer(0);
                            const auto text = row.text(1);
                            if (!n || !text) return {};
                            into.texts.append(*text);
                            into.pairs.emplace_back(*n, into.texts.size());
                            return {};
                          });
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
  const auto highest = highest_id_number();
  const auto n = highest ? *highest : std::nullopt;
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
  // A filling store is the base's only writer and keeps no numbers from one part to the next: what its maps
  // lack is looked up in the base when asked, never read whole.
  if (filling_) return {};
  const auto version = data_version_now();
  if (!version) return std::unexpected(std::move(version.error()));
  const std::optional<std::int64_t> now = *version;
  // Unchanged: no other connection has committed, and this one entered its own numbers as it gave them.
  if (numbers_whole_ && now && now == data_version_) return {};
  // A first reading of a large base fills its map without growing it again and again.
  if (last_uuid_number_ == 0) {
    const auto highest = highest_id_number();
    if (!highest) return std::unexpected(std::move(highest.error()));
    const std::optional<std::int64_t> n = *highest;
    // A number far beyond the count of rows leaves the map to grow as it reads.
    if (n && *n > 0 && *n < (std::int64_t{1} << 22)) uuids_.reserve(static_cast<std::size_t>(*n));
  }
  if (auto read = read_rows(db_, "SELECT n, uuid FROM uuid WHERE n > ?", last_uuid_number_, uuids_); !read) {
    return read;
  }
  return read_devices_as_of(now);
}

sqlite::Result<void> CollectionStore::read_numbers_beside(sqlite::Database& beside) {
  // Below this many numbers, a second connection's statement and thread cost more than half the walk.
  constexpr std::int64_t least_split = 20'000;
  if (filling_ || numbers_whole_ || last_uuid_number_ != 0 || foundation::processors() < 2)
    return read_numbers();
  const auto highest_read = highest_id_number();
  if (!highest_read) return std::unexpected(std::move(highest_read.error()));
  const std::optional<std::int64_t> highest = *highest_read;
  if (!highest || *highest < least_split || *highest >= (std::int64_t{1} << 22)) return read_numbers();
  const auto version = data_version_now();
  if (!version) return std::unexpected(std::move(version.error()));
  const std::optional<std::int64_t> now = *version;
  uuids_.reserve(static_cast<std::size_t>(*highest));

  // The lower part entered on the store's connection while `beside` steps through the upper one, whose
  // pairs are then entered after it: stepping takes about twice as long as entering, so the lower part is
  // two fifths, and both connections are done at about the same time.
  const std::int64_t lower_end = *highest / 5 * 2;
  std::int64_t last = 0;
  sqlite::Result<void> lower;
  Collected upper;
  sqlite::Result<void> upper_read;
  model::for_each_index(
      2,
      [&](std::size_t part) {
        if (part == 0) {
          lower = read_rows(db_, "SELECT n, uuid FROM uuid WHERE n > ? AND n <= ?", last, uuids_,
                            {sqlite::Value(lower_end)});
          return;
        }
        upper_read = collect_rows(beside, "SELECT n, uuid FROM uuid WHERE n > ?", lower_end,
                                  static_cast<std::size_t>(*highest - lower_end), upper);
      },
      2);
  if (!lower) return lower;
  if (!upper_read) return upper_read;
  {
    Entering entering(uuids_);
    std::size_t from = 0;
    for (const auto& [n, end] : upper.pairs) {
      entering.add(std::string_view(upper.texts).substr(from, end - from), n, true);
      from = end;
      last = std::max(last, n);
    }
  }
  last_uuid_number_ = last;
  return read_devices_as_of(now);
}

sqlite::Result<std::optional<std::int64_t>> CollectionStore::highest_id_number() {
  auto row = db_.first("SELECT max(n) FROM uuid");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return std::optional<std::int64_t>();
  return sqlite::as_integer((**row)[0]);
}

sqlite::Result<std::optional<std::int64_t>> CollectionStore::data_version_now() {
  auto row = db_.first("PRAGMA data_version");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return std::optional<std::int64_t>();
  return sqlite::as_integer((**row)[0]);
}

sqlite::Result<void> CollectionStore::read_devices_as_of(std::optional<std::int64_t> now) {
  if (auto read = read_rows(db_, "SELECT n, id FROM device WHERE n > ?", last_device_number_, device_ids_);
      !read) {
    return read;
  }
  data_version_ = now;
  numbers_whole_ = true;
  return {};
}

sqlite::Result<void> CollectionStore::read_numbers_knowing(const KnownNumbers& known) {
  // Pairs taken from the base are those of ids numbered from 1, as the whole reading takes them.
  const auto first = std::ranges::upper_bound(known.numbers, std::int64_t{0});
  const std::span<const std::int64_t> numbers(first, known.numbers.end());
  const std::size_t skipped = known.numbers.size() - numbers.size();
  const bool ascending = std::ranges::adjacent_find(numbers, std::greater_equal<>()) == numbers.end();
  if (numbers_whole_ || last_uuid_number_ != 0 || numbers.empty() || !ascending ||
      known.ends.size() != known.numbers.size()) {
    return read_numbers();
  }
  // The numbers between the known ones, as [first, last] ranges, the last one open: each range costs a
  // seek, so known numbers spread among many others are left to the walk.
  constexpr std::size_t least_ranges_walked = 64, known_per_range = 8;
  std::string between = "[";
  std::size_t ranges = 0;
  std::int64_t before = 0;
  const auto add_range = [&](std::int64_t from, std::int64_t to) {
    if (ranges++ > 0) between += ',';
    between += '[';
    between += std::to_string(from);
    between += ',';
    between += std::to_string(to);
    between += ']';
  };
  for (const std::int64_t n : numbers) {
    if (n > before + 1) add_range(before + 1, n - 1);
    before = n;
  }
  if (before < std::numeric_limits<std::int64_t>::max())
    add_range(before + 1, std::numeric_limits<std::int64_t>::max());
  between += ']';
  if (ranges > least_ranges_walked && ranges * known_per_range > numbers.size()) return read_numbers();

  const auto version = data_version_now();
  if (!version) return std::unexpected(std::move(version.error()));
  const std::optional<std::int64_t> now = *version;
  const auto highest_read = highest_id_number();
  if (!highest_read) return std::unexpected(std::move(highest_read.error()));
  const std::optional<std::int64_t> highest = *highest_read;
  if (highest && *highest > 0 && *highest < (std::int64_t{1} << 22))
    uuids_.reserve(static_cast<std::size_t>(*highest));
  {
    Entering entering(uuids_);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const std::size_t k = skipped + i;
      const std::uint64_t from = k == 0 ? 0 : known.ends[k - 1];
      entering.add(known.texts.substr(from, known.ends[k] - from), numbers[i], true);
    }
  }
  std::int64_t last = 0;
  if (auto read = read_rows(db_,
                            "SELECT u.n, u.uuid FROM json_each(?2) AS e CROSS JOIN uuid AS u "
                            "ON u.n BETWEEN max(?1 + 1, e.value ->> 0) AND e.value ->> 1",
                            last, uuids_, {sqlite::Value(std::move(between))});
      !read) {
    return read;
  }
  last_uuid_number_ = std::max(last, numbers.back());
  return read_devices_as_of(now);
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
