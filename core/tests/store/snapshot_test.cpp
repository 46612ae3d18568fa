/*
 * Tests how a store hands out its contents for copying: page by page from one source, as a single
 * state, or in parts held to a budget. The fixture's helpers drain the page and part calls until
 * the store reports the end, so each test compares whole sequences of ids, keys and sizes. Tests
 * first fill the store, through the fixture or with raw SQL for rows that cannot be read, then
 * check the order and grouping of what comes back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "store/copy_fixture.hpp"

namespace quillex::store {
namespace {

using copy::CopyPartCursor;
using copy::Source;
using quillex::testing::expand;
using testing::CopyTest;
using testing::keys_of;
using testing::LineState;
using testing::no_limit;

class Snapshot : public CopyTest {
 protected:
  // Every page of the source: its number of entries, then the ids of all entries in order.
  std::pair<std::vector<std::size_t>, std::vector<std::string>> walk(const Source& source) {
    std::vector<std::size_t> sizes;
    std::vector<std::string> ids;
    copy::Cursor after;
    for (;;) {
      auto page = store().source_page(source, after);
      EXPECT_TRUE(page) << page.error().message;
      // Only `ended` stops the walk, never an empty page, so a page with no readable line is still
      // recorded with size 0. The helper returns a value, which rules out gtest's ASSERT macros;
      // the failure is noted above and the loop left by hand.
      if (!page || page->ended) return {sizes, ids};
      sizes.push_back(page->lines.size());
      for (const auto& line : page->lines) ids.push_back(line.id);
      after = page->after;
    }
  }
  std::vector<LineState> parts(std::uint64_t budget) {
    std::vector<LineState> all;
    CopyPartCursor cursor;
    for (;;) {
      // Nothing here assigns the cursor, so the loop relies on this call to move it on. An empty
      // optional marks the end.
      auto part = store().next_copy_part(cursor, budget);
      EXPECT_TRUE(part) << part.error().message;
      if (!part || !*part) return all;
      EXPECT_FALSE((*part)->is_empty());
      all.push_back(std::move(**part));
    }
  }
  sqlite::Result<void> lists(int n, int from = 0) {
    return write([&](CollectionStore& s) -> sqlite::Result<void> {
      const auto line = testing::js(expand(R"({"updatedAt":"@1","updatedBy":"m"})"));
      // Ids start at 10000 so that all have five digits and their order as text is also their
      // order as numbers.
      for (int i = from; i < from + n; ++i) {
        if (auto put = s.put_line("lists", std::to_string(10000 + i), line); !put) return put;
      }
      return {};
    });
  }
};

TEST_F(Snapshot, PagesOfAThousandInKeyOrder) {
  auto [empty_sizes, none] = walk(Source::lines("lists"));
  EXPECT_TRUE(empty_sizes.empty());
  ASSERT_TRUE(lists(2500));
  auto [sizes, ids] = walk(Source::lines("lists"));
  // The call that reports the end adds no size, so 2500 lines give three pages and no trailing 0.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 500}));
  ASSERT_EQ(ids.size(), 2500u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(ids.front(), "10000");
}

// Items and memberships follow the numbers of their identifiers, not the identifiers' text.
TEST_F(Snapshot, ColumnTablesInTheOrderOfTheirNumbers) {
  // Written on its own first so that "z" gets a lower number than "a"; the order expected below is
  // then the reverse of the text order.
  local(R"({"cards":{"z":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}}})");
  local(R"({"cards":{"a":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
            "items":{"a.f.q":{"cardId":"a","fieldId":"f","text":"t","updatedAt":"@1","updatedBy":"m"},
                     "z.f.p":{"cardId":"z","fieldId":"f","text":"t","updatedAt":"@1","updatedBy":"m"},
                     "a.f.p":{"cardId":"a","fieldId":"f","text":"t","updatedAt":"@1","updatedBy":"m"}},
            "listMembers":{"L.a":{"listId":"L","cardId":"a","updatedAt":"@1","updatedBy":"m"},
                           "L.z":{"listId":"L","cardId":"z","updatedAt":"@1","updatedBy":"m"}}})");
  EXPECT_EQ(walk(Source::of(Source::Kind::Cards)).second, (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(walk(Source::of(Source::Kind::Items)).second,
            (std::vector<std::string>{"z.f.p", "a.f.p", "a.f.q"}));
  EXPECT_EQ(walk(Source::of(Source::Kind::Members)).second, (std::vector<std::string>{"L.z", "L.a"}));
}

// A page whose rows all fail to read is not the end of its source.
TEST_F(Snapshot, APageOfUnreadableRowsHidesNothingAfterIt) {
  ASSERT_TRUE(write([](CollectionStore& s) -> sqlite::Result<void> {
    for (int i = 0; i < 1200; ++i) {
      if (auto put =
              s.db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('lists', ?, 'not json', 'a', 'b')",
                         {"0" + std::to_string(1000 + i)});
          !put) {
        return put;
      }
      // Cards whose number names no identifier, numbered before the good ones.
      if (auto put =
              s.db().run("INSERT INTO card (n, family, at, by) VALUES (?, 1, 0, 1)", {std::int64_t{i + 1}});
          !put) {
        return put;
      }
    }
    // Fixes the number of "good card" at 5000, behind the 1200 card rows numbered 1 to 1200.
    return s.db().run("INSERT INTO uuid (n, uuid) VALUES (5000, 'good card'), (5001, 'F')");
  }));
  ASSERT_TRUE(lists(3));
  local(R"({"cards":{"good card":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}}})");

  auto [sizes, ids] = walk(Source::lines("lists"));
  // A page is filled by rows read, not by lines kept: the first takes 1000 bad rows and yields
  // none, the second takes the other 200 and then the 3 good lines.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(ids.size(), 3u);
  auto state = store().copy_state();
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ(keys_of(*state),
            (std::vector<std::string>{"cards/good card", "lists/10000", "lists/10001", "lists/10002"}));
}

TEST_F(Snapshot, TheAccountsStateNotTheBases) {
  local(R"({"families":{"F":{"updatedAt":"@1","updatedBy":"m"}},
            "cards":{"whole":{"familyId":7,"updatedAt":"@1","updatedBy":"m"},
                     "c":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
            "lists":{"edited":{"n":1,"updatedAt":"@1","updatedBy":"m"},"deleted":{"updatedAt":"@1","updatedBy":"m"},
                     "kept":{"updatedAt":"@1","updatedBy":"m"}},
            "tombstones":{"cards/d":{"deletedAt":"@1","deletedBy":"m"}}})");
  auto sent = store().copy_state();
  ASSERT_TRUE(sent);
  // Table by table; for "cards", the lines kept whole, then the card table, then the tombstones.
  EXPECT_EQ(keys_of(*sent), (std::vector<std::string>{"families/F", "cards/whole", "cards/c", "lists/deleted",
                                                      "lists/edited", "lists/kept", "cards/d deleted"}));
  attach();
  // Empties the copy, so that what it holds at the second `copy_state` stems from the edits made
  // below.
  ASSERT_TRUE(store().db().execute("DELETE FROM copy"));
  const std::string before = sent->canonical();

  local(
      R"({"lists":{"edited":{"n":2,"updatedAt":"@2","updatedBy":"m"},"new":{"updatedAt":"@2","updatedBy":"m"}},
            "tombstones":{"lists/deleted":{"deletedAt":"@2","deletedBy":"m"}}})");
  auto state = store().copy_state();
  ASSERT_TRUE(state);
  // The edit, the new line and the deletion must all stay out of the state. The canonical form
  // does not depend on key order, which differs between the two states.
  EXPECT_EQ(state->canonical(), before);
  // The account's version of a changed key comes from the copy, after every table.
  EXPECT_EQ(keys_of(*state), (std::vector<std::string>{"families/F", "cards/whole", "cards/c", "lists/kept",
                                                       "lists/deleted", "lists/edited", "cards/d deleted"}));
}

TEST_F(Snapshot, PartsWithinTheBudgetNeverEmpty) {
  // An empty store gives no part at all, whereas `copy_state` succeeds with an empty state.
  EXPECT_TRUE(parts(no_limit).empty());
  auto empty = store().copy_state();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_empty());

  // Measured after `expand`, so the size counts what "@1" becomes and not the two characters
  // themselves.
  const std::string bare = expand(R"({"n":"","updatedAt":"@1","updatedBy":"m"})");
  const auto weigh = [&](std::size_t n) { return 1 + bare.size() + n + 40; };
  const std::size_t w = weigh(10);
  // One less than two lines of weight `w`, so "a" and "b" each fit alone but not together.
  const std::uint64_t budget = 2 * w - 1;
  const auto line = [&](std::uint64_t weight) {
    // Pads `n` until the line has the asked weight: `line(w)` gets 10 letters. The weight must be
    // at least `weigh(0)`, or the unsigned subtraction wraps round.
    return "{\"n\":\"" + std::string(weight - weigh(0), 'x') + R"(","updatedAt":"@1","updatedBy":"m"})";
  };
  local(R"({"lists":{"a":)" + line(w) + R"(,"b":)" + line(w) + R"(,"c":)" + line(budget + 50) + "}}");
  auto all = parts(budget);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(keys_of(all[0]), std::vector<std::string>{"lists/a"});
  EXPECT_EQ(keys_of(all[1]), std::vector<std::string>{"lists/b"});
  // "c" alone weighs 50 more than the budget, yet it is handed out as a part of its own rather
  // than dropped or refused.
  EXPECT_EQ(keys_of(all[2]), std::vector<std::string>{"lists/c"});
  // Without a limit, one part.
  EXPECT_EQ(parts(no_limit).size(), 1u);
}

}  // namespace
}  // namespace quillex::store
