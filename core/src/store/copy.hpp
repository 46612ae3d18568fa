#pragma once

// The copy of the account's state: versions of keys, the journal row, and the walks over both.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/lines.hpp"
#include "model/tables.hpp"
#include "store/sqlite.hpp"

namespace quillex::store::copy {

// The version of one key: absent, a line (shared, never copied) or a tombstone.
class LineVersion {
 public:
  // Absent.
  LineVersion() = default;
  // A null pointer is taken as JSON null.
  explicit LineVersion(model::lines::SharedLine line)
      : version_(line ? std::move(line) : std::make_shared<const json::Value>()) {}
  explicit LineVersion(model::lines::Tombstone deleted) : version_(std::move(deleted)) {}

  // The version of (table, id) in a state: its tombstone, else its line (shared), else absent.
  static LineVersion of(const model::lines::LineState& state, std::string_view table, std::string_view id);
  // A line version holding the value in a new shared holder.
  static LineVersion line(json::Value value);
  // The version read from the `body`, `deletedAt`, `deletedBy` and `final` columns of a `copy` row: a
  // tombstone when both deletion columns are texts, else the body when it reads as JSON, else absent.
  static LineVersion of_copy_row(const sqlite::Value& body, const sqlite::Value& deleted_at,
                                 const sqlite::Value& deleted_by, const sqlite::Value& final);

  // Puts the version into the state under (table, id); absent puts nothing. A line leaves a tombstone of
  // the same key in place, and a tombstone a line.
  void put_in(model::lines::LineState& state, std::string_view table, std::string_view id) const;

  // Lines are equal when they are the same JSON (canonical equivalence of texts, numbers by value);
  // tombstones when their marks are equal byte for byte and both are final or neither is.
  friend bool operator==(const LineVersion& a, const LineVersion& b);

  bool is_absent() const { return std::holds_alternative<std::monostate>(version_); }
  const model::lines::SharedLine* as_line() const { return std::get_if<model::lines::SharedLine>(&version_); }
  const model::lines::Tombstone* as_deleted() const {
    return std::get_if<model::lines::Tombstone>(&version_);
  }

  // The weight of the version in a batch budget: 0 when absent, else `extra` + 40 + the bytes of the
  // line's canonical JSON, or of the tombstone's "deletedAt" and "deletedBy".
  std::uint64_t text_bytes(std::uint64_t extra) const;

 private:
  std::variant<std::monostate, model::lines::SharedLine, model::lines::Tombstone> version_;
};

// The tables of lines in the order in which the walks over a base take them: each after those that its
// lines can name. Tables outside the list follow in the byte order of their names.
inline constexpr std::array<std::string_view, 11> known_tables = {
    model::tables::collections, model::tables::families,     model::tables::fields, model::tables::layouts,
    model::tables::cards,       model::tables::values,       model::tables::items,  model::tables::folders,
    model::tables::lists,       model::tables::list_members, model::tables::views};

// How a put treats the copy of the account's state.
enum class Put {
  // A local change: the account's version of a key is kept before its first local change.
  local,
  // A local change holding a final tombstone: as `local`, and the deletions it writes are confirmed.
  confirming,
  // The account's own version (received, or put back): the copy is left to the caller.
  received,
};

// The refusal of an operation that writes the collection and its copy together outside a transaction.
sqlite::StoreError only_in_transaction(std::string_view operation);

// The key of one `copy` row as the parameters of the statements that select it: table, then id.
std::array<sqlite::Value, 2> key_params(std::string_view table, std::string_view id);

// The journal row: which account journal the base follows and how far it has read it. The numbers mean
// what the sync engine says; the store keeps them and gives them back unchanged.
struct JournalMemory {
  std::string id;
  std::string account;
  std::int64_t epoch = 0;
  std::int64_t cursor = 0;
  std::int64_t base = 0;
  std::int64_t version = 1;
  std::set<std::int64_t> skipped;
  std::int64_t loading_seq = 0;
  std::int64_t loading_part = 0;

  JournalMemory(std::string journal, std::string account_id)
      : id(std::move(journal)), account(std::move(account_id)) {}

  bool operator==(const JournalMemory&) const = default;
};

// The position of a walk over one source of lines: the key columns of the last row read, as read. Empty:
// the start of the source.
using Cursor = std::vector<sqlite::Value>;

// One source of lines that a walk reads page by page in key order.
struct Source {
  enum class Kind {
    Lines,       // the lines of `table` kept whole
    Cards,       // the card lines of the column table `card`
    Values,      // `val`
    Items,       // `item`
    Members,     // `member`
    Tombstones,  // the tombstones of `table`
    Copy,        // the rows of `copy` that hold a version of the account
  };
  Kind kind;
  std::string table;

  static Source lines(std::string table) { return {Kind::Lines, std::move(table)}; }
  static Source tombstones(std::string table) { return {Kind::Tombstones, std::move(table)}; }
  static Source of(Kind kind) { return {kind, {}}; }

  bool operator==(const Source&) const = default;
};

// One entry of a page: the key, the cursor that follows it, and its version (absent only for `Copy`).
struct SourceLine {
  std::string table;
  std::string id;
  Cursor cursor;
  LineVersion version;
};

// One page of a source. `after` is the cursor of the last row the statement gave, whether or not it read
// as a line, so that a page of unreadable rows never hides the rows that follow it; `ended` is true only
// when the statement gave no row at all.
struct SourcePage {
  std::vector<SourceLine> lines;
  Cursor after;
  bool ended = false;
};

// The position of a walk over the unsent changes; starts empty.
struct UnsentCursor {
  // The tables still to walk, the current one first; fixed at the first call.
  std::optional<std::deque<std::string>> tables;
  // The id of the last row of the current table already dealt with, as read.
  std::optional<sqlite::Value> after;
};

// One page of unsent changes: the present version of each changed key, the keys ("table/id") of lines
// too heavy for the budget on their own, and the number of `copy` rows examined.
struct UnsentPage {
  model::lines::LineState state;
  std::vector<std::string> too_heavy;
  std::int64_t examined = 0;
};

// The local deletions that the account does not know yet. `counted`: those the mass-deletion guard
// counts (a line the account holds, or a key it never had); `restorable`: those that putting back
// restores, `counted` included; `lines`: the lines the account holds as far as the base can tell, plus the
// counted keys it never had.
struct UnsentDeletions {
  platform_text::KeyedSet<platform_text::Bytes> counted;
  platform_text::KeyedSet<platform_text::Bytes> restorable;
  std::int64_t lines = 0;
};

// The position of a walk over the account's state in parts; starts empty.
struct CopyPartCursor {
  std::optional<std::deque<Source>> sources;
  Cursor position;
};

}  // namespace quillex::store::copy
