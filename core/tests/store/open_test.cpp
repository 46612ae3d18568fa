#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "store/collection_store.hpp"
#include "store/schema.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using quillex::testing::TempDir;
using sqlite::as_integer;
using sqlite::as_text;
using sqlite::Database;
using sqlite::Result;
using sqlite::Row;

// Flags and numbers come out as text too, so an integer 1 compares equal to "1". A value that is
// neither text nor integer gives "NULL", the same answer as a text cell holding that word.
std::string text_of(const sqlite::Value& value) {
  if (auto* text = as_text(value)) return *text;
  if (auto n = as_integer(value)) return std::to_string(*n);
  return "NULL";
}

// Gathers the whole result before returning, so `describe` can run further queries inside its
// loops with no walk still under way. After a failed query the rows seen so far are returned and
// the test is marked failed.
std::vector<Row> rows(Database& db, std::string_view sql) {
  std::vector<Row> all;
  auto walked = db.each_row(sql, {}, [&](Row& row) -> Result<void> {
    all.push_back(row);
    return {};
  });
  // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
  // function that returns one.
  EXPECT_TRUE(walked) << walked.error().message;
  return all;
}

// Every table of the main schema: whether it has row ids, its columns (name, type, not null, default,
// place in the key) and its indexes with their columns.
std::string describe(Database& db) {
  std::string out;
  // Ordering by name makes the text independent of the order in which steps created the tables, so
  // a new base and an upgraded one can be compared. The schema filter keeps temp tables out.
  for (auto& table : rows(db,
                          "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND "
                          "name NOT LIKE 'sqlite_%' ORDER BY name")) {
    auto name = text_of(table[0]);
    out += name + (text_of(table[1]) == "1" ? " without rowid\n" : "\n");
    // `notnull` is quoted because it is an SQLite keyword, as is `unique` below. Ordering by `cid`
    // keeps the declared column order, so a column added in another place shows up as a
    // difference.
    for (auto& column : rows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                                     name + "') ORDER BY cid")) {
      auto type = text_of(column[1]);
      // `pk` is 0 outside the primary key and otherwise the place in it, counted from 1: in
      // `copy`, `tbl` prints "key 1" and `id` "key 2". A column without a declared type, such as
      // `v` in `val`, prints its name alone.
      out += "  " + text_of(column[0]) + (type.empty() ? "" : " " + type) +
             (text_of(column[2]) == "1" ? " not null" : "") +
             (text_of(column[3]) == "NULL" ? "" : " default " + text_of(column[3])) +
             (text_of(column[4]) == "0" ? "" : " key " + text_of(column[4])) + "\n";
    }
    // Indexes behind a primary key are left out, since the "key" marks already tell of them. Those
    // made by a UNIQUE constraint stay, which is why `sqlite_autoindex_device_1` is in the
    // expected text.
    for (auto& index : rows(db, "SELECT name, \"unique\", origin FROM pragma_index_list('" + name +
                                    "') WHERE origin != 'pk' ORDER BY name")) {
      auto index_name = text_of(index[0]);
      out += "  index " + index_name + (text_of(index[1]) == "1" ? " unique" : "") + " (";
      std::string separator;
      for (auto& column :
           rows(db, "SELECT name FROM pragma_index_info('" + index_name + "') ORDER BY seqno")) {
        out += separator + text_of(column[0]);
        separator = ", ";
      }
      out += ")\n";
    }
  }
  return out;
}

// Compared byte for byte with what `describe` returns, so the indents, the order and the newline
// after the last entry all count. A new schema step that alters a table or index has to be
// reflected here.
constexpr std::string_view version_5 = R"(card
  n INTEGER key 1
  family INTEGER not null
  created TEXT
  trashed TEXT
  extra TEXT
  at INTEGER not null
  by INTEGER not null
  index card_family (family)
copy without rowid
  tbl TEXT not null key 1
  id TEXT not null key 2
  body TEXT
  deletedAt TEXT
  deletedBy TEXT
  final INTEGER not null default 0
  confirmed INTEGER not null default 0
device
  n INTEGER key 1
  id TEXT not null
  index sqlite_autoindex_device_1 unique (id)
item without rowid
  card INTEGER not null key 1
  field INTEGER not null key 2
  fp TEXT not null key 3
  text TEXT not null
  rank REAL
  extra TEXT
  at INTEGER not null
  by INTEGER not null
  index item_field (field, text)
journal without rowid
  id TEXT not null key 1
  account TEXT not null
  epoch INTEGER not null
  cursor INTEGER not null
  base INTEGER not null
  version INTEGER not null
  skipped TEXT not null
  loadingSeq INTEGER not null default 0
  loadingPart INTEGER not null default 0
line without rowid
  tbl TEXT not null key 1
  id TEXT not null key 2
  body TEXT not null
  at TEXT not null
  by TEXT not null
member without rowid
  list INTEGER not null key 1
  card INTEGER not null key 2
  rank REAL
  extra TEXT
  at INTEGER not null
  by INTEGER not null
tombstone without rowid
  tbl TEXT not null key 1
  id TEXT not null key 2
  at TEXT not null
  by TEXT not null
  final INTEGER not null
uuid
  n INTEGER key 1
  uuid TEXT not null
  index sqlite_autoindex_uuid_1 unique (uuid)
val without rowid
  card INTEGER not null key 1
  field INTEGER not null key 2
  v
  j INTEGER not null default 0
  extra TEXT
  at INTEGER not null
  by INTEGER not null
  index val_field (field, v, j)
)";

// A base left by an older core: the first `steps` steps taken, as plain SQL.
void make_old_base(const std::string& path, std::int64_t steps, std::string_view journal_mode = "wal") {
  // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
  auto db = Database::open(path);
  ASSERT_TRUE(db) << db.error().message;
  // WAL mode is recorded in the base file itself, so it outlives this connection and is still
  // there when a store opens the path.
  ASSERT_TRUE(db->execute("PRAGMA journal_mode = " + std::string(journal_mode)));
  // Step k takes a base from version k - 1 to k and sits at index k - 1. With `steps` = 2, indexes
  // 0 and 1 run; with 0, none do and the base stays without tables.
  for (std::int64_t k = 1; k <= steps; ++k) {
    ASSERT_TRUE(db->execute(schema::steps()[static_cast<std::size_t>(k - 1)]));
  }
  ASSERT_TRUE(db->set_user_version(steps));
}

// Two layers are checked: the outer result says whether the query ran, the inner one whether it
// gave a row. Either failing yields "" instead of dereferencing nothing.
std::string answer(CollectionStore& store, std::string_view pragma) {
  auto row = store.db().first(pragma);
  EXPECT_TRUE(row && *row);
  return row && *row ? text_of((**row)[0]) : "";
}

TEST(CollectionStore, NewBaseIsAtTheCurrentVersion) {
  TempDir dir;
  auto path = (dir / "new.quillex").string();
  auto store = CollectionStore::open(path, false);
  ASSERT_TRUE(store) << store.error().message;
  EXPECT_EQ(store->db().user_version(), 5);
  EXPECT_EQ(answer(*store, "PRAGMA journal_mode"), "wal");
  // SQLite reports `synchronous` as a number; 2 is FULL.
  EXPECT_EQ(answer(*store, "PRAGMA synchronous"), "2");
  EXPECT_EQ(answer(*store, "PRAGMA fullfsync"), "1");
  EXPECT_EQ(answer(*store, "PRAGMA foreign_keys"), "0");
  EXPECT_EQ(answer(*store, "PRAGMA busy_timeout"), "2000");
  EXPECT_EQ(describe(store->db()), version_5);
  EXPECT_FALSE(store->keeps_copy());
  EXPECT_FALSE(store->db().in_transaction());

  // The flag decides how long the connection waits on a lock: 2000 ms with false above, 30000 ms
  // with true here. The first store is still open at this point.
  auto patient = CollectionStore::open(path, true);
  ASSERT_TRUE(patient) << patient.error().message;
  EXPECT_EQ(answer(*patient, "PRAGMA busy_timeout"), "30000");
}

// A base at the current version from a core whose index of a field's values did not cover its cells has
// the index made to cover them.
TEST(CollectionStore, OlderBasesTakeTheMissingSteps) {
  // The range includes 5 on purpose. The steps alone leave `val_field` on two columns while
  // `version_5` lists three, so even a base that needs no step must have that index rebuilt, with
  // its version staying 5.
  for (std::int64_t from = 0; from <= 5; ++from) {
    SCOPED_TRACE(from);
    TempDir dir;
    auto path = (dir / "old.quillex").string();
    make_old_base(path, from);
    // The `journal` table exists from version 2 on. The row names only seven columns, so
    // `loadingSeq` and `loadingPart` must read as their default 0 after the upgrade, and `skipped`
    // must come through unchanged.
    if (from >= 2) {
      auto db = Database::open(path);
      ASSERT_TRUE(
          db->run("INSERT INTO journal (id, account, epoch, cursor, base, version, skipped) "
                  "VALUES ('j', 'a', 1, 2, 3, 4, '[]')"));
    }
    auto store = CollectionStore::open(path, false);
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(store->db().user_version(), 5);
    EXPECT_EQ(describe(store->db()), version_5);
    // Opening reads the journal itself: with a row there the store reports a copy without a call
    // to `read_keeps_copy`.
    EXPECT_EQ(store->keeps_copy(), from >= 2);
    if (from >= 2) {
      EXPECT_EQ(rows(store->db(), "SELECT loadingSeq, loadingPart, skipped FROM journal"),
                (std::vector<Row>{{sqlite::Value(std::int64_t{0}), sqlite::Value(std::int64_t{0}),
                                   sqlite::Value(std::string("[]"))}}));
    }
  }
}

TEST(CollectionStore, AFailedStepLeavesTheLastCompletedVersion) {
  TempDir dir;
  auto path = (dir / "blocked.quillex").string();
  make_old_base(path, 1);
  {
    // A `journal` table already in place makes step 2 fail partway, after it has created `copy`.
    // The block closes this connection before the store opens.
    auto db = Database::open(path);
    ASSERT_TRUE(db->execute("CREATE TABLE journal (x)"));
  }
  auto store = CollectionStore::open(path, false);
  ASSERT_FALSE(store);
  // 1 is SQLITE_ERROR, which SQLite gives when a table to be created already exists.
  EXPECT_EQ(store.error().code, 1);

  // A fresh connection reads what is on disk: step 1 stays, and nothing of step 2 does.
  auto db = Database::open(path);
  EXPECT_EQ(db->user_version(), 1);
  // The step's first table went with its rollback.
  EXPECT_TRUE(rows(*db, "SELECT name FROM sqlite_master WHERE name = 'copy'").empty());
}

TEST(CollectionStore, TwoOpenersOfOneNewBaseBothSucceed) {
  TempDir dir;
  auto path = (dir / "shared.quillex").string();
  // Both start as errors, so a thread that never assigned its result would fail the assertions
  // below. Each thread writes only its own variable and both are joined before reading, so no lock
  // is needed.
  Result<CollectionStore> first = std::unexpected(sqlite::StoreError{});
  Result<CollectionStore> second = std::unexpected(sqlite::StoreError{});
  // Both pass true for the long lock wait, since one opener may have to wait while the other
  // builds the schema.
  std::thread a([&] { first = CollectionStore::open(path, true); });
  std::thread b([&] { second = CollectionStore::open(path, true); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(describe(first->db()), version_5);
}

TEST(CollectionStore, KeepsCopyFollowsTheJournalRow) {
  TempDir dir;
  auto store = CollectionStore::open((dir / "b.quillex").string(), false);
  ASSERT_TRUE(store);
  ASSERT_TRUE(
      store->db().run("INSERT INTO journal (id, account, epoch, cursor, base, version, skipped) "
                      "VALUES ('j', 'a', 1, 2, 3, 4, '[]')"));
  // The answer is remembered, not queried each time: a row written straight through `db()` goes
  // unnoticed until `read_keeps_copy` runs. The same holds after the DELETE below.
  EXPECT_FALSE(store->keeps_copy());
  ASSERT_TRUE(store->read_keeps_copy());
  EXPECT_TRUE(store->keeps_copy());
  ASSERT_TRUE(store->db().run("DELETE FROM journal"));
  ASSERT_TRUE(store->read_keeps_copy());
  EXPECT_FALSE(store->keeps_copy());
}

TEST(CollectionStore, ReaderRefusals) {
  TempDir dir;
  struct Case {
    std::string name;
    std::int64_t steps;
    std::string_view journal_mode;
    std::string refusal;
  };
  // Each case has one thing wrong. The first is at version 5, so only its journal mode can be the
  // reason; the other two are in WAL, so only their version can be.
  std::vector<Case> cases = {
      {"delete.quillex", 5, "delete", "the base is not in WAL (delete): no app opened it"},
      {"four.quillex", 4, "wal", "the base is at version 4, this core reads version 5"},
      {"empty.quillex", 0, "wal", "the base is at version 0, this core reads version 5"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = (dir / c.name).string();
    make_old_base(path, c.steps, c.journal_mode);
    auto reader = CollectionStore::open_reading(path);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().message, c.refusal);
    // A refusal by the core carries a message but no SQLite code, unlike the missing file below,
    // which reports 14.
    EXPECT_FALSE(reader.error().code);
    // No step is ever taken by a reader.
    auto db = Database::open(path);
    EXPECT_EQ(db->user_version(), c.steps);
  }

  auto later = (dir / "six.quillex").string();
  // The store is a temporary that closes at the end of the statement. Only the version number is
  // then raised to 6; the tables remain those of version 5.
  ASSERT_TRUE(CollectionStore::open(later, false));
  ASSERT_TRUE(Database::open(later)->set_user_version(6));
  auto reader = CollectionStore::open_reading(later);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().message, "the base is at version 6, this core reads version 5");
  // A writer uses a later base as it is.
  auto writer = CollectionStore::open(later, false);
  ASSERT_TRUE(writer) << writer.error().message;
  EXPECT_EQ(writer->db().user_version(), 6);

  auto missing = (dir / "missing.quillex").string();
  auto none = CollectionStore::open_reading(missing);
  ASSERT_FALSE(none);
  // 14 is SQLITE_CANTOPEN. A reader must not create the base it was asked to read, so the path
  // still does not exist afterwards.
  EXPECT_EQ(none.error().code, 14);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(CollectionStore, ReaderWritesNothing) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  {
    auto writer = CollectionStore::open(path, false);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(
        writer->db().run("INSERT INTO journal (id, account, epoch, cursor, base, version, skipped) "
                         "VALUES ('j', 'a', 1, 2, 3, 4, '[]')"));
  }
  auto reader = CollectionStore::open_reading(path);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_TRUE(reader->keeps_copy());
  EXPECT_EQ(answer(*reader, "PRAGMA busy_timeout"), "30000");
  // Row inserts, row deletes, schema changes and the version number are each tried, since a reader
  // has to be stopped from all four.
  for (std::string_view sql : {"INSERT INTO uuid (uuid) VALUES ('x')", "DELETE FROM journal",
                               "CREATE TABLE other (x)", "PRAGMA user_version = 9"}) {
    SCOPED_TRACE(sql);
    auto written = reader->db().execute(sql);
    ASSERT_FALSE(written);
    ASSERT_TRUE(written.error().code);
    // SQLite keeps the primary code in the low byte of an extended one, so the mask accepts any
    // variant of SQLITE_READONLY: 1032 & 0xFF is 8.
    EXPECT_EQ(*written.error().code & 0xFF, 8);
  }
  EXPECT_EQ(reader->db().user_version(), 5);
  EXPECT_EQ(rows(reader->db(), "SELECT count(*) FROM journal"),
            (std::vector<Row>{{sqlite::Value(std::int64_t{1})}}));
}

TEST(CollectionStore, ReaderLeavesTheIndexOfAFieldsValuesAsItFindsIt) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  make_old_base(path, 5);
  auto reader = CollectionStore::open_reading(path);
  ASSERT_TRUE(reader) << reader.error().message;
  // The steps alone give the index two columns. `open` would widen it to the three in `version_5`,
  // but a reader has to work with the narrower one.
  EXPECT_EQ(rows(reader->db(), "SELECT count(*) FROM pragma_index_info('val_field')"),
            (std::vector<Row>{{sqlite::Value(std::int64_t{2})}}));
}

}  // namespace
}  // namespace quillex::store
