// A write transaction of the store passes over the deletions that cannot find anything (a table of lines
// that `line` or `tombstone` holds none of, a key that the write point read and found stored nowhere) and
// replaces a column row in place. The same changes written with every deletion run, inside a transaction the
// caller began itself, must leave the same base, row for row, the account's copy and journal included.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/store_fixture.hpp"
#include "sync/local_write.hpp"

namespace quillex::store {
namespace {

using model::lines::LineState;
using testing::js;
using testing::open_store;
using testing::with_mark;

constexpr std::string_view at = "2024-05-02T10:00:00.000Z";
constexpr std::string_view by = "mac-2";

LineState change_of(std::string_view text) {
  auto change = LineState::from_owned(js(text));
  EXPECT_TRUE(change) << text;
  return change ? std::move(*change) : LineState();
}

// Every row of every table of the base, each as one text, in the order of the rows' columns.
std::vector<std::string> contents(CollectionStore& store) {
  std::vector<std::string> tables;
  auto listed = store.db().each_row("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", {},
                                    [&](sqlite::Row& row) -> sqlite::Result<void> {
                                      tables.push_back(*sqlite::as_text(row[0]));
                                      return {};
                                    });
  EXPECT_TRUE(listed);
  std::vector<std::string> rows;
  for (const std::string& table : tables) {
    auto read =
        store.db().each_row("SELECT * FROM " + table, {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          std::string text = table;
          for (const sqlite::Value& cell : row) {
            text += " | ";
            if (const auto n = sqlite::as_integer(cell)) text += std::to_string(*n);
            if (const auto real = sqlite::as_real(cell)) text += std::to_string(*real);
            if (const auto* string = sqlite::as_text(cell)) text += *string;
            if (sqlite::is_null(cell)) text += "NULL";
          }
          rows.push_back(std::move(text));
          return {};
        });
    EXPECT_TRUE(read) << read.error().message;
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The general road of a change: each line's account version kept, then every form of its key removed (its
// line kept whole, its rows through every cut of its id, its tombstone) before it is put; then each
// tombstone.
sqlite::Result<void> put_each(CollectionStore& store, const LineState& change) {
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      if (auto kept = store.keep_account_version(table, id, false, copy::Put::local); !kept) return kept;
      if (auto removed = store.remove_stored(table, id); !removed) return removed;
      if (auto removed = store.db().run("DELETE FROM tombstone WHERE tbl = ? AND id = ?",
                                        {std::string(table), std::string(id)});
          !removed)
        return removed;
      if (auto put = store.put_line(table, id, *line); !put) return put;
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = LineState::split(key);
    if (auto put = store.put_tombstone(parts->table, parts->id, tombstone); !put) return put;
  }
  return {};
}

// Inside a transaction that the caller began, the store knows nothing of the tables and runs every deletion.
template <class Work>
void in_own_transaction(CollectionStore& store, Work&& work) {
  ASSERT_TRUE(store.db().execute("BEGIN IMMEDIATE"));
  ASSERT_TRUE(store.read_keeps_copy());
  ASSERT_TRUE(store.read_numbers());
  auto done = work(store);
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_TRUE(store.db().execute("COMMIT"));
}

// A local change settled as the write point settles it, each key read alone.
sqlite::Result<void> settled_write(CollectionStore& store, const LineState& change) {
  LineState stored;
  const auto read = [&](std::string_view table, std::string_view id) -> sqlite::Result<void> {
    auto version = store.version(table, id);
    if (!version) return std::unexpected(std::move(version.error()));
    version->put_in(stored, table, id);
    return {};
  };
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = LineState::split(key);
    if (auto done = read(parts->table, parts->id); !done) return done;
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      if (auto done = read(table, id); !done) return done;
    }
  }
  return put_each(store, sync::local_write::settle(change, stored, at, by));
}

TEST(WriteRoads, SkippedDeletionsLeaveTheBaseOfTheGeneralRoad) {
  const auto line = [](std::string_view members) { return with_mark(members); };
  // A new collection written as it is, then lines that move between the forms of their keys: kept whole
  // and back in columns, deleted and back, and a value whose id cuts two ways (card "a.b" and field "c",
  // then card "a" and field "b.c").
  const std::vector<std::string> as_they_are = {
      R"({"families":{"f1":)" + line(R"("name":"Livre")") + R"(},"fields":{"fa":)" +
          line(R"("familyId":"f1","label":"Titre")") + R"(,"b.c":)" + line(R"("familyId":"f1","label":"B")") +
          R"(,"c":)" + line(R"("familyId":"f1","label":"C")") + R"(},"cards":{"c1":)" +
          line(R"("familyId":"f1","createdAt":"2024-05-01T10:00:00.000Z")") + R"(,"a":)" +
          line(R"("familyId":"f1")") + R"(,"a.b":)" + line(R"("familyId":"f1")") + R"(},"values":{"c1.fa":)" +
          line(R"("cardId":"c1","fieldId":"fa","value":"Un")") + R"(,"a.b.c":)" +
          line(R"("cardId":"a.b","fieldId":"c","value":2)") + R"(},"items":{"c1.fa.x1":)" +
          line(R"("cardId":"c1","fieldId":"fa","text":"x","rank":1)") + R"(},"lists":{"L":)" +
          line(R"("name":"Liste")") + R"(},"listMembers":{"L.c1":)" + line(R"("listId":"L","cardId":"c1")") +
          R"(},"tombstones":{}})",
      R"({"values":{"a.b.c":)" + line(R"("cardId":"a","fieldId":"b.c","value":[1])") + R"(,"c1.fa":)" +
          line(R"("cardId":"zz","fieldId":"fa","value":"kept whole")") + R"(},"cards":{"c2":)" +
          line(R"("familyId":"f1","extra":true)") +
          R"(},"tombstones":{"items/c1.fa.x1":{"deletedAt":"2024-05-01T11:00:00.000Z","deletedBy":"mac-1","final":false}}})",
      R"({"values":{"c1.fa":)" + line(R"("cardId":"c1","fieldId":"fa","value":"Deux")") +
          R"(},"items":{"c1.fa.x1":)" + line(R"("cardId":"c1","fieldId":"fa","text":"x")") +
          R"(},"tombstones":{"values/a.b.c":{"deletedAt":"2024-05-01T11:00:00.000Z","deletedBy":"mac-1","final":false},)"
          R"("lists/L":{"deletedAt":"2024-05-01T11:00:00.000Z","deletedBy":"mac-1","final":true}}})",
  };
  // A local change over keys in each state: in columns, deleted, kept whole, new.
  const std::string local =
      R"({"values":{"c1.fa":{"cardId":"c1","fieldId":"fa","value":"Trois","updatedAt":"2024-05-02T10:00:00.000Z","updatedBy":"mac-2"},)"
      R"("a.b.c":{"cardId":"a","fieldId":"b.c","value":"back","updatedAt":"2024-05-02T10:00:00.000Z","updatedBy":"mac-2"},)"
      R"("c2.fa":{"cardId":"c2","fieldId":"fa","value":"new","updatedAt":"2024-05-02T10:00:00.000Z","updatedBy":"mac-2"}},)"
      R"("fields":{"fa":{"familyId":"f1","label":"Title","updatedAt":"2024-05-02T10:00:00.000Z","updatedBy":"mac-2"}},)"
      R"("tombstones":{"items/c1.fa.x1":{"deletedAt":"2024-05-02T10:00:00.000Z","deletedBy":"mac-2","final":false}}})";

  quillex::testing::TempDir dir;
  for (const bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "with the account's copy" : "without a journal");
    auto fast = open_store((dir / (journal ? "fast-j.quillex" : "fast.quillex")).string());
    auto general = open_store((dir / (journal ? "general-j.quillex" : "general.quillex")).string());
    if (journal) {
      ASSERT_TRUE(fast.attach_journal("j", "account"));
      ASSERT_TRUE(general.attach_journal("j", "account"));
    }
    for (const std::string& text : as_they_are) {
      const LineState change = change_of(text);
      ASSERT_TRUE(
          fast.transact(WriteMode::as_it_is(),
                        [&](CollectionStore&) -> sqlite::Result<const LineState*> { return &change; }));
      in_own_transaction(general, [&](CollectionStore& s) { return put_each(s, change); });
      ASSERT_EQ(contents(fast), contents(general));
    }
    // Several changes in one transaction, as the demo and a whole import write: a key kept whole, then put
    // in columns; a key deleted, then back.
    const std::vector<LineState> together = {
        change_of(R"({"values":{"c2.fa":)" + line(R"("cardId":"c2","fieldId":"fa","value":"whole","w":1)") +
                  R"(},"items":{"c2.fa.y":)" + line(R"("cardId":"c2","fieldId":"fa","text":"y")") +
                  R"(},"tombstones":{}})"),
        change_of(
            R"({"tombstones":{"items/c2.fa.y":{"deletedAt":"2024-05-01T12:00:00.000Z","deletedBy":"mac-1","final":false}},)"
            R"("fields":{"c":)" +
            line(R"("familyId":"f1","label":"C2")") + "}}"),
        change_of(R"({"values":{"c2.fa":)" + line(R"("cardId":"zz","fieldId":"fa","value":"whole")") +
                  R"(},"items":{"c2.fa.y":)" + line(R"("cardId":"c2","fieldId":"fa","text":"y","rank":2)") +
                  R"(},"tombstones":{}})"),
        change_of(R"({"values":{"c2.fa":)" + line(R"("cardId":"c2","fieldId":"fa","value":"columns")") +
                  R"(},"tombstones":{}})"),
    };
    ASSERT_TRUE(fast.in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
      for (const LineState& change : together) {
        if (auto put = s.put(change); !put) return put;
      }
      return {};
    }));
    in_own_transaction(general, [&](CollectionStore& s) -> sqlite::Result<void> {
      for (const LineState& change : together) {
        if (auto put = put_each(s, change); !put) return put;
      }
      return {};
    });
    ASSERT_EQ(contents(fast), contents(general));
    const LineState change = change_of(local);
    ASSERT_TRUE(fast.write(change, at, by));
    in_own_transaction(general, [&](CollectionStore& s) { return settled_write(s, change); });
    EXPECT_EQ(contents(fast), contents(general));
    // Each key in one place: the moved value, the value back from its tombstone, the line kept whole.
    auto moved = fast.line("values", "a.b.c");
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ(json::text_at(**moved, "cardId"), "a");
    auto whole = fast.db().first("SELECT count(*) FROM line WHERE tbl = 'values'");
    EXPECT_EQ(sqlite::as_integer((**whole)[0]), 0);
  }
}

}  // namespace
}  // namespace quillex::store
