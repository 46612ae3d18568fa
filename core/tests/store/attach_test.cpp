/*
 * Exercises the copy a store keeps of what a journal's account holds, from attaching through
 * rebuilding to detaching. attach_journal gives each key of the collection a row in the copy table
 * and records journal and account in the journal table. put_copy_row then plants versions as the
 * account's, which rebuild_copy merges into the collection before it resets the rows to unsent.
 * Direct SQL counts show what the return values leave out. Transactions matter: attach_journal and
 * detach_journal refuse to run inside one, while rebuild_copy runs only inside one.
 */
#include <gtest/gtest.h>

#include "store/copy_fixture.hpp"

namespace quillex::store {
namespace {

using copy::JournalMemory;
using quillex::testing::expand;
using testing::copy_rows;
using testing::CopyTest;
using Rows = std::map<std::string, std::string>;

using Attaching = CopyTest;

TEST_F(Attaching, MarksEveryKeyUnsentAndWritesTheRow) {
  // Eight lines and two deletions. lists/x and cards/y exist as tombstones alone, and they need
  // copy rows too, because a deletion is also something the account has yet to receive.
  local(R"({"families":{"F":{"name":"Books","updatedAt":"@1","updatedBy":"m"}},
            "fields":{"f":{"familyId":"F","updatedAt":"@1","updatedBy":"m"},
                      "g":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
            "cards":{"c":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
            "values":{"c.f":{"cardId":"c","fieldId":"f","value":"x","updatedAt":"@1","updatedBy":"m"},
                      "c.g":{"cardId":"c","fieldId":"g","value":2,"updatedAt":"@1","updatedBy":"m"}},
            "items":{"c.g.p":{"cardId":"c","fieldId":"g","text":"t","rank":1,"updatedAt":"@1","updatedBy":"m"}},
            "listMembers":{"L.c":{"listId":"L","cardId":"c","rank":1,"updatedAt":"@1","updatedBy":"m"}},
            "tombstones":{"lists/x":{"deletedAt":"@1","deletedBy":"m"},"cards/y":{"deletedAt":"@1","deletedBy":"m"}}})");
  EXPECT_FALSE(store().keeps_copy());
  auto memory = store().attach_journal("j", "account");
  ASSERT_TRUE(memory) << memory.error().message;
  EXPECT_EQ(*memory, JournalMemory("j", "account"));
  EXPECT_TRUE(store().keeps_copy());
  // "-" is how copy_rows shows an unsent key. The eight lines and two tombstones make ten rows,
  // the number the later counts start from.
  EXPECT_EQ(copy_rows(store()), (Rows{{"families/F", "-"},
                                      {"fields/f", "-"},
                                      {"fields/g", "-"},
                                      {"cards/c", "-"},
                                      {"values/c.f", "-"},
                                      {"values/c.g", "-"},
                                      {"items/c.g.p", "-"},
                                      {"listMembers/L.c", "-"},
                                      {"lists/x", "-"},
                                      {"cards/y", "-"}}));
  EXPECT_EQ(count("SELECT count(*) FROM journal WHERE id = 'j' AND account = 'account' AND epoch = 0 AND "
                  "cursor = 0 AND base = 0 AND version = 1 AND skipped = ''"),
            1);

  // Attaching again to the same journal and account writes nothing and gives the memory in force.
  JournalMemory read_on("j", "account");
  // Both values differ from a fresh memory, whose cursor is 0 and whose skipped is empty, so a
  // reset on the second attach would show.
  read_on.cursor = 8;
  read_on.skipped = {4};
  ASSERT_TRUE(write([&](CollectionStore& s) { return s.save_journal_memory(read_on); }));
  // Takes out cards/c and cards/y, leaving 10 - 2 = 8 rows. A second attach that filled the copy
  // again would bring the count back to 10.
  ASSERT_TRUE(store().db().execute("DELETE FROM copy WHERE tbl = 'cards'"));
  auto again = store().attach_journal("j", "account");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, read_on);
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 8);

  // Another account starts over.
  ASSERT_TRUE(write([](CollectionStore& s) {
    // This row makes nine and has no line in the collection. It belongs to the former account, so
    // the change of account must drop it: the copy is emptied and filled anew to ten rows, not
    // topped up.
    return s.put_copy_row("lists", "gone", copy::LineVersion(model::lines::Tombstone{"t", "d", false}),
                          false);
  }));
  auto other = store().attach_journal("j", "someone else");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, JournalMemory("j", "someone else"));
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 10);
  EXPECT_EQ(count("SELECT count(*) FROM copy WHERE id = 'gone'"), 0);

  // Detaching forgets both, and local writes keep nothing any more.
  ASSERT_TRUE(store().detach_journal());
  EXPECT_FALSE(store().keeps_copy());
  // Counts are never negative, so a sum of 0 proves both tables empty.
  EXPECT_EQ(count("SELECT count(*) FROM copy") + count("SELECT count(*) FROM journal"), 0);
  // At @2 this line is newer than the @1 tombstone of lists/x, and it is written after the detach,
  // so a row in copy would mean the store still tracks local writes.
  local(R"({"lists":{"x":{"updatedAt":"@2","updatedBy":"m"}}})");
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 0);
}

TEST_F(Attaching, InsideATransactionIsRefusedAndLeavesIt) {
  ASSERT_TRUE(store().db().execute("BEGIN IMMEDIATE"));
  EXPECT_FALSE(store().attach_journal("j", "a"));
  EXPECT_FALSE(store().detach_journal());
  // A refusal must leave the caller's transaction open, neither committed nor rolled back; the
  // ROLLBACK below needs it still there.
  EXPECT_TRUE(store().db().in_transaction());
  ASSERT_TRUE(store().db().execute("ROLLBACK"));
  EXPECT_FALSE(store().keeps_copy());
}

using Rebuilding = CopyTest;

TEST_F(Rebuilding, MergesTheAccountsVersionsThenEveryKeyIsUnsent) {
  local(R"({"lists":{"newer":{"n":"local","updatedAt":"@5","updatedBy":"m"},
                     "older":{"n":"local","updatedAt":"@1","updatedBy":"m"}}})");
  attach();
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    // One case for each outcome: "newer" is @5 here against @2 in the account, "older" is @1
    // against @3, and "only" has no local line at all. For the first two, the account's version
    // takes the place of the unsent row that attaching left.
    for (auto [id, n, at] :
         {std::tuple{"newer", "account", 2}, {"older", "account", 3}, {"only", "account", 3}}) {
      auto line = testing::js(expand(std::string(R"({"n":")") + n + R"(","updatedAt":"@)" +
                                     std::to_string(at) + R"(","updatedBy":"o"})"));
      if (auto put = s.put_copy_row("lists", id, copy::LineVersion::line(line), false); !put) return put;
    }
    return {};
  }));

  auto outside = store().rebuild_copy();
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message,
            "rebuild_copy writes the collection and its copy together: in a transaction only");
  // The refusal carries its own message and no code.
  EXPECT_FALSE(outside.error().code);

  auto rebuilt = store().in_one_transaction([](CollectionStore& s) { return s.rebuild_copy(); });
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_TRUE(*rebuilt);
  EXPECT_EQ(testing::text(line("lists", "newer")),
            expand(R"({"n":"local","updatedAt":"@5","updatedBy":"m"})"));
  EXPECT_EQ(testing::text(line("lists", "older")),
            expand(R"({"n":"account","updatedAt":"@3","updatedBy":"o"})"));
  EXPECT_EQ(testing::text(line("lists", "only")),
            expand(R"({"n":"account","updatedAt":"@3","updatedBy":"o"})"));
  // After the merge the rows no longer hold the account's versions. Even "older" and "only", whose
  // lines came from the account, count as unsent again.
  EXPECT_EQ(copy_rows(store()), (Rows{{"lists/newer", "-"}, {"lists/older", "-"}, {"lists/only", "-"}}));

  // With nothing of the account's left, nothing is merged.
  auto empty = store().in_one_transaction([](CollectionStore& s) { return s.rebuild_copy(); });
  ASSERT_TRUE(empty);
  // The result tells whether anything was merged. The first rebuild left three unsent rows without
  // a version, so this one gives false, and the three keys stay.
  EXPECT_FALSE(*empty);
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 3);
}

// The walk goes page by page, and a page without one readable row is not the end: the account's versions
// after it are merged too.
TEST_F(Rebuilding, EveryPageIsMergedPastAPageOfUnreadableRows) {
  attach();
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    // 1,200 rows whose id is not a text: they sort first under their table.
    for (int i = 0; i < 1200; ++i) {
      // Two bytes, high then low, give each row a distinct blob id: 1199 becomes 4, 175. Table 'a'
      // sorts before 'lists', so the walk meets these rows first.
      if (auto put = s.db().run(
              "INSERT INTO copy (tbl, id, body) VALUES ('a', ?, '{}')",
              {sqlite::Bytes{static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i % 256)}});
          !put) {
        return put;
      }
    }
    for (int i = 0; i < 2500; ++i) {
      auto id = std::to_string(10000 + i);
      auto line = testing::js(expand(R"({"updatedAt":"@1","updatedBy":"o"})"));
      if (auto put = s.put_copy_row("lists", id, copy::LineVersion::line(line), false); !put) return put;
    }
    return {};
  }));
  auto rebuilt = store().in_one_transaction([](CollectionStore& s) { return s.rebuild_copy(); });
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_TRUE(*rebuilt);
  // If the walk stopped at the unreadable rows, no list would arrive; if it stopped after a later
  // page, fewer than 2,500 would.
  EXPECT_EQ(count("SELECT count(*) FROM line WHERE tbl = 'lists'"), 2500);
  // An unsent key has neither a body nor a deletedAt, which is what this condition picks out.
  EXPECT_EQ(count("SELECT count(*) FROM copy WHERE body IS NULL AND deletedAt IS NULL"), 2500);
}

}  // namespace
}  // namespace quillex::store
