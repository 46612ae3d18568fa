// Every line and tombstone of the base written as one canonical text, each line straight into the text in
// its final place: the column tables are read card by card (list by list for memberships) in id order, so
// that no line is held past its card and nothing is sorted afterwards but the few lines of one card.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/lines_text.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"
#include "store/column_rows.hpp"
#include "store/column_tables.hpp"
#include "store/line_members.hpp"
#include "store/lines.hpp"

namespace quillex::store {

namespace {

using column_tables::Holds;
using column_tables::Table;
using model::lines::Tombstone;

constexpr std::string_view kTombstones = "tombstones";
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();

bool before(std::string_view a, std::string_view b) { return json::canonical_order(a, b) < 0; }

// A text as JSON writes it, without its quotes: the pieces of an id joined by "." write as their pieces
// joined by ".", since the escapes of a valid UTF-8 text go code point by code point.
void append_inner(std::string_view text, std::string& out, std::string& scratch) {
  scratch.clear();
  json::write_canonical_text(text, scratch);
  out.append(scratch, 1, scratch.size() - 2);
}

// Whether JSON writes the byte escaped: a control character, a quote or a backslash.
bool escaped(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; }

// Whether JSON writes the text as it is, looked at eight bytes at a time: a word holds a byte below n (n up
// to 0x80) exactly when (word - n in every byte) & ~word has a high bit set, and a byte equal to b when word
// ^ b in every byte holds a byte below 1.
bool plain(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const auto below = [](std::uint64_t word, std::uint64_t n) {
    return ((word - ones * n) & ~word & highs) != 0;
  };
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (below(word, 0x20) || below(word ^ (ones * '"'), 1) || below(word ^ (ones * '\\'), 1)) return false;
  }
  return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), escaped);
}

// The quoted texts of identifiers by number, each escaped once however many lines name it. The texts are
// the store's, which outlive the walk.
class InnerTexts {
 public:
  std::string_view of(std::int64_t number, std::string_view text) {
    // Most identifiers have nothing to escape: they are their own inner text.
    if (plain(text)) return text;
    auto [at, added] = texts_.try_emplace(number);
    if (added) append_inner(text, at->second, scratch_);
    return at->second;
  }

 private:
  std::unordered_map<std::int64_t, std::string> texts_;
  std::string scratch_;
};

// Lines of one table held as (id, member text) pairs: the lines kept whole of a table, or the lines of one
// card or list while they are put in order. A member text is the quoted id, a colon and the line.
class HeldLines {
 public:
  struct Entry {
    std::size_t id_at, id_size, member_at, member_size;
  };

  void clear() {
    ids_.clear();
    members_.clear();
    entries_.clear();
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  // The bytes of every member text.
  std::size_t member_bytes() const { return members_.size(); }
  std::string_view id(std::size_t i) const { return {ids_.data() + entries_[i].id_at, entries_[i].id_size}; }
  std::string_view member(std::size_t i) const {
    return {members_.data() + entries_[i].member_at, entries_[i].member_size};
  }

  // Starts an entry of that id; its member text is then appended to `member_text()`.
  std::string& begin(std::string_view id) {
    entries_.push_back(Entry{ids_.size(), id.size(), members_.size(), 0});
    ids_ += id;
    return members_;
  }
  void end() { entries_.back().member_size = members_.size() - entries_.back().member_at; }
  // By id in canonical order; of entries with the same id, the last one kept, as a later line replaces an
  // earlier one.
  void sort() {
    if (entries_.size() < 2) return;
    std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
      return before({ids_.data() + a.id_at, a.id_size}, {ids_.data() + b.id_at, b.id_size});
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && id(i + 1) == id(i)) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
  }

 private:
  std::string ids_;
  std::string members_;
  std::vector<Entry> entries_;
};

// The object of one table in the state's text, opened at its first line; a line kept whole whose id a
// column line also has gives way to it.
class Section {
 public:
  Section(std::string& out, bool& first_member, std::string_view name, const HeldLines* whole)
      : out_(out), first_member_(first_member), name_(name), whole_(whole) {}

  // The next column line, ids coming in canonical order.
  void put(std::string_view id, std::string_view member) {
    if (whole_ != nullptr) {
      while (next_ < whole_->size() && before(whole_->id(next_), id)) write(whole_->member(next_++));
      if (next_ < whole_->size() && whole_->id(next_) == id) ++next_;
    }
    write(member);
  }
  // The rest of the lines kept whole; closes the object, writing an empty one when `always`.
  void finish(bool always) {
    if (whole_ != nullptr) {
      while (next_ < whole_->size()) write(whole_->member(next_++));
    }
    if (!open_ && always) open();
    if (open_) out_ += '}';
  }

 private:
  void open() {
    if (!first_member_) out_ += ',';
    first_member_ = false;
    json::write_canonical_text(name_, out_);
    out_ += ":{";
    open_ = true;
  }
  void write(std::string_view member) {
    if (!open_) {
      open();
    } else {
      out_ += ',';
    }
    out_ += member;
  }

  std::string& out_;
  bool& first_member_;
  std::string_view name_;
  const HeldLines* whole_;
  std::size_t next_ = 0;
  bool open_ = false;
};

// The cards (or lists) whose rows a column table holds, in id order, and how a walk in that order reads
// them: runs of groups whose numbers follow each other, each read by one range of numbers. The ranges
// cover every number, so a row of a number outside the groups is always met.
struct Groups {
  struct Group {
    std::int64_t number;
    std::string_view id;
    std::size_t rank;      // place in number order
    std::uint64_t prefix;  // json::canonical_prefix of the id
  };
  std::vector<Group> by_id;
  std::vector<std::int64_t> numbers;  // ascending

  std::int64_t low(std::size_t rank) const { return rank == 0 ? kLowest : numbers[rank - 1] + 1; }
  std::int64_t high(std::size_t rank) const { return rank + 1 == numbers.size() ? kHighest : numbers[rank]; }
};

// The groups of the numbers with an identifier; nothing when one identifier begins another and goes on with
// a byte up to ".", which would put lines of the longer one among those of the shorter.
std::optional<Groups> groups_of(const CollectionStore& store, std::vector<std::int64_t> numbers) {
  Groups groups;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (auto n : numbers) {
    auto id = store.uuid(n);
    if (!id) continue;
    groups.by_id.push_back({n, *id, groups.numbers.size(), json::canonical_prefix(*id)});
    groups.numbers.push_back(n);
  }
  std::sort(groups.by_id.begin(), groups.by_id.end(), [](const Groups::Group& a, const Groups::Group& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return before(a.id, b.id);
  });
  // The ids that begin with an id follow it, the lowest byte after it first: "c1" then "c10" keeps the
  // lines "c1.f" before "c10.f", where "c1-x" would put "c1-x.f" before "c1.f".
  for (std::size_t i = 1; i < groups.by_id.size(); ++i) {
    const std::string_view shorter = groups.by_id[i - 1].id, longer = groups.by_id[i].id;
    if (longer.starts_with(shorter) && static_cast<unsigned char>(longer[shorter.size()]) <= '.')
      return std::nullopt;
  }
  return groups;
}

// The rows of a table held compactly while they wait for their group's turn: each row's cells after the
// first as a kind byte and its bytes, rows packed into large blocks so that holding a million rows allocates
// a few hundred times. The rows of one group are held one after another in one block, and read back in that
// order from the group's start: no row needs a place of its own.
class HeldRows {
 public:
  // The cells of one held row, read as `sqlite::RowView` reads them.
  class Row {
   public:
    std::optional<std::int64_t> integer(int column) const {
      const Cell& cell = cells_[static_cast<std::size_t>(column)];
      if (cell.kind != Kind::integer) return std::nullopt;
      return cell.integer;
    }
    std::optional<std::string_view> text(int column) const {
      const Cell& cell = cells_[static_cast<std::size_t>(column)];
      if (cell.kind != Kind::text) return std::nullopt;
      return cell.bytes;
    }
    sqlite::Result<sqlite::Value> value(int column) const {
      const Cell& cell = cells_[static_cast<std::size_t>(column)];
      switch (cell.kind) {
        case Kind::integer:
          return sqlite::Value(cell.integer);
        case Kind::real:
          return sqlite::Value(cell.real);
        case Kind::text:
          return sqlite::Value(std::string(cell.bytes));
        case Kind::bytes: {
          const auto* data = reinterpret_cast<const std::uint8_t*>(cell.bytes.data());
          return sqlite::Value(sqlite::Bytes(data, data + cell.bytes.size()));
        }
        case Kind::unreadable:
          return sqlite::Value(sqlite::UnreadableText{std::string(cell.bytes)});
        case Kind::null:
          break;
      }
      return sqlite::Value(sqlite::Null{});
    }

   private:
    friend class HeldRows;
    enum class Kind : char { null, integer, real, text, bytes, unreadable };
    struct Cell {
      Kind kind = Kind::null;
      std::int64_t integer = 0;
      double real = 0;
      std::string_view bytes;
    };
    std::array<Cell, column_tables::most_columns> cells_;
  };

  // The rows held next belong to a new group.
  void begin_group() {
    group_at_ = used_;
    group_rows_ = 0;
  }
  // Where the rows of the group begun last start, and how many there are.
  std::pair<const char*, std::size_t> group() const {
    if (group_rows_ == 0) return {nullptr, 0};
    return {blocks_.back().get() + group_at_, group_rows_};
  }

  // Holds cells 1 to `columns` - 1 of the row in the group begun last; cell 0 is the group's number, given
  // again when it is read.
  sqlite::Result<void> hold(const sqlite::RowView& row, int columns) {
    scratch_.clear();
    for (int c = 1; c < columns; ++c) {
      if (auto n = row.integer(c)) {
        scratch_ += static_cast<char>(Row::Kind::integer);
        put_varint((static_cast<std::uint64_t>(*n) << 1) ^ static_cast<std::uint64_t>(*n >> 63));
      } else if (auto text = row.text(c)) {
        put_bytes(Row::Kind::text, *text);
      } else {
        auto cell = row.value(c);
        if (!cell) return std::unexpected(std::move(cell.error()));
        if (auto real = sqlite::as_real(*cell)) {
          scratch_ += static_cast<char>(Row::Kind::real);
          char bytes[sizeof *real];
          std::memcpy(bytes, &*real, sizeof bytes);
          scratch_.append(bytes, sizeof bytes);
        } else if (const auto* bytes = sqlite::as_bytes(*cell)) {
          put_bytes(Row::Kind::bytes, {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
        } else if (const auto* unreadable = std::get_if<sqlite::UnreadableText>(&*cell)) {
          put_bytes(Row::Kind::unreadable, unreadable->bytes);
        } else if (const auto* text = sqlite::as_text(*cell)) {
          put_bytes(Row::Kind::text, *text);
        } else {
          scratch_ += static_cast<char>(Row::Kind::null);
        }
      }
    }
    if (blocks_.empty() || block_size_ - used_ < scratch_.size()) {
      // The group's rows so far move along into the new block.
      const std::size_t group_bytes = blocks_.empty() ? 0 : used_ - group_at_;
      block_size_ = std::max(kBlock, group_bytes + scratch_.size());
      auto block = std::make_unique_for_overwrite<char[]>(block_size_);
      if (group_bytes != 0) std::memcpy(block.get(), blocks_.back().get() + group_at_, group_bytes);
      blocks_.push_back(std::move(block));
      group_at_ = 0;
      used_ = group_bytes;
    }
    std::memcpy(blocks_.back().get() + used_, scratch_.data(), scratch_.size());
    used_ += scratch_.size();
    ++group_rows_;
    columns_ = columns;
    return {};
  }
  // The row held at `at`, its first cell `number`; `at` moves on to the next row of its group.
  const Row& row(const char*& at, std::int64_t number) {
    read_.cells_[0] = {Row::Kind::integer, number, 0, {}};
    for (int c = 1; c < columns_; ++c) {
      auto& cell = read_.cells_[static_cast<std::size_t>(c)];
      cell.kind = static_cast<Row::Kind>(*at++);
      switch (cell.kind) {
        case Row::Kind::integer: {
          const std::uint64_t zigzag = varint(at);
          cell.integer = static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
          break;
        }
        case Row::Kind::real:
          std::memcpy(&cell.real, at, sizeof cell.real);
          at += sizeof cell.real;
          break;
        case Row::Kind::null:
          break;
        default: {
          const auto size = static_cast<std::size_t>(varint(at));
          cell.bytes = {at, size};
          at += size;
        }
      }
    }
    return read_;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{4} << 20;

  // Numbers seven bits a byte, the low bits first, so that the small numbers of most cells take a byte or
  // three; an integer goes with its sign in the lowest bit.
  void put_varint(std::uint64_t number) {
    while (number >= 0x80) {
      scratch_ += static_cast<char>(number | 0x80);
      number >>= 7;
    }
    scratch_ += static_cast<char>(number);
  }
  static std::uint64_t varint(const char*& at) {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*at++);
      number |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (byte < 0x80) return number;
    }
  }
  void put_bytes(Row::Kind kind, std::string_view bytes) {
    scratch_ += static_cast<char>(kind);
    put_varint(bytes.size());
    scratch_ += bytes;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0, used_ = 0, group_at_ = 0, group_rows_ = 0;
  std::string scratch_;
  Row read_;
  int columns_ = 0;
};

// Puts a row's line into `held` (under `begin(id)`, then `end()`), the row's first column holding the number
// of its group, whose id is given; a row that reads as no line puts nothing.
// A row is read in place while its group is written, or from the rows held for a later turn.
template <class Row>
using LineOf = std::function<sqlite::Result<void>(const Row&, const Groups::Group& group, HeldLines& held)>;
struct RowLine {
  LineOf<sqlite::RowView> in_place;
  LineOf<HeldRows::Row> held;
  int columns;  // of the statement
};

// How a walk in order ended: every line written, or stopped at a row of a card that is no group (a second
// walk over every card with rows may go through), or stopped at ids that cannot be put in order by groups.
enum class Walked { in_order, stray_rows, out_of_order_ids };

// The lines of one group after another, each group's put in order into the section. The text grows once to
// about its final size, projected from the first groups.
class GroupWriter {
 public:
  GroupWriter(Section& section, std::string& out, std::size_t groups)
      : section_(section),
        out_(out),
        start_(out.size()),
        groups_(groups),
        sample_(groups >= 256 ? groups / 32 : 0) {}

  HeldLines& held() { return held_; }
  // Writes the lines held of the group.
  void write_held() {
    held_.sort();
    for (std::size_t i = 0; i < held_.size(); ++i) section_.put(held_.id(i), held_.member(i));
    held_.clear();
  }
  // One more group written, with lines or without.
  void count_group() {
    if (++done_ != sample_) return;
    const double per_group = static_cast<double>(out_.size() - start_) / static_cast<double>(done_);
    out_.reserve(out_.size() + static_cast<std::size_t>(per_group * (groups_ - done_) * 1.1) + 4096);
  }

 private:
  Section& section_;
  std::string& out_;
  HeldLines held_;
  std::size_t start_, groups_, sample_, done_ = 0;
};

// Reads every row of the table in one statement, in the order of its key, holding the rows compactly, then
// writes the groups' lines in id order into the section. This serves where the numbers follow the ids in
// short runs only, as with ids made at random: a statement a run would then be a statement a group.
sqlite::Result<Walked> walk_scattered(CollectionStore& store, const Groups& groups, const Table& table,
                                      const RowLine& line, Section& section, std::string& out) {
  HeldRows rows;
  // The held rows of each group, by rank: where they start and how many.
  std::vector<std::pair<const char*, std::size_t>> rows_of(groups.numbers.size(), {nullptr, 0});
  std::optional<std::size_t> rank;
  std::int64_t current = 0;
  const auto close = [&] {
    if (rank) rows_of[*rank] = rows.group();
    rank.reset();
  };
  bool stray = false;
  auto read = store.db().each_row_view(
      std::string(table.select) + " ORDER BY " + std::string(table.keys), {},
      [&](const sqlite::RowView& row) -> sqlite::Result<void> {
        auto n = row.integer(0);
        if (!n) return {};
        if (!rank || *n != current) {
          close();
          const auto at = std::lower_bound(groups.numbers.begin(), groups.numbers.end(), *n);
          if (at == groups.numbers.end() || *at != *n) {
            // A row of no group: passed over like any row without an identifier, else out of order.
            if (store.uuid(*n)) {
              stray = true;
              return std::unexpected(sqlite::StoreError::refusal("a row out of order"));
            }
            return {};
          }
          rank = static_cast<std::size_t>(at - groups.numbers.begin());
          rows.begin_group();
          current = *n;
        }
        return rows.hold(row, line.columns);
      });
  if (stray) return Walked::stray_rows;
  if (!read) return std::unexpected(std::move(read.error()));
  close();
  GroupWriter writer(section, out, groups.by_id.size());
  for (const auto& group : groups.by_id) {
    auto [at, count] = rows_of[group.rank];
    for (std::size_t i = 0; i < count; ++i) {
      if (auto put = line.held(rows.row(at, group.number), group, writer.held()); !put)
        return std::unexpected(std::move(put.error()));
    }
    writer.write_held();
    writer.count_group();
  }
  return Walked::in_order;
}

// Reads the rows of the table group by group in id order into the section, the groups numbered by its first
// key column, in runs of groups whose numbers follow each other. A row of a number that is no group but has
// an identifier cannot be put in order: the walk stops with `stray_rows`.
sqlite::Result<Walked> walk_groups(CollectionStore& store, const Groups& groups, const Table& table,
                                   const RowLine& line, Section& section, std::string& out) {
  std::string sql(table.select);
  sql += " WHERE ";
  sql += table.column_name(0);
  sql += " BETWEEN ? AND ? ORDER BY ";
  sql += table.keys;
  // A table without rows takes no statement per run.
  auto any = store.db().first(std::string(table.select) + " LIMIT 1");
  if (!any) return std::unexpected(std::move(any.error()));
  if (!*any) return Walked::in_order;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < groups.by_id.size(); ++i)
    runs += i == 0 || groups.by_id[i].rank != groups.by_id[i - 1].rank + 1;
  if (runs > 64 && runs * 4 > groups.by_id.size())
    return walk_scattered(store, groups, table, line, section, out);

  GroupWriter writer(section, out, groups.by_id.size());

  const auto& by_id = groups.by_id;
  for (std::size_t first = 0; first < by_id.size();) {
    std::size_t last = first;
    while (last + 1 < by_id.size() && by_id[last + 1].rank == by_id[last].rank + 1) ++last;
    std::size_t at = first;
    bool stray = false;
    auto read = store.db().each_row_view(
        sql, {groups.low(by_id[first].rank), groups.high(by_id[last].rank)},
        [&](const sqlite::RowView& row) -> sqlite::Result<void> {
          auto n = row.integer(0);
          if (!n) return {};
          while (at <= last && by_id[at].number < *n) {
            writer.write_held();
            writer.count_group();
            ++at;
          }
          if (at > last || by_id[at].number != *n) {
            // A row of no group: passed over like any row without an identifier, else out of order.
            if (store.uuid(*n)) {
              stray = true;
              return std::unexpected(sqlite::StoreError::refusal("a row out of order"));
            }
            return {};
          }
          return line.in_place(row, by_id[at], writer.held());
        });
    if (stray) return Walked::stray_rows;
    if (!read) return std::unexpected(std::move(read.error()));
    writer.write_held();
    for (; at <= last; ++at) writer.count_group();
    first = last + 1;
  }
  return Walked::in_order;
}

// The row's columns after its key, as the readers of rows take them: a reader takes the key's pieces as they
// are given.
template <const Table& T, class Row>
sqlite::Result<std::vector<sqlite::Value>> columns_after_key(const Row& row) {
  std::vector<sqlite::Value> columns;
  columns.reserve(T.column_count - T.key_count);
  for (std::size_t c = T.key_count; c < T.column_count; ++c) {
    auto cell = row.value(static_cast<int>(c));
    if (!cell) return std::unexpected(std::move(cell.error()));
    columns.push_back(std::move(*cell));
  }
  return columns;
}

// The lines of the column tables' rows, as the rows' readers make them and `json::write` writes them: each
// identifier, device and instant escaped once for all the lines that name it.
class RowTexts {
 public:
  explicit RowTexts(const CollectionStore& store) : store_(store) {}

  // Puts the line of a row of the table into `held`, the row's first column the number of the group, whose
  // id is given; a row whose key reads as no id puts nothing.
  template <const Table& T, class Row>
  sqlite::Result<void> write_line(const Row& row, const Groups::Group& group, HeldLines& held) {
    column_rows::Pieces<T> pieces;
    std::array<std::int64_t, T.key_count> numbers{};
    pieces[0] = group.id;
    numbers[0] = group.number;
    if (!key_after_group<T>(row, pieces, numbers)) return {};
    std::string& member = held.begin(column_rows::id_of<T>(id_, pieces));
    // The key's pieces as JSON writes them, without their quotes.
    column_rows::Pieces<T> inner;
    column_tables::each_index<T.key_count>([&](auto k) {
      if constexpr (T.holds(k) == Holds::identifier) {
        inner[k] = ids_.of(numbers[k], pieces[k]);
      } else {
        escaped_[k].clear();
        append_inner(pieces[k], escaped_[k], id_);
        inner[k] = escaped_[k];
      }
      return true;
    });
    key(member, inner);
    auto whole = whole_when_extra<T>(row, member, [&](std::span<const sqlite::Value> after_key) {
      return column_rows::line_of<T>(store_, after_key, pieces, &instants_, T.key_count);
    });
    if (!whole || *whole) return end(whole, held);
    {
      Members members(member);
      if (auto written = write_members<T>(members, row, inner); !written) return written;
    }
    held.end();
    return {};
  }

 private:
  // The pieces of the key after the group's; false when one is no known identifier, or no text.
  template <const Table& T, class Row>
  bool key_after_group(const Row& row, column_rows::Pieces<T>& pieces,
                       std::array<std::int64_t, T.key_count>& numbers) const {
    return column_tables::each_index<T.key_count - 1>([&](auto i) {
      constexpr std::size_t k = i + 1;
      if constexpr (T.holds(k) == Holds::identifier) {
        auto n = row.integer(static_cast<int>(k));
        auto id = n ? store_.uuid(*n) : std::nullopt;
        if (!id) return false;
        numbers[k] = *n;
        pieces[k] = *id;
      } else {
        auto text = row.text(static_cast<int>(k));
        if (!text) return false;
        pieces[k] = *text;
      }
      return true;
    });
  }

  // The row's members in the order of the table's description, each as its column holds it; the key's
  // members as their pieces are written.
  template <const Table& T, class Row>
  sqlite::Result<void> write_members(Members& members, const Row& row, const column_rows::Pieces<T>& inner) {
    sqlite::Result<void> written;
    column_tables::each_index<T.member_count>([&](auto m) {
      constexpr column_tables::Member member = T.members[m];
      constexpr Holds holds = T.holds(member.column);
      constexpr std::string_view head = T.head(m);
      constexpr int column = static_cast<int>(member.column);
      if constexpr (member.column < T.key_count) {
        members.quoted(head, inner[member.column]);
      } else if constexpr (holds == Holds::identifier) {
        if (auto n = row.integer(column)) {
          if (auto id = store_.uuid(*n)) members.quoted(head, ids_.of(*n, *id));
        }
      } else if constexpr (holds == Holds::text) {
        if (auto text = row.text(column)) members.text(head, *text);
      } else if constexpr (holds == Holds::rank) {
        written = rank(members, head, row, column);
      } else if constexpr (holds == Holds::value) {
        written = value(members, head, row, column);
      } else if constexpr (holds == Holds::instant) {
        // An instant text is digits and ASCII signs, which need no escape.
        if (auto ms = row.integer(column)) members.quoted(head, instants_.of(*ms));
      } else {
        static_assert(holds == Holds::device);
        if (auto n = row.integer(column)) {
          if (auto device = store_.device_id(*n)) members.quoted(head, devices_.of(*n, *device));
        }
      }
      return written.has_value();
    });
    return written;
  }

  // The member text's start: the quoted id, given as its escaped pieces, and a colon.
  template <std::size_t N>
  static void key(std::string& member, const std::array<std::string_view, N>& inner_pieces) {
    member += '"';
    for (std::size_t k = 0; k < N; ++k) {
      if (k > 0) member += '.';
      member += inner_pieces[k];
    }
    member += "\":";
  }

  // A row that keeps other members in `extra` goes through the JSON value its reader makes: true when it
  // was written so.
  template <const Table& T, class Row, class Line>
  static sqlite::Result<bool> whole_when_extra(const Row& row, std::string& member, const Line& line) {
    auto cell = row.value(static_cast<int>(T.extra));
    if (!cell) return std::unexpected(std::move(cell.error()));
    if (sqlite::is_null(*cell)) return false;
    auto columns = columns_after_key<T>(row);
    if (!columns) return std::unexpected(std::move(columns.error()));
    json::write(line(std::span<const sqlite::Value>(*columns)), member);
    return true;
  }

  static sqlite::Result<void> end(const sqlite::Result<bool>& whole, HeldLines& held) {
    if (!whole) return std::unexpected(whole.error());
    held.end();
    return {};
  }

  // The rank member when the column holds a (finite) real.
  template <class Row>
  static sqlite::Result<void> rank(Members& members, std::string_view head, const Row& row, int column) {
    auto cell = row.value(column);
    if (!cell) return std::unexpected(std::move(cell.error()));
    if (auto real = sqlite::as_real(*cell)) {
      if (auto number = json::try_number(*real)) members.value(head, *number);
    }
    return {};
  }

  // The value member from its column and the `j` after it: a text that is no JSON text as it is.
  template <class Row>
  static sqlite::Result<void> value(Members& members, std::string_view head, const Row& row, int column) {
    const bool j = row.integer(column + 1) == 1;
    if (auto v = row.text(column); v && !j) {
      members.text(head, *v);
      return {};
    }
    auto cell = row.value(column);
    if (!cell) return std::unexpected(std::move(cell.error()));
    members.value(head, value_of(*cell, j));
    return {};
  }

  const CollectionStore& store_;
  InnerTexts ids_, devices_;
  std::string id_;
  // The texts of the key escaped, by key column.
  std::array<std::string, column_tables::most_keys> escaped_;
  InstantText instants_;
};

// The lines kept whole, by table, each table's sorted by id; none under "tombstones", which no state has.
struct WholeLines {
  std::vector<std::pair<std::string, HeldLines>> tables;

  const HeldLines* of(std::string_view table) const {
    for (const auto& [name, lines] : tables) {
      if (name == table) return &lines;
    }
    return nullptr;
  }
};

// What a walk in order reads through the store's own readers: the lines kept whole, and the tombstones.
struct Readers {
  std::function<sqlite::Result<void>(const LineVisit&)> whole_lines;
  std::function<sqlite::Result<void>(const TombstoneVisit&)> tombstones;
};

// The lines kept whole, held as member texts by table, each table's sorted by id.
sqlite::Result<WholeLines> hold_whole_lines(const Readers& read) {
  WholeLines whole;
  auto held = read.whole_lines([&](std::string_view table, std::string_view id, json::Value& line) {
    if (table == kTombstones) return sqlite::Result<void>();
    // The rows come by table, each table's lines together.
    auto& tables = whole.tables;
    if (tables.empty() || tables.back().first != table) tables.emplace_back(std::string(table), HeldLines());
    std::string& member = tables.back().second.begin(id);
    json::write_canonical_text(id, member);
    member += ':';
    json::write(line, member);
    tables.back().second.end();
    return sqlite::Result<void>();
  });
  if (!held) return std::unexpected(std::move(held.error()));
  for (auto& [name, lines] : whole.tables) lines.sort();
  return whole;
}

// The groups that a walk reads the column tables by: cards for the tables whose key begins with the card,
// lists for the memberships.
struct WalkGroups {
  Groups cards, lists;

  const Groups& of(const Table& table) const { return table.card == 0 ? cards : lists; }
};

// The cards of the card table; with `every_card`, on a second walk, also those of the other tables whose key
// begins with the card, which may hold rows of cards without a card line. Nothing when the ids of the cards
// or of the lists cannot be put in order by groups.
sqlite::Result<std::optional<WalkGroups>> groups_of_walk(CollectionStore& store, bool every_card) {
  std::vector<std::int64_t> numbers;
  for (const Table* table : column_tables::all) {
    if (table->card != 0) continue;
    auto read = store.db().each_row_view(table->cards, {}, [&](const sqlite::RowView& row) {
      if (auto n = row.integer(0)) numbers.push_back(*n);
      return sqlite::Result<void>();
    });
    if (!read) return std::unexpected(std::move(read.error()));
    if (!every_card) break;
  }
  auto cards = groups_of(store, std::move(numbers));
  auto lists = store.member_lists(static_cast<std::size_t>(kHighest));
  if (!lists) return std::unexpected(std::move(lists.error()));
  auto list_groups = groups_of(store, std::move(*lists));
  if (!cards || !list_groups) return std::nullopt;
  return WalkGroups{std::move(*cards), std::move(*list_groups)};
}

// Every table's name in canonical order, "tombstones" among them.
std::vector<std::string_view> section_names(const WholeLines& whole) {
  std::vector<std::string_view> names;
  for (const auto& [name, lines] : whole.tables) names.push_back(name);
  for (const Table* table : column_tables::all) names.push_back(table->lines);
  names.push_back(kTombstones);
  std::sort(names.begin(), names.end(), before);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The tombstones' section, always written: few enough to be held and sorted by key.
sqlite::Result<void> write_tombstones(const Readers& read, Section& section) {
  HeldLines dead;
  auto held = read.tombstones([&](std::string_view table, std::string_view id, Tombstone& tombstone) {
    const std::string key = model::lines::LineState::key(table, id);
    std::string& member = dead.begin(key);
    json::write_canonical_text(key, member);
    member += ':';
    json::write(tombstone.to_value(), member);
    dead.end();
    return sqlite::Result<void>();
  });
  if (!held) return held;
  dead.sort();
  for (std::size_t i = 0; i < dead.size(); ++i) section.put(dead.id(i), dead.member(i));
  section.finish(true);
  return {};
}

// The lines of a column table's rows, group by group in id order, into its section.
template <const Table& T>
sqlite::Result<Walked> write_column_table(CollectionStore& store, const Groups& groups, RowTexts& texts,
                                          Section& section, std::string& out) {
  const auto write = [&texts](const auto& row, const Groups::Group& group, HeldLines& held) {
    return texts.write_line<T>(row, group, held);
  };
  const RowLine line{write, write, static_cast<int>(T.column_count)};
  return walk_groups(store, groups, T, line, section, out);
}

// One walk in order, inside the caller's read transaction: every line and tombstone appended to `out` as
// one object, each table's lines in its section in id order; or why the lines cannot be put in order so.
sqlite::Result<Walked> write_in_order(CollectionStore& store, const Readers& read, bool every_card,
                                      std::string& out) {
  auto whole = hold_whole_lines(read);
  if (!whole) return std::unexpected(std::move(whole.error()));
  auto groups = groups_of_walk(store, every_card);
  if (!groups) return std::unexpected(std::move(groups.error()));
  if (!*groups) return Walked::out_of_order_ids;

  RowTexts texts(store);
  bool first_member = true;
  out += '{';
  for (auto name : section_names(*whole)) {
    Section section(out, first_member, name, whole->of(name));
    if (name == kTombstones) {
      if (auto written = write_tombstones(read, section); !written)
        return std::unexpected(std::move(written.error()));
      continue;
    }
    auto walked = column_tables::with_table(
        name, sqlite::Result<Walked>(Walked::in_order), [&]<const Table & T>() -> sqlite::Result<Walked> {
          return write_column_table<T>(store, (*groups)->of(T), texts, section, out);
        });
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (*walked != Walked::in_order) return *walked;
    section.finish(false);
  }
  out += '}';
  return Walked::in_order;
}

// A base whose lines cannot be read in order: every line gathered as text, then put in order.
sqlite::Result<void> write_gathered(CollectionStore& store, std::string& out) {
  model::lines::StateText gathered;
  auto walked = store.each_line_text(
      [&](std::string_view table, std::string_view id, std::string_view line) {
        gathered.put_text(table, id, line);
        return sqlite::Result<void>();
      },
      [&](std::string_view table, std::string_view id, Tombstone& tombstone) {
        gathered.put_tombstone(table, id, tombstone);
        return sqlite::Result<void>();
      });
  if (!walked) return walked;
  std::move(gathered).write_to(out);
  return {};
}

}  // namespace

sqlite::Result<void> CollectionStore::write_all_lines(std::string& out) {
  const std::size_t start = out.size();
  const Readers read{[this](const LineVisit& visit) { return visit_lines(db_, {}, visit); },
                     [this](const TombstoneVisit& visit) { return visit_tombstones(db_, {}, visit); }};
  for (bool every_card : {false, true}) {
    // One walk in order in one read transaction; a walk that stops ends it as a failed one does.
    Walked walked = Walked::in_order;
    auto done = in_read_transaction([&]() -> sqlite::Result<void> {
      if (auto numbers = read_numbers(); !numbers) return numbers;
      auto in_order = write_in_order(*this, read, every_card, out);
      if (!in_order) return std::unexpected(std::move(in_order.error()));
      walked = *in_order;
      if (walked != Walked::in_order)
        return std::unexpected(sqlite::StoreError::refusal("lines out of order"));
      return {};
    });
    if (done) return {};
    out.resize(start);
    if (walked == Walked::in_order) return done;
    // Only rows of cards without a card line can be put in order by a second walk.
    if (walked == Walked::out_of_order_ids) break;
  }
  return write_gathered(*this, out);
}

}  // namespace quillex::store
