// The slice of CollectionStore over unsent changes: walked by pages, weighed, and put back.

#include <algorithm>
#include <charconv>
#include <limits>

#include "store/collection_store.hpp"

namespace quillex::store {

using copy::LineVersion;
using model::lines::LineState;

namespace {

// The first page of a table has a statement of its own, because there is no id yet to compare
// with.
constexpr std::string_view first_rows =
    "SELECT id, body, deletedAt, deletedBy, final FROM copy WHERE tbl = ? ORDER BY id LIMIT 1000";
// Paging goes by the last id seen and not by an offset, so the rows the walk deletes on its way do
// not shift the ones still to come.
constexpr std::string_view next_rows =
    "SELECT id, body, deletedAt, deletedBy, final FROM copy WHERE tbl = ? AND id > ? ORDER BY id LIMIT 1000";

// The copy rows whose present versions are read at once.
constexpr std::size_t versions_read_together = 1000;

// The known tables in their fixed order, then the others in the byte order of their names.
std::deque<std::string> walk_order(std::vector<std::string> names) {
  // Each known name found is taken out of `names`, so that only the unknown ones are left to be
  // sorted and appended. With known tables A and B, the names z, B, c give B, c, z.
  std::deque<std::string> ordered;
  for (auto known : copy::known_tables) {
    auto found = std::find(names.begin(), names.end(), known);
    if (found == names.end()) continue;
    ordered.emplace_back(known);
    names.erase(found);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (auto& name : names) ordered.push_back(std::move(name));
  return ordered;
}

// One row of the copy: its id as stored, which may not be text, and the version the account holds
// for that key. The present version is looked up apart.
struct CopyRow {
  sqlite::Value id;
  LineVersion account;
};

}  // namespace

// Gives the next page of changes whose present weight fits in `budget`, or nothing once the walk
// is over. The cursor holds the tables still to walk and the last id passed in the front one, so a
// caller keeps the same cursor from call to call. A page may come back with an empty state, when
// its rows were stale, too heavy or absent at present: only the empty optional means the end.
sqlite::Result<std::optional<copy::UnsentPage>> CollectionStore::next_unsent(copy::UnsentCursor& cursor,
                                                                             std::uint64_t budget) {
  using Answer = std::optional<copy::UnsentPage>;
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  // The list of tables is made once per cursor. A table that gets its first copy row after that is
  // not visited by this walk.
  if (!cursor.tables) {
    std::vector<std::string> names;
    auto read =
        db_.each_row("SELECT DISTINCT tbl FROM copy", {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          if (auto* name = std::get_if<std::string>(&row[0])) names.push_back(std::move(*name));
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
    cursor.tables = walk_order(std::move(names));
  }

  copy::UnsentPage page;
  std::uint64_t weight = 0;
  std::vector<CopyRow> rows;
  while (!cursor.tables->empty()) {
    const std::string table = cursor.tables->front();
    rows.clear();
    auto read = [&]() -> sqlite::Result<void> {
      const auto visit = [&](sqlite::Row& row) -> sqlite::Result<void> {
        rows.push_back(CopyRow{std::move(row[0]), LineVersion::of_copy_row(row[1], row[2], row[3], row[4])});
        return {};
      };
      if (!cursor.after) return db_.each_row(first_rows, {table}, visit);
      return db_.each_row(next_rows, {table, *cursor.after}, visit);
    }();
    if (!read) return std::unexpected(std::move(read.error()));
    // Only an empty read ends a table. The position is cleared with it, as an id of this table
    // would make the walk skip lower ids in the next one.
    if (rows.empty()) {
      cursor.tables->pop_front();
      cursor.after.reset();
      continue;
    }
    // The present versions are read for a few hundred rows at a time: a page that fills up early leaves
    // the rest of the rows read unweighed.
    std::vector<LineVersion> presents;
    // `presents[i]` belongs to `rows[presents_from + i]`. Both start empty at 0, so the first row
    // with a text id triggers a read.
    std::size_t presents_from = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      CopyRow& row = rows[r];
      const auto* id = sqlite::as_text(row.id);
      if (id == nullptr) {
        // Passed over, but the walk moves past it: a table of such rows must not be read forever.
        cursor.after = std::move(row.id);
        continue;
      }
      if (r >= presents_from + presents.size()) {
        // A row without a text id stands in as "", whose version is never looked at.
        presents_from = r;
        std::vector<std::string_view> ids;
        for (std::size_t k = r; k < std::min(rows.size(), r + versions_read_together); ++k) {
          const auto* text = sqlite::as_text(rows[k].id);
          ids.push_back(text != nullptr ? std::string_view(*text) : std::string_view());
        }
        auto looked = versions(table, ids);
        if (!looked) return std::unexpected(std::move(looked.error()));
        presents = std::move(*looked);
      }
      LineVersion* present = &presents[r - presents_from];
      // Three cases follow: equal to the account, the copy row is dropped; different and present,
      // it is weighed; different but absent, there is nothing to put in the page and the walk just
      // moves on.
      if (*present == row.account) {
        // Stale: the key no longer differs from the account. Checked again under the write lock, with
        // what other connections committed meanwhile.
        auto dropped = in_one_transaction([&](CollectionStore& store) -> sqlite::Result<void> {
          if (auto refreshed = store.read_numbers(); !refreshed) return refreshed;
          auto again = store.version(table, *id);
          if (!again) return std::unexpected(std::move(again.error()));
          // The key differs again, so its copy row has to stay for a later walk.
          if (*again != row.account) return {};
          return store.db_.run("DELETE FROM copy WHERE tbl = ? AND id = ?", copy::key_params(table, *id));
        });
        if (!dropped) return std::unexpected(std::move(dropped.error()));
      } else if (!present->is_absent()) {
        const std::uint64_t w = present->text_bytes(id->size());
        // A change that no page could hold is named by its key and passed over, otherwise the walk
        // would stop at it for good. With a budget of 100, a weight of 120 goes here.
        if (w > budget) {
          page.too_heavy.push_back(LineState::key(table, *id));
        } else if (w > budget - weight) {
          // The cursor still stands before this row, so the next call begins with it. With a
          // budget of 100 and 70 used, a weight of 40 exceeds the 30 left and ends the page.
          // `weight` never exceeds `budget`, so the subtraction cannot wrap.
          return Answer(std::move(page));
        } else {
          weight += w;
          present->put_in(page.state, table, *id);
        }
      }
      // This comes last because `id` points into `row.id`, which is moved from here.
      cursor.after = std::move(row.id);
      ++page.examined;
    }
  }
  // The tables ran out, but rows were examined in this call: they are handed over first, and the
  // next call reports the end.
  if (page.examined > 0) return Answer(std::move(page));
  return Answer();
}

// Gathers the whole walk into one state. With the largest budget no single change can be too
// heavy, so `too_heavy` needs no look here.
sqlite::Result<LineState> CollectionStore::unsent() {
  LineState all;
  copy::UnsentCursor cursor;
  for (;;) {
    auto page = next_unsent(cursor, std::numeric_limits<std::uint64_t>::max());
    if (!page) return std::unexpected(std::move(page.error()));
    if (!*page) return all;
    for (const auto& [table, lines] : (*page)->state.tables) {
      for (const auto& [id, line] : lines) all.put_line(table, id, line);
    }
    for (const auto& [key, tombstone] : (*page)->state.tombstones) all.tombstones.insert(key, tombstone);
  }
}

// Finds the deletions that can still be put back, and the number of lines to measure them against.
// That number starts from the lines present and is corrected by each copy row: 10 present, of
// which 1 is unknown to the account, and 2 deleted here that the account holds, give 10 - 1 + 2 =
// 11.
sqlite::Result<copy::UnsentDeletions> CollectionStore::unsent_deletions() {
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  copy::UnsentDeletions deletions;
  for (auto sql : {"SELECT COUNT(*) FROM card", "SELECT COUNT(*) FROM val", "SELECT COUNT(*) FROM item",
                   "SELECT COUNT(*) FROM member", "SELECT COUNT(*) FROM line"}) {
    auto row = db_.first(sql);
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row && !(*row)->empty()) deletions.lines += sqlite::as_integer((**row)[0]).value_or(0);
  }

  struct Row {
    std::string table;
    std::string id;
    LineVersion account;
    bool confirmed;
  };
  std::vector<Row> rows;
  // The rows are collected first, so that the version lookups below do not run inside this read.
  auto read = db_.each_row("SELECT tbl, id, body, deletedAt, deletedBy, final, confirmed FROM copy", {},
                           [&](sqlite::Row& row) -> sqlite::Result<void> {
                             auto* table = std::get_if<std::string>(&row[0]);
                             auto* id = std::get_if<std::string>(&row[1]);
                             if (table == nullptr || id == nullptr) return {};
                             rows.push_back(Row{std::move(*table), std::move(*id),
                                                LineVersion::of_copy_row(row[2], row[3], row[4], row[5]),
                                                sqlite::as_integer(row[6]) == 1});
                             return {};
                           });
  if (!read) return std::unexpected(std::move(read.error()));

  for (const auto& row : rows) {
    auto present = version(row.table, row.id);
    if (!present) return std::unexpected(std::move(present.error()));
    const auto& account = row.account;
    bool counts = false;
    if (present->as_line()) {
      // A line the account does not hold yet is not among the lines it holds.
      if (!account.as_line()) --deletions.lines;
      continue;
    }
    // The account's line is missing from the counts above, so it is added even when the deletion
    // is confirmed and goes no further.
    if (account.as_line()) {
      ++deletions.lines;
      if (!present->as_deleted()) continue;
      counts = true;
    } else if (present->is_absent()) {
      continue;
    } else if (account.is_absent()) {
      // A tombstone for a key the account knows nothing of counts as a deletion too. Its line is
      // in neither total yet, and is added below only if it is not confirmed.
      counts = true;
    } else if (*present == account) {
      continue;
    }
    // What is left is a tombstone that differs from the account. If the account has another
    // tombstone for the key, it is restorable but not counted, since no line was lost by it.
    if (row.confirmed) continue;
    const std::string key = LineState::key(row.table, row.id);
    deletions.restorable.insert(key);
    if (counts) {
      deletions.counted.insert(key);
      if (account.is_absent()) ++deletions.lines;
    }
  }
  return deletions;
}

// Returns deleted or absent keys to the account's version and drops their copy rows. Keys that do
// not split into table and id are skipped, and so are keys that hold a line at present.
sqlite::Result<void> CollectionStore::put_back(std::span<const std::string> keys) {
  if (auto read = read_keeps_copy(); !read) return read;
  if (auto read = read_numbers(); !read) return read;
  return in_one_transaction([&](CollectionStore& store) -> sqlite::Result<void> {
    for (const auto& key : keys) {
      auto parts = LineState::split(key);
      if (!parts) continue;
      // Read inside the transaction, so that the choice below and the write rest on the same
      // state.
      auto present = store.version(parts->table, parts->id);
      if (!present) return std::unexpected(std::move(present.error()));
      // The line is back (an undo, a new edit): putting back would overwrite it, or leave it unsent.
      if (present->as_line()) continue;
      auto account = store.copy_version(parts->table, parts->id);
      if (!account) return std::unexpected(std::move(account.error()));
      sqlite::Result<void> written;
      if (const auto* line = account->as_line()) {
        written = store.put_line(parts->table, parts->id, **line, copy::Put::received);
      } else if (const auto* deleted = account->as_deleted()) {
        written = store.put_tombstone(parts->table, parts->id, *deleted, copy::Put::received);
      } else {
        // The account has neither line nor tombstone, so taking away the local tombstone is all it
        // needs to match.
        written = store.db_.run("DELETE FROM tombstone WHERE tbl = ? AND id = ?",
                                copy::key_params(parts->table, parts->id));
      }
      if (!written) return written;
      // Dropped only after the write, as the account's version was read through it. The key now
      // equals the account and is no longer unsent.
      if (auto dropped = store.db_.run("DELETE FROM copy WHERE tbl = ? AND id = ?",
                                       copy::key_params(parts->table, parts->id));
          !dropped) {
        return dropped;
      }
    }
    return {};
  });
}

}  // namespace quillex::store
