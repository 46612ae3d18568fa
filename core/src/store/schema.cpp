// The steps that build a collection base's tables, one per version, and a base taking those it lacks.

#include "store/schema.hpp"

#include <array>

#include "store/collection_store.hpp"

namespace quillex::store::schema {

namespace {

constexpr std::string_view lines_and_columns =
    "CREATE TABLE uuid (n INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE device (n INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE line (tbl TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL, at TEXT NOT NULL,\n"
    "  by TEXT NOT NULL, PRIMARY KEY (tbl, id)) WITHOUT ROWID;\n"
    "CREATE TABLE card (n INTEGER PRIMARY KEY, family INTEGER NOT NULL, created TEXT, trashed TEXT,\n"
    "  extra TEXT, at INTEGER NOT NULL, by INTEGER NOT NULL);\n"
    "CREATE INDEX card_family ON card (family);\n"
    "CREATE TABLE val (card INTEGER NOT NULL, field INTEGER NOT NULL, v, j INTEGER NOT NULL DEFAULT 0,\n"
    "  extra TEXT, at INTEGER NOT NULL, by INTEGER NOT NULL, PRIMARY KEY (card, field)) WITHOUT ROWID;\n"
    "CREATE INDEX val_field ON val (field, v);\n"
    "CREATE TABLE item (card INTEGER NOT NULL, field INTEGER NOT NULL, fp TEXT NOT NULL, text TEXT NOT "
    "NULL,\n"
    "  rank REAL, extra TEXT, at INTEGER NOT NULL, by INTEGER NOT NULL,\n"
    "  PRIMARY KEY (card, field, fp)) WITHOUT ROWID;\n"
    "CREATE INDEX item_field ON item (field, text);\n"
    "CREATE TABLE member (list INTEGER NOT NULL, card INTEGER NOT NULL, rank REAL, extra TEXT,\n"
    "  at INTEGER NOT NULL, by INTEGER NOT NULL, PRIMARY KEY (list, card)) WITHOUT ROWID;\n"
    "CREATE TABLE tombstone (tbl TEXT NOT NULL, id TEXT NOT NULL, at TEXT NOT NULL, by TEXT NOT NULL,\n"
    "  final INTEGER NOT NULL, PRIMARY KEY (tbl, id)) WITHOUT ROWID;\n";

constexpr std::string_view account_copy =
    "CREATE TABLE copy (tbl TEXT NOT NULL, id TEXT NOT NULL, body TEXT, deletedAt TEXT, deletedBy TEXT,\n"
    "  final INTEGER NOT NULL DEFAULT 0, confirmed INTEGER NOT NULL DEFAULT 0,\n"
    "  PRIMARY KEY (tbl, id)) WITHOUT ROWID;\n"
    "CREATE TABLE journal (id TEXT NOT NULL PRIMARY KEY, account TEXT NOT NULL, epoch INTEGER NOT NULL,\n"
    "  cursor INTEGER NOT NULL, base INTEGER NOT NULL, version INTEGER NOT NULL,\n"
    "  skipped TEXT NOT NULL) WITHOUT ROWID;\n";

constexpr std::array<std::string_view, version> all_steps = {
    lines_and_columns,
    account_copy,
    "CREATE TABLE image_absent (name TEXT NOT NULL PRIMARY KEY, until INTEGER NOT NULL) WITHOUT ROWID;",
    "DROP TABLE IF EXISTS image_absent;",
    "ALTER TABLE journal ADD COLUMN loadingSeq INTEGER NOT NULL DEFAULT 0;\n"
    "ALTER TABLE journal ADD COLUMN loadingPart INTEGER NOT NULL DEFAULT 0;",
};

// The indexes only the reads by field or by family walk. `val_field` is made to cover the reads of a
// field's cells (card, v, j), which an index on (field, v) leaves to a lookup in the table for each row:
// outside the numbered steps, so that the version stays the one every core reads, since a core that knows
// the index on (field, v) finds its rows by the same first columns. A base filled by an import goes without
// the three until its fill ends, and one whose fill was cut short gets them back when next opened. A
// connection that cannot write leaves the base as it is, and one that fails to change it goes on without.
constexpr std::string_view read_indexes_lacking =
    "SELECT ((SELECT count(*) FROM pragma_index_info('val_field')) < 3 OR "
    "(SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN ('card_family', 'item_field')) < "
    "2) "
    "AND NOT (SELECT query_only FROM pragma_query_only)";
constexpr std::string_view make_read_indexes =
    "CREATE INDEX IF NOT EXISTS card_family ON card (family);\n"
    "CREATE INDEX IF NOT EXISTS item_field ON item (field, text);\n"
    "DROP INDEX IF EXISTS val_field; CREATE INDEX val_field ON val (field, v, j)";
constexpr std::string_view drop_read_indexes =
    "DROP INDEX IF EXISTS card_family; DROP INDEX IF EXISTS item_field; DROP INDEX IF EXISTS val_field";

sqlite::Result<bool> lacking(sqlite::Database& db) {
  auto row = db.first(read_indexes_lacking);
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && !(*row)->empty() && sqlite::as_integer((**row)[0]) == 1;
}

}  // namespace

std::span<const std::string_view> steps() { return all_steps; }

sqlite::Result<void> bring_up_to_date(CollectionStore& store) {
  for (std::int64_t k = 1; k <= version; ++k) {
    auto at = store.db().user_version();
    if (!at) return std::unexpected(std::move(at.error()));
    if (*at >= k) continue;
    auto taken = store.in_one_transaction([k](CollectionStore& inside) -> sqlite::Result<void> {
      auto again = inside.db().user_version();
      if (!again) return std::unexpected(std::move(again.error()));
      if (*again >= k) return {};
      if (auto ran = inside.db().execute(all_steps[static_cast<std::size_t>(k - 1)]); !ran) return ran;
      return inside.db().set_user_version(k);
    });
    if (!taken) return taken;
  }
  (void)make_lacking_read_indexes(store);
  return {};
}

sqlite::Result<void> drop_read_indexes_to_fill(sqlite::Database& db) { return db.execute(drop_read_indexes); }

sqlite::Result<void> make_lacking_read_indexes(CollectionStore& store) {
  auto to_make = lacking(store.db());
  if (!to_make) return std::unexpected(std::move(to_make.error()));
  if (!*to_make) return {};
  return store.in_one_transaction([](CollectionStore& inside) -> sqlite::Result<void> {
    auto again = lacking(inside.db());
    if (!again) return std::unexpected(std::move(again.error()));
    if (!*again) return {};
    (void)inside.db().set_cache_kib(inside.indexing_cache_kib());
    return inside.db().execute(make_read_indexes);
  });
}

}  // namespace quillex::store::schema
