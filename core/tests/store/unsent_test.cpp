/*
 * Follows local changes from the moment they are written until they are sent or put back. Rows of
 * `copy` mark the keys still to send, and next_unsent walks them page by page within a weight
 * budget, while unsent gathers them in one go. The guard tests build on this: they delete many
 * lines that the account holds, ask MassDeletion::check whether the deletions are held back, and
 * undo them with put_back. The remaining tests read the journal settings and count held keys by
 * table, without a base.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store/copy_fixture.hpp"
#include "store/mass_deletion.hpp"

namespace quillex::store {
namespace {

using copy::UnsentCursor;
using copy::UnsentPage;
using mass_deletion::JournalSettings;
using mass_deletion::MassDeletion;
using quillex::testing::expand;
using testing::copy_rows;
using testing::CopyTest;
using testing::keys_of;
using testing::LineState;
using testing::no_limit;
using Rows = std::map<std::string, std::string>;

class Unsent : public CopyTest {
 protected:
  // An attached base that has sent everything.
  void exchanged(std::string_view lines) {
    // The lines have to be there before attach, and `copy` is emptied last. With no row left, the
    // account counts as holding just these lines, and later edits are measured against them.
    local(lines);
    attach();
    ASSERT_TRUE(store().db().execute("DELETE FROM copy"));
  }
  // The cursor carries the position from call to call, so one walk must keep using the same one.
  // An empty result means the walk is over; a failed read also gives none, but fails the test.
  std::optional<UnsentPage> next(UnsentCursor& cursor, std::uint64_t budget) {
    auto page = store().next_unsent(cursor, budget);
    EXPECT_TRUE(page) << page.error().message;
    return page ? std::move(*page) : std::nullopt;
  }
};

TEST_F(Unsent, TablesInTheirFixedOrderThenByName) {
  attach();
  local(R"({"zeta":{"z":{"updatedAt":"@1","updatedBy":"m"}},"views":{"v":{"updatedAt":"@1","updatedBy":"m"}},
            "alpha":{"a":{"updatedAt":"@1","updatedBy":"m"}},
            "cards":{"c":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
            "tombstones":{"cards/d":{"deletedAt":"@1","deletedBy":"m"}}})");
  UnsentCursor cursor;
  auto page = next(cursor, no_limit);
  ASSERT_TRUE(page);
  EXPECT_EQ(keys_of(page->state),
            (std::vector<std::string>{"cards/c", "views/v", "alpha/a", "zeta/z", "cards/d deleted"}));
  EXPECT_EQ(page->examined, 5);
  EXPECT_TRUE(page->too_heavy.empty());
  EXPECT_FALSE(next(cursor, no_limit));
}

TEST_F(Unsent, PagesWithinTheBudget) {
  attach();
  // Lines whose weight (id, canonical text, 40) is set by the length of "n".
  const std::string empty = expand(R"({"n":"","updatedAt":"@1","updatedBy":"m"})");
  // The 1 is the one-letter id. Each letter in "n" adds one to the weight, which lets `line` below
  // turn a wanted weight back into a text.
  const auto weigh = [&](std::size_t n) { return 1 + empty.size() + n + 40; };
  const std::size_t w = weigh(10);
  // One less than two lines of weight w, so "a" and "b" cannot share a page.
  const std::uint64_t budget = 2 * w - 1;
  const auto line = [&](std::uint64_t weight) {
    return "{\"n\":\"" + std::string(weight - weigh(0), 'x') + R"(","updatedAt":"@1","updatedBy":"m"})";
  };
  // "c" weighs exactly the budget and still fits. "d" is one over, so no page could carry it: it
  // is named in too_heavy on the page of "c", examined but taking no room, and the walk goes on to
  // "e" instead of stopping there.
  local(R"({"lists":{"a":)" + line(w) + R"(,"b":)" + line(w) + R"(,"c":)" + line(budget) + R"(,"d":)" +
        line(budget + 1) + R"(,"e":)" + line(w) + "}}");

  UnsentCursor cursor;
  std::vector<std::string> pages;
  while (auto page = next(cursor, budget)) {
    std::string text;
    for (const auto& key : keys_of(page->state)) text += key + " ";
    for (const auto& key : page->too_heavy) text += "heavy " + key + " ";
    pages.push_back(text + "examined " + std::to_string(page->examined));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"lists/a examined 1", "lists/b examined 1",
                                             "lists/c heavy lists/d examined 2", "lists/e examined 1"}));
}

TEST_F(Unsent, StaleRowsAreDroppedOnTheWay) {
  exchanged(
      R"({"lists":{"back":{"n":1,"updatedAt":"@1","updatedBy":"m"},"gone":{"updatedAt":"@1","updatedBy":"m"}}})");
  // Edited, then written back as the account holds it.
  local(R"({"lists":{"back":{"n":2,"updatedAt":"@2","updatedBy":"m"}}})");
  // The text is again what the account holds, yet the row in `copy` outlives this write; the walk
  // is what finds it stale.
  local(R"({"lists":{"back":{"n":1,"updatedAt":"@1","updatedBy":"m"}}})");
  // Taken away without a tombstone: nothing to send, the row stays.
  local(R"({"lists":{"gone":{"n":2,"updatedAt":"@2","updatedBy":"m"}}})");
  ASSERT_TRUE(write([](CollectionStore& s) { return s.remove_stored("lists", "gone"); }));
  // Both rows are still there before the walk, so the one missing afterwards was dropped by
  // next_unsent.
  ASSERT_EQ(copy_rows(store()).size(), 2u);

  UnsentCursor cursor;
  auto page = next(cursor, no_limit);
  ASSERT_TRUE(page);
  // A page may carry nothing and still be a page. Whoever loops over pages must stop at the
  // missing page, not at an empty state.
  EXPECT_TRUE(page->state.is_empty());
  EXPECT_EQ(page->examined, 2);
  EXPECT_EQ(copy_rows(store()).count("lists/back"), 0u);
  EXPECT_EQ(copy_rows(store()).count("lists/gone"), 1u);

  // Inside a transaction the stale check cannot take its own.
  local(R"({"lists":{"back":{"n":2,"updatedAt":"@2","updatedBy":"m"}}})");
  local(R"({"lists":{"back":{"n":1,"updatedAt":"@1","updatedBy":"m"}}})");
  ASSERT_TRUE(store().db().execute("BEGIN IMMEDIATE"));
  // It fails instead of joining the open transaction, and must leave that transaction to its
  // owner.
  EXPECT_FALSE(store().unsent());
  EXPECT_TRUE(store().db().in_transaction());
  ASSERT_TRUE(store().db().execute("ROLLBACK"));
}

// A full statement of 1,000 rows, then one that finds nothing more; rows whose id is not a text are passed
// over without holding the walk.
TEST_F(Unsent, EveryRowOnceWhateverThePages) {
  attach();
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    const auto line = testing::js(expand(R"({"updatedAt":"@1","updatedBy":"m"})"));
    for (int i = 0; i < 1000; ++i) {
      if (auto put = s.put_line("lists", std::to_string(1000 + i), line); !put) return put;
    }
    for (int i = 0; i < 1100; ++i) {
      // The two bytes spell i in base 256, which keeps the blobs distinct: 1099 becomes 4, 75.
      // With 1,100 of them, rows to pass over can fill a whole statement by themselves.
      if (auto put = s.db().run(
              "INSERT INTO copy (tbl, id) VALUES ('folders', ?)",
              {sqlite::Bytes{static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i % 256)}});
          !put) {
        return put;
      }
    }
    return s.put_line("folders", "f", line);
  }));
  auto all = store().unsent();
  ASSERT_TRUE(all) << all.error().message;
  // The 1,000 lists and the one folder; no blob row is counted.
  EXPECT_EQ(all->line_count(), 1001u);
  EXPECT_TRUE(all->get("folders", "f"));
}

// Sets up deletions that are still unsent and asks the guard about them with the embedded
// settings, so the expected limits in these tests follow that document.
class Guard : public Unsent {
 protected:
  // `held` lists the account holds (100 unless said), then `deleted` of them deleted here.
  void delete_lists(int deleted, bool final = false, int held = 100) {
    std::string lines = R"({"lists":{)";
    for (int i = 0; i < held; ++i)
      lines +=
          (i ? "," : "") + std::string("\"l") + std::to_string(i) + R"(":{"updatedAt":"@1","updatedBy":"m"})";
    // The lists must count as sent before the tombstones are written; otherwise the account would
    // never have held them.
    exchanged(lines + "}}");
    std::string deletions = R"({"tombstones":{)";
    for (int i = 0; i < deleted; ++i) {
      deletions += (i ? "," : "") + std::string("\"lists/l") + std::to_string(i) +
                   R"(":{"deletedAt":"@2","deletedBy":"m")" + (final ? R"(,"final":true})" : "}");
    }
    local(deletions + "}}");
  }
  // No value means that nothing is held back. A failed read gives none too, but fails the test, so
  // it cannot pass for a permission.
  std::optional<MassDeletion> check() {
    auto held = MassDeletion::check(store(), JournalSettings::embedded());
    EXPECT_TRUE(held) << held.error().message;
    return held ? std::move(*held) : std::nullopt;
  }
};

TEST_F(Guard, HoldsHalfTheLinesAndPutsThemBack) {
  delete_lists(50);
  auto held = check();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->counted_keys.size(), 50u);
  EXPECT_EQ(held->all_keys.size(), 50u);
  // The size includes the deleted lines: 50 that remain and 50 counted deletions. Measured against
  // the remaining lines alone, the share would be far higher.
  EXPECT_EQ(held->size, 100);
  auto counts = held->counts_by_table();
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(*counts.get("lists"), 50u);

  ASSERT_TRUE(store().put_back(held->all_keys.members()));
  EXPECT_EQ(count("SELECT count(*) FROM line WHERE tbl = 'lists'"), 100);
  EXPECT_EQ(count("SELECT count(*) FROM tombstone"), 0);
  // The restored lines equal what the account holds, so no row may stay behind to send them again.
  EXPECT_EQ(count("SELECT count(*) FROM copy"), 0);
  EXPECT_EQ(testing::text(line("lists", "l7")), expand(R"({"updatedAt":"@1","updatedBy":"m"})"));
}

TEST_F(Guard, LetsFortyNineGo) {
  delete_lists(49);
  EXPECT_FALSE(check());
}

// Held back exactly when at least 50 count and they are at least half the lines.
struct Threshold {
  int lines;
  int deleted;
  bool held;
};
class GuardThreshold : public Guard, public ::testing::WithParamInterface<Threshold> {};

TEST_P(GuardThreshold, FiftyAndHalfTheLines) {
  delete_lists(GetParam().deleted, false, GetParam().lines);
  EXPECT_EQ(check().has_value(), GetParam().held);
}

// Each size tries one side of the rule. 50 of 101 is enough in number but under half, as is 1000
// of 3000; 1500 of 3000 is exactly half and is held; 49 of 60 is well over half but one short of
// 50.
INSTANTIATE_TEST_SUITE_P(Sizes, GuardThreshold,
                         ::testing::Values(Threshold{101, 50, false}, Threshold{3000, 1000, false},
                                           Threshold{3000, 1500, true}, Threshold{60, 49, false}));

// Without "final", 60 of 100 would be held back. Such deletions are not offered for restoring
// either.
TEST_F(Guard, ConfirmedDeletionsNeverCount) {
  delete_lists(60, true);
  auto deletions = store().unsent_deletions();
  ASSERT_TRUE(deletions);
  EXPECT_EQ(deletions->counted.size() + deletions->restorable.size(), 0u);
}

TEST_F(Guard, WhatCountsAndWhatIsRestored) {
  exchanged(
      R"({"lists":{"kept":{"updatedAt":"@1","updatedBy":"m"},"edited":{"updatedAt":"@1","updatedBy":"m"}},
                "tombstones":{"folders/old":{"deletedAt":"@1","deletedBy":"m"},
                              "folders/same":{"deletedAt":"@1","deletedBy":"m"}}})");
  local(
      R"({"lists":{"edited":{"n":2,"updatedAt":"@2","updatedBy":"m"},"new":{"updatedAt":"@2","updatedBy":"m"},
                     "brief":{"updatedAt":"@2","updatedBy":"m"}}})");
  // "brief" is deleted before it was ever sent, and "folders/old" gets a newer tombstone over the
  // one the account holds. "folders/same" is left alone and must appear nowhere below.
  local(R"({"tombstones":{"lists/brief":{"deletedAt":"@3","deletedBy":"m"},
                          "folders/old":{"deletedAt":"@3","deletedBy":"m"}}})");
  auto deletions = store().unsent_deletions();
  ASSERT_TRUE(deletions);
  // A line created and deleted here counts, and once among the lines; a tombstone over another tombstone
  // is only restored.
  EXPECT_EQ(deletions->counted.members(), (std::vector<std::string>{"lists/brief"}));
  std::vector<std::string> restorable = deletions->restorable.members();
  // Sorted because the order of the restorable keys is not part of what is tested.
  std::sort(restorable.begin(), restorable.end());
  EXPECT_EQ(restorable, (std::vector<std::string>{"folders/old", "lists/brief"}));
  // kept, edited (held by the account), brief (never had); "new" is not on the account yet.
  EXPECT_EQ(deletions->lines, 3);

  // Putting back: a deletion of a key the account never had goes with its tombstone; one over an older
  // tombstone gives that one back.
  ASSERT_TRUE(store().put_back(restorable));
  EXPECT_TRUE(present("lists", "brief").is_absent());
  EXPECT_EQ(testing::text_of(present("folders", "old")), "deleted " + quillex::testing::instant_at(1) + " m");
  // What is left shows both forms of a row: "edited" keeps the text the account holds, and "new"
  // has the "-" of a key the account never had. The rows of "brief" and "folders/old" went with
  // their deletions.
  EXPECT_EQ(copy_rows(store()),
            (Rows{{"lists/edited", expand(R"({"updatedAt":"@1","updatedBy":"m"})")}, {"lists/new", "-"}}));
}

// A deletion held back and then undone here: putting it back must neither overwrite the line nor leave it
// unsent.
TEST_F(Guard, PuttingBackLeavesALineThatIsBack) {
  exchanged(R"({"lists":{"l":{"updatedAt":"@1","updatedBy":"m"}}})");
  local(
      R"({"lists":{"new":{"updatedAt":"@2","updatedBy":"m"}},"tombstones":{"lists/l":{"deletedAt":"@2","deletedBy":"m"}}})");
  local(R"({"tombstones":{"lists/new":{"deletedAt":"@3","deletedBy":"m"}}})");
  local(
      R"({"lists":{"l":{"n":"again","updatedAt":"@4","updatedBy":"m"},"new":{"n":"again","updatedAt":"@4","updatedBy":"m"}}})");
  // "no key" has no slash and "/x" has no table name. Neither may make the call fail or keep the
  // other keys from being handled.
  ASSERT_TRUE(store().put_back(std::vector<std::string>{"lists/l", "lists/new", "no key", "/x"}));
  EXPECT_EQ(testing::text(line("lists", "l")), expand(R"({"n":"again","updatedAt":"@4","updatedBy":"m"})"));
  auto unsent = store().unsent();
  ASSERT_TRUE(unsent);
  EXPECT_EQ(keys_of(*unsent), (std::vector<std::string>{"lists/l", "lists/new"}));
}

TEST(JournalSettings, OfTheEmbeddedDocument) {
  EXPECT_EQ(JournalSettings::embedded(), (JournalSettings{50, 0.5, 65536, 0.1, 4194304}));
}

TEST(JournalSettings, OneUnfitValueGivesNone) {
  // Lacks massDeletionLines on purpose, so that each text below can supply its own value or leave
  // it out.
  const std::string good =
      R"("massDeletionShare":0.5,"snapshotAfterBytes":65536,"snapshotAfterShare":0.1,"batchTextBytes":4194304)";
  EXPECT_TRUE(JournalSettings::of_sync_file(R"({"journal":{"massDeletionLines":50,)" + good + "}}"));
  // 5e1 is the whole number 50 in another spelling, and a member beside "journal" does no harm.
  EXPECT_TRUE(JournalSettings::of_sync_file(R"({"app":1,"journal":{"massDeletionLines":5e1,)" + good + "}}"));
  // A fraction, a text, a null, and two numbers outside the signed 64-bit range, which ends near
  // 9.22e18.
  for (std::string lines : {"50.5", "\"50\"", "null", "1e19", "-1e19"}) {
    EXPECT_FALSE(
        JournalSettings::of_sync_file(R"({"journal":{"massDeletionLines":)" + lines + "," + good + "}}"))
        << lines;
  }
  EXPECT_FALSE(JournalSettings::of_sync_file(R"({"journal":{)" + good + "}}"));
  EXPECT_FALSE(JournalSettings::of_sync_file(R"({"journal":[]})"));
  EXPECT_FALSE(JournalSettings::of_sync_file("[]"));
  EXPECT_FALSE(JournalSettings::of_sync_file("{"));
}

TEST(MassDeletionCounts, ByTableInTheOrderOfTheirFirstKey) {
  MassDeletion held;
  // The table is what stands before the first slash, so "items/a.f.p/q" counts for "items". "/x",
  // "cards/" and "cards" lack a table, an id or the slash and are passed over, which leaves
  // "cards" with 2.
  for (auto key : {"cards/a", "values/a.f", "/x", "cards/", "cards", "cards/b", "items/a.f.p/q"})
    held.counted_keys.insert(key);
  auto counts = held.counts_by_table();
  std::vector<std::pair<std::string, std::uint64_t>> listed;
  for (const auto& [table, n] : counts) listed.emplace_back(table, n);
  EXPECT_EQ(listed,
            (std::vector<std::pair<std::string, std::uint64_t>>{{"cards", 2}, {"values", 1}, {"items", 1}}));
}

}  // namespace
}  // namespace quillex::store
