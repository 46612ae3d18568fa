// Versions of keys and the `copy` rows of CollectionStore that keep the account's version of each.

#include "store/copy.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "store/lines.hpp"

namespace quillex::store::copy {

// Converts a key's version between an in-memory state, a `copy` row and the base's own tables, and
// manages the rows that record what the account held before a key changed locally. A local write
// calls keep_account_version while the base still holds the old content; the first call stores it
// and later calls leave that content alone. copy_version reads the row back and falls back to the
// base, so a missing row means unchanged while a row of nulls means the account has no such key.
// Nothing here opens a transaction, so callers must keep a line and its row in step.
std::uint64_t LineVersion::text_bytes(std::uint64_t extra) const {
  constexpr std::uint64_t kOverhead = 40;
  if (const auto* line = as_line()) {
    std::string text;
    // The line is serialised only to be measured, so each call costs a full write of its JSON.
    json::write(**line, text);
    return extra + kOverhead + text.size();
  }
  if (const auto* deleted = as_deleted()) {
    // With `extra` 10, a "deletedAt" of 24 bytes and a "deletedBy" of 36, the weight is 10 + 40 +
    // 24 + 36 = 110.
    return extra + kOverhead + deleted->deleted_at.size() + deleted->deleted_by.size();
  }
  return 0;
}

LineVersion LineVersion::of(const model::lines::LineState& state, std::string_view table,
                            std::string_view id) {
  // put_in can leave a tombstone and a line under one key, so this order decides that the deletion
  // wins; version() follows the same order for the base.
  if (const auto* deleted = state.tombstones.get(model::lines::LineState::key(table, id))) {
    return LineVersion(*deleted);
  }
  if (auto line = state.line(table, id)) return LineVersion(std::move(line));
  return LineVersion();
}

LineVersion LineVersion::line(json::Value value) {
  return LineVersion(std::make_shared<const json::Value>(std::move(value)));
}

LineVersion LineVersion::of_copy_row(const sqlite::Value& body, const sqlite::Value& deleted_at,
                                     const sqlite::Value& deleted_by, const sqlite::Value& final) {
  const auto* at = sqlite::as_text(deleted_at);
  const auto* by = sqlite::as_text(deleted_by);
  // Both marks are needed: a row with only one of them falls through to its body.
  if (at != nullptr && by != nullptr) {
    return LineVersion(model::lines::Tombstone{*at, *by, sqlite::as_integer(final) == 1});
  }
  if (const auto* text = sqlite::as_text(body)) {
    // A body that does not decode gives no error; it ends as absent, just like a row of nulls.
    if (auto value = json::decode(*text)) return line(std::move(*value));
  }
  return LineVersion();
}

sqlite::StoreError only_in_transaction(std::string_view operation) {
  return sqlite::StoreError{
      std::string(operation) + " writes the collection and its copy together: in a transaction only",
      std::nullopt};
}

// Both views are copied into owned strings, so the parameters stay valid after the caller's text
// is gone.
std::array<sqlite::Value, 2> key_params(std::string_view table, std::string_view id) {
  return {sqlite::Value(std::string(table)), sqlite::Value(std::string(id))};
}

void LineVersion::put_in(model::lines::LineState& state, std::string_view table, std::string_view id) const {
  if (const auto* line = as_line()) {
    state.put_line(table, id, *line);
  } else if (const auto* deleted = as_deleted()) {
    state.tombstones.insert(model::lines::LineState::key(table, id), *deleted);
  }
}

bool operator==(const LineVersion& a, const LineVersion& b) {
  // Past this test both sides hold something, so the code below only has to tell lines from
  // tombstones.
  if (a.is_absent() || b.is_absent()) return a.is_absent() && b.is_absent();
  if (const auto* line = a.as_line()) {
    const auto* other = b.as_line();
    // Equal values are the same JSON; the test is far cheaper than canonical equivalence.
    return other != nullptr && (*line == *other || **line == **other || json::same(**line, **other));
  }
  // `a` is neither absent nor a line here, so `deleted` is not null; `other` is null when `b` is a
  // line, which makes the two unequal.
  const auto* deleted = a.as_deleted();
  const auto* other = b.as_deleted();
  return other != nullptr && *deleted == *other;
}

}  // namespace quillex::store::copy

namespace quillex::store {

sqlite::Result<void> CollectionStore::keep_account_version(std::string_view table, std::string_view id,
                                                           bool tombstone, copy::Put how) {
  // A base without a copy has no account version to keep, and the account's own lines are kept by
  // whoever applies them.
  if (!keeps_copy_ || how == copy::Put::received) return {};
  // A confirming put may also write plain lines; only the tombstones among its writes set the
  // mark.
  const bool confirm = tombstone && how == copy::Put::confirming;
  const auto key = copy::key_params(table, id);
  auto row = db_.first("SELECT 1 FROM copy WHERE tbl = ? AND id = ?", key);
  if (!row) return std::unexpected(std::move(row.error()));
  // The version kept is the account's from before the first local change; later writes leave it.
  if (*row) {
    if (!confirm) return {};
    // The mark is only ever raised here: a later plain local change returns above and leaves it at
    // 1.
    return db_.run("UPDATE copy SET confirmed = 1 WHERE tbl = ? AND id = ?", key);
  }
  // This reads the base as it stands, so the call must come before the local change is written;
  // afterwards it would record the new content as the account's.
  auto present = version(table, id);
  if (!present) return std::unexpected(std::move(present.error()));
  // An absent version gets a row too. It records that the account never had the key, which
  // copy_version could not tell from the base once the local line is there.
  return put_copy_row(table, id, *present, confirm);
}

sqlite::Result<copy::LineVersion> CollectionStore::copy_version(std::string_view table, std::string_view id) {
  auto row = db_.first("SELECT body, deletedAt, deletedBy, final FROM copy WHERE tbl = ? AND id = ?",
                       copy::key_params(table, id));
  if (!row) return std::unexpected(std::move(row.error()));
  if (*row && (*row)->size() == 4) {
    const auto& columns = **row;
    return copy::LineVersion::of_copy_row(columns[0], columns[1], columns[2], columns[3]);
  }
  // Without a row the account holds what the base holds.
  return version(table, id);
}

sqlite::Result<std::vector<std::optional<copy::LineVersion>>> CollectionStore::copy_rows(
    std::string_view table, std::span<const std::string_view> ids) {
  // Entry i answers ids[i]: nullopt when the key has no row, an absent version when its row holds
  // nothing.
  std::vector<std::optional<copy::LineVersion>> found(ids.size());
  for (std::size_t from = 0; from < ids.size(); from += keys_per_statement) {
    const auto group = ids.subspan(from, std::min(keys_per_statement, ids.size() - from));
    std::unordered_map<std::string_view, std::size_t> place;
    // Places are counted in the whole list, not in the group. The first place of an id is kept, so
    // ids should be distinct within a group: a repeat would stay nullopt.
    for (std::size_t i = 0; i < group.size(); ++i) place.emplace(group[i], from + i);
    std::size_t seen = 0;
    const auto visit = [&](sqlite::Row& row) -> sqlite::Result<void> {
      // Rows that nobody asked for count as well, because the count tells how crowded the range
      // is.
      ++seen;
      const auto* id = sqlite::as_text(row[0]);
      const auto at = id != nullptr ? place.find(*id) : place.end();
      if (at != place.end())
        found[at->second] = copy::LineVersion::of_copy_row(row[1], row[2], row[3], row[4]);
      return {};
    };
    // Ids that lie close together, as those of one batch do, are read in one walk of their range; a range
    // that holds many more rows than the group is left for a look-up of each id.
    const auto [low, high] = std::minmax_element(group.begin(), group.end());
    // For 3 ids the walk accepts 6 rows and asks for a seventh; getting it shows that the range
    // was cut short.
    const auto most = static_cast<std::int64_t>(2 * group.size());
    auto walked = db_.each_row(
        "SELECT id, body, deletedAt, deletedBy, final FROM copy WHERE tbl = ? AND id >= ? AND id <= ? "
        "ORDER BY id LIMIT ?",
        {std::string(table), std::string(*low), std::string(*high), most + 1}, visit);
    if (!walked) return std::unexpected(std::move(walked.error()));
    // The whole range was read, so an id still without an entry has no row.
    if (seen <= static_cast<std::size_t>(most)) continue;
    // Entries already filled by the walk that was cut short are simply written again from the same
    // rows.
    auto read = db_.each_row(
        "SELECT id, body, deletedAt, deletedBy, final FROM copy WHERE tbl = ? AND id IN "
        "(SELECT value FROM json_each(?))",
        {std::string(table), json_id_list(group)}, visit);
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return found;
}

sqlite::Result<void> CollectionStore::drop_copy_rows(std::string_view table,
                                                     std::span<const std::string_view> ids) {
  for (std::size_t from = 0; from < ids.size(); from += keys_per_statement) {
    const auto group = ids.subspan(from, std::min(keys_per_statement, ids.size() - from));
    // When every row in the range of the ids is one of them, as for the rows of a batch just sent, the
    // range goes in one walk.
    const std::unordered_set<std::string_view> dropped(group.begin(), group.end());
    const auto [low, high] = std::minmax_element(group.begin(), group.end());
    std::size_t seen = 0;
    bool only_these = true;
    auto walked =
        db_.each_row("SELECT id FROM copy WHERE tbl = ? AND id >= ? AND id <= ? ORDER BY id LIMIT ?",
                     {std::string(table), std::string(*low), std::string(*high),
                      static_cast<std::int64_t>(dropped.size() + 1)},
                     [&](sqlite::Row& row) -> sqlite::Result<void> {
                       ++seen;
                       const auto* id = sqlite::as_text(row[0]);
                       // An id that is not text counts as foreign and rules out the range delete.
                       only_these = only_these && id != nullptr && dropped.contains(*id);
                       return {};
                     });
    if (!walked) return walked;
    // For ids a and c, a row b in between forces the delete by list. An id without a row does no
    // harm, as the range still holds only wanted rows. The finding holds only while no other write
    // comes between the walk and the delete.
    auto done = only_these && seen <= dropped.size()
                    ? db_.run("DELETE FROM copy WHERE tbl = ? AND id >= ? AND id <= ?",
                              {std::string(table), std::string(*low), std::string(*high)})
                    : db_.run("DELETE FROM copy WHERE tbl = ? AND id IN (SELECT value FROM json_each(?))",
                              {std::string(table), json_id_list(group)});
    if (!done) return done;
  }
  return {};
}

sqlite::Result<void> CollectionStore::put_copy_row(std::string_view table, std::string_view id,
                                                   const copy::LineVersion& version, bool confirmed) {
  // All three start as null, so an absent version writes a row that of_copy_row reads back as
  // absent.
  sqlite::Value body = sqlite::Null{}, deleted_at = sqlite::Null{}, deleted_by = sqlite::Null{};
  std::int64_t final = 0;
  if (const auto* line = version.as_line()) {
    body = json::canonical(**line);
  } else if (const auto* deleted = version.as_deleted()) {
    deleted_at = deleted->deleted_at;
    deleted_by = deleted->deleted_by;
    final = deleted->final ? 1 : 0;
  }
  // On a conflict the content is replaced but `confirmed` is left out of the update, so the
  // argument counts only for a new row.
  return db_.run(
      "INSERT INTO copy (tbl, id, body, deletedAt, deletedBy, final, confirmed) VALUES (?, ?, ?, ?, ?, ?, "
      "?)\n"
      "            ON CONFLICT (tbl, id) DO UPDATE SET body = excluded.body, deletedAt = "
      "excluded.deletedAt,\n"
      "                deletedBy = excluded.deletedBy, final = excluded.final",
      {std::string(table), std::string(id), std::move(body), std::move(deleted_at), std::move(deleted_by),
       final, std::int64_t{confirmed ? 1 : 0}});
}

sqlite::Result<bool> CollectionStore::has_copy_rows() {
  auto row = db_.first("SELECT 1 FROM copy LIMIT 1");
  if (!row) return std::unexpected(std::move(row.error()));
  return row->has_value();
}

sqlite::Result<std::int64_t> CollectionStore::copy_row_count() {
  auto row = db_.first("SELECT COUNT(*) FROM copy");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return std::int64_t{0};
  return sqlite::as_integer((**row)[0]).value_or(0);
}

sqlite::Result<bool> CollectionStore::holds_unsent() {
  auto memory = journal_memory();
  if (!memory) return std::unexpected(std::move(memory.error()));
  // With a journal row, local changes leave their trace in `copy`, so one row there is enough.
  if (*memory) return has_copy_rows();
  // A base never attached holds unsent lines as soon as it holds one kept whole.
  auto row = db_.first("SELECT 1 FROM line LIMIT 1");
  if (!row) return std::unexpected(std::move(row.error()));
  return row->has_value();
}

sqlite::Result<copy::LineVersion> CollectionStore::version(std::string_view table, std::string_view id) {
  auto deleted = tombstone(table, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // The tombstone is moved out of the result, and the line is not even read when there is one.
  if (*deleted) return copy::LineVersion(std::move(**deleted));
  auto present = line(table, id);
  if (!present) return std::unexpected(std::move(present.error()));
  if (*present) return copy::LineVersion::line(std::move(**present));
  return copy::LineVersion();
}

}  // namespace quillex::store
