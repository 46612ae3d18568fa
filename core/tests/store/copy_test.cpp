#include <gtest/gtest.h>

#include "store/copy_fixture.hpp"

namespace quillex::store {
namespace {

using copy::JournalMemory;
using quillex::testing::expand;
using testing::copy_rows;
using testing::CopyTest;
using testing::state;
using testing::write_locally;
using Rows = std::map<std::string, std::string>;

using JournalRow = CopyTest;

TEST_F(JournalRow, SavedAndReadBack) {
  auto none = store().journal_memory();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  JournalMemory memory("j1", "acc");
  EXPECT_EQ(memory.version, 1);
  memory.epoch = 4;
  memory.cursor = 17;
  memory.base = 12;
  memory.version = 2;
  memory.skipped = {9, 3};
  memory.loading_seq = 5;
  memory.loading_part = 2;
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.save_journal_memory(memory); }));
  EXPECT_EQ(count("SELECT count(*) FROM journal WHERE skipped = '3,9'"), 1);
  auto read = store().journal_memory();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, memory);

  // Saving replaces the row; an empty set is written as "".
  JournalMemory other("j2", "acc");
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.save_journal_memory(other); }));
  EXPECT_EQ(count("SELECT count(*) FROM journal WHERE skipped = '' AND id = 'j2'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM journal"), 1);
}

TEST_F(JournalRow, ColumnsThatDoNotReadTakeTheirDefaults) {
  ASSERT_TRUE(store().db().run(
      "INSERT INTO journal (id, account, epoch, cursor, base, version, skipped) VALUES ('j', 'a', 'x', 2, 3, "
      "'none', '3,1,,x,3')"));
  auto read = store().journal_memory();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->epoch, 0);
  EXPECT_EQ((*read)->cursor, 2);
  EXPECT_EQ((*read)->version, 1);
  EXPECT_EQ((*read)->skipped, (std::set<std::int64_t>{1, 3}));

  // A row whose id is not a text reads as no row.
  ASSERT_TRUE(store().db().run("UPDATE journal SET id = X'00'"));
  read = store().journal_memory();
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
}

using AccountVersion = CopyTest;

TEST_F(AccountVersion, TheFirstVersionBeforeLocalChangesIsKept) {
  local(R"({"lists":{"l":{"name":"a","updatedAt":"@1","updatedBy":"m"}},
            "values":{"c.f":{"cardId":"c","fieldId":"f","value":1,"updatedAt":"@1","updatedBy":"m"}}})");
  // Detached: local writes leave the copy alone.
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 0);
  attach();
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));

  for (int edit = 2; edit <= 4; ++edit) {
    local("{\"lists\":{\"l\":{\"name\":\"" + std::to_string(edit) + R"(","updatedAt":"@)" +
          std::to_string(edit) + R"(","updatedBy":"m"}},
            "values":{"c.f":{"cardId":"c","fieldId":"f","value":)" +
          std::to_string(edit) + R"(,"updatedAt":"@)" + std::to_string(edit) + R"(","updatedBy":"m"}},
            "cards":{"new":{"familyId":"F","updatedAt":"@2","updatedBy":"m"}}})");
  }
  EXPECT_EQ(copy_rows(store()),
            (Rows{{"lists/l", expand(R"({"name":"a","updatedAt":"@1","updatedBy":"m"})")},
                  {"values/c.f",
                   expand(R"({"cardId":"c","fieldId":"f","updatedAt":"@1","updatedBy":"m","value":1})")},
                  {"cards/new", "-"}}));
  auto account = store().copy_version("lists", "l");
  ASSERT_TRUE(account);
  EXPECT_EQ(testing::text_of(*account), expand(R"({"name":"a","updatedAt":"@1","updatedBy":"m"})"));
}

TEST_F(AccountVersion, ConfirmedDeletionsAndAppliedWrites) {
  local(R"({"lists":{"a":{"updatedAt":"@1","updatedBy":"m"},"b":{"updatedAt":"@1","updatedBy":"m"},
                     "c":{"updatedAt":"@1","updatedBy":"m"}}})");
  attach();
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));

  // A change holding a final tombstone confirms every deletion it writes; a line write never does.
  local(R"({"lists":{"c":{"n":1,"updatedAt":"@2","updatedBy":"m"}},
            "tombstones":{"lists/a":{"deletedAt":"@2","deletedBy":"m","final":true},
                          "folders/x":{"deletedAt":"@2","deletedBy":"m"}}})");
  local(R"({"tombstones":{"lists/b":{"deletedAt":"@2","deletedBy":"m"}}})");
  // A later confirmed deletion of a key with a row confirms it and keeps the version.
  local(R"({"tombstones":{"lists/c":{"deletedAt":"@3","deletedBy":"m","final":true}}})");
  const std::string line = expand(R"({"updatedAt":"@1","updatedBy":"m"})");
  EXPECT_EQ(copy_rows(store()), (Rows{{"lists/a", line + " confirmed"},
                                      {"folders/x", "- confirmed"},
                                      {"lists/b", line},
                                      {"lists/c", line + " confirmed"}}));

  // A write that comes from the account keeps nothing.
  auto written = store().in_one_transaction([](CollectionStore& s) {
    return s.put(state(R"({"lists":{"d":{"updatedAt":"@1","updatedBy":"m"}}})"), copy::Put::received);
  });
  ASSERT_TRUE(written);
  EXPECT_EQ(copy_rows(store()).count("lists/d"), 0u);
}

// Received lines that the account now holds as the base does drop their rows and only theirs, whether
// other keys' rows lie between them or not; the rows read for them are theirs.
TEST_F(AccountVersion, ReceivedLinesDropTheirRowsAndNoOther) {
  attach();
  local(R"({"lists":{"a":{"updatedAt":"@1","updatedBy":"m"},"b":{"updatedAt":"@1","updatedBy":"m"},
                     "c":{"updatedAt":"@1","updatedBy":"m"},"d":{"updatedAt":"@1","updatedBy":"m"}}})");
  EXPECT_EQ(copy_rows(store()).size(), 4u);
  EXPECT_FALSE(receive(R"({"lists":{"a":{"updatedAt":"@1","updatedBy":"m"},
                                    "c":{"updatedAt":"@1","updatedBy":"m"}}})"));
  EXPECT_EQ(copy_rows(store()), (Rows{{"lists/b", "-"}, {"lists/d", "-"}}));
  // A newer line of the account for one key keeps its row with that version; the other key's goes.
  EXPECT_TRUE(receive(R"({"lists":{"b":{"updatedAt":"@1","updatedBy":"m"},
                                   "d":{"n":2,"updatedAt":"@2","updatedBy":"o"}}})"));
  EXPECT_EQ(copy_rows(store()), Rows{});
  EXPECT_EQ(testing::text_of(present("lists", "d")), expand(R"({"n":2,"updatedAt":"@2","updatedBy":"o"})"));
}

// A second connection, open since before the base was attached, keeps the account's version as soon as its
// write refreshes the flag.
TEST_F(AccountVersion, AnotherConnectionKeepsTheVersionToo) {
  local(R"({"lists":{"l":{"updatedAt":"@1","updatedBy":"m"}}})");
  auto other = CollectionStore::open(path(), false);
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->keeps_copy());
  attach();
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));
  ASSERT_TRUE(write_locally(*other, state(R"({"lists":{"l":{"n":2,"updatedAt":"@2","updatedBy":"o"}}})")));
  EXPECT_EQ(copy_rows(store()), (Rows{{"lists/l", expand(R"({"updatedAt":"@1","updatedBy":"m"})")}}));
}

TEST_F(AccountVersion, WithoutARowTheAccountHoldsTheBasesVersion) {
  auto absent = store().copy_version("cards", "c");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->is_absent());
  local(R"({"tombstones":{"cards/c":{"deletedAt":"@1","deletedBy":"m"}}})");
  auto deleted = store().copy_version("cards", "c");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(testing::text_of(*deleted), "deleted " + quillex::testing::instant_at(1) + " m");
}

TEST_F(AccountVersion, HoldsUnsent) {
  auto holds = [&] {
    auto answer = store().holds_unsent();
    EXPECT_TRUE(answer) << answer.error().message;
    return answer && *answer;
  };
  // Never attached: only a line kept whole counts.
  local(R"({"cards":{"c":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}}})");
  EXPECT_FALSE(holds());
  local(R"({"lists":{"l":{"updatedAt":"@1","updatedBy":"m"}}})");
  EXPECT_TRUE(holds());
  // Attached: whatever the copy holds.
  attach();
  EXPECT_TRUE(holds());
  auto rows = store().copy_row_count();
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, 2);
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));
  EXPECT_FALSE(holds());
}

using DeletedCollections = CopyTest;

TEST_F(DeletedCollections, EveryTombstoneOfTheTableAndNoOther) {
  auto none = store().deleted_collections();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  local(R"({"collections":{"back":{"updatedAt":"@1","updatedBy":"m"}},
            "tombstones":{"collections/a":{"deletedAt":"@1","deletedBy":"m","final":true},
                          "collections/b":{"deletedAt":"@1","deletedBy":"m"},
                          "collections/back":{"deletedAt":"@1","deletedBy":"m"},
                          "families/a":{"deletedAt":"@1","deletedBy":"m"}}})");
  // Written again after its deletion: the line writer took the tombstone away.
  local(R"({"collections":{"back":{"updatedAt":"@2","updatedBy":"m"}}})");
  auto ids = store().deleted_collections();
  ASSERT_TRUE(ids);
  std::sort(ids->begin(), ids->end());
  EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quillex::store
