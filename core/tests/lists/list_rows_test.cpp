/*
 * Checks that ListRows answers a search, a sort and a grouping with row positions, and goes on
 * doing so as rows change. Several tests start from sample_rows and compare shown with positions
 * traced by hand; update, remove and set_grouping alter the state that later calls in the same
 * test read, so the order of the steps matters. A randomized test makes the same changes to a
 * ListRows and to Reference, which recomputes each answer from the plain rows. The last test only
 * asks that several threads leave a consistent list.
 */
#include "model/table/list_rows.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/folding.hpp"
#include "model/grouping.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::model {
namespace {

using table::ListRow;
using table::ListRows;
using table::ListSort;
using Positions = std::vector<std::uint32_t>;

// The tests name rows by position: 0 is "a", 3 is "d". Row 1 has no third cell, and "chaud" ends a
// cell in row 0 but is a cell of its own in row 2.
std::vector<ListRow> sample_rows() {
  return {
      {"a", {"Un \u00e9t\u00e9 chaud", "Tome 12", "2001"}},
      {"b", {"Hiver", "Tome 7"}},
      {"c", {"un \u00e9t\u00e9", "chaud", "1999"}},
      {"d", {"\u00c9T\u00c9", "tome 07", "2001"}},
  };
}

TEST(ListRows, EmptyRowsShowNothing) {
  ListRows rows({});
  EXPECT_EQ(rows.count(), 0u);
  EXPECT_TRUE(rows.shown("", ListSort{0, true}, "genre").empty());
}

TEST(ListRows, SearchesOneCellAtATimeTrimmedAndFolded) {
  ListRows rows(sample_rows());
  EXPECT_EQ(rows.shown("", std::nullopt, std::nullopt), (Positions{0, 1, 2, 3}));
  EXPECT_EQ(rows.shown(" \t\n", std::nullopt, std::nullopt), (Positions{0, 1, 2, 3}));
  EXPECT_EQ(rows.shown("\u00c9T\u00c9", std::nullopt, std::nullopt), (Positions{0, 2, 3}));
  // Row 2 holds "un été" and "chaud" in neighbouring cells and must not match, since a search has
  // to be found within one cell.
  EXPECT_EQ(rows.shown("  \u00e9t\u00e9 chaud ", std::nullopt, std::nullopt), (Positions{0}));
  EXPECT_EQ(rows.shown("chaud 'tome", std::nullopt, std::nullopt), (Positions{}));
  // In row 0 "chaud" ends one cell and "Tome" begins the next, so even the character that
  // Reference joins cells with must not reach across.
  EXPECT_EQ(rows.shown("chaud\x1ftome", std::nullopt, std::nullopt), (Positions{}));
  // Searching compares characters, not numbers: "tome 07" in row 3 is passed over, though sorting
  // puts it level with "Tome 7".
  EXPECT_EQ(rows.shown("tome 7", std::nullopt, std::nullopt), (Positions{1}));
}

// A long list folds its rows in runs on several threads: every row is folded, whichever run holds it.
TEST(ListRows, LongListFoldsEveryRow) {
  constexpr std::uint32_t count = 70'001;
  std::vector<ListRow> long_rows;
  // The brackets close off the number, so that "<1>" is not also found in "<10>" and each search
  // by number has one answer.
  for (std::uint32_t k = 0; k < count; ++k)
    long_rows.push_back({"id" + std::to_string(k), {"\u00c9T\u00c9 <" + std::to_string(k) + ">", "x"}});
  ListRows rows(std::move(long_rows));
  Positions all(count);
  std::iota(all.begin(), all.end(), 0U);
  EXPECT_EQ(rows.shown("\u00e9t\u00e9", std::nullopt, std::nullopt), all);
  for (std::uint32_t k : {0U, 16'383U, 16'384U, 17'500U, 35'000U, 52'501U, 70'000U})
    EXPECT_EQ(rows.shown("ete <" + std::to_string(k) + ">", std::nullopt, std::nullopt), Positions{k}) << k;
}

TEST(ListRows, SortsStablyBothWays) {
  ListRows rows(sample_rows());
  // Column 1: "Tome 12", "Tome 7", "chaud", "tome 07".
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{2, 1, 3, 0}));
  // Not the ascending answer read backwards: "Tome 7" and "tome 07" tie, and rows 1 and 3 keep
  // their order both ways.
  EXPECT_EQ(rows.shown("", ListSort{1, false}, std::nullopt), (Positions{0, 1, 3, 2}));
  // Column 2 is missing from row 1, which sorts as the empty text.
  EXPECT_EQ(rows.shown("", ListSort{2, true}, std::nullopt), (Positions{1, 2, 0, 3}));
  EXPECT_EQ(rows.shown("", ListSort{2, false}, std::nullopt), (Positions{0, 3, 2, 1}));
  EXPECT_EQ(rows.shown("", ListSort{9, false}, std::nullopt), (Positions{0, 1, 2, 3}));
  EXPECT_EQ(rows.shown("\u00e9t\u00e9", ListSort{2, false}, std::nullopt), (Positions{0, 3, 2}));
}

TEST(ListRows, GroupsTheShownRows) {
  ListRows rows(sample_rows());
  EXPECT_EQ(rows.shown("", ListSort{1, true}, "genre"), (Positions{2, 1, 3, 0}));
  rows.set_grouping("genre", {{"a", "Roman"}, {"b", " roman "}, {"c", "  "}, {"d", "Essai"}});
  EXPECT_EQ(rows.shown("", std::nullopt, "genre"), (Positions{3, 0, 1, 2}));
  // Sorting comes first and gives 2, 1, 3, 0; grouping then keeps that order inside each group.
  // "Essai" has row 3, "Roman" has rows 1 and 0, and row 2 with its blank text goes last.
  EXPECT_EQ(rows.shown("", ListSort{1, true}, "genre"), (Positions{3, 1, 0, 2}));
  EXPECT_EQ(rows.shown("\u00e9t\u00e9", std::nullopt, "genre"), (Positions{3, 0, 2}));
  EXPECT_EQ(rows.shown("", std::nullopt, "other"), (Positions{0, 1, 2, 3}));
  // The new texts replace the old ones whole: "a" and "d" lose their values and join "c" after the
  // one group left.
  rows.set_grouping("genre", {{"b", "Bande dessin\u00e9e"}});
  EXPECT_EQ(rows.shown("", std::nullopt, "genre"), (Positions{1, 0, 2, 3}));
}

TEST(ListRows, KeepsInStepWithUpdatesAndRemovals) {
  ListRows rows(sample_rows());
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{2, 1, 3, 0}));
  rows.update({"c", {"Printemps", "Tome 1"}});
  EXPECT_EQ(rows.count(), 4u);
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{2, 1, 3, 0}));
  rows.update({"e", {"Automne", "Tome 3"}});
  EXPECT_EQ(rows.shown("", std::nullopt, std::nullopt), (Positions{0, 1, 2, 3, 4}));
  EXPECT_EQ(rows.shown("automne", std::nullopt, std::nullopt), (Positions{4}));
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{2, 4, 1, 3, 0}));
  rows.remove({});
  // Ids are matched with their case, so "A" leaves "a" in place, and an unknown id is no error.
  rows.remove({"zz", "A"});
  EXPECT_EQ(rows.count(), 5u);
  // Naming "b" twice removes it once, and the rows left close up: c, d and e move from 2, 3 and 4
  // to 0, 1 and 2.
  rows.remove({"b", "a", "b"});
  EXPECT_EQ(rows.count(), 3u);
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{0, 2, 1}));
  EXPECT_EQ(rows.shown("tome", ListSort{1, false}, std::nullopt), (Positions{1, 2, 0}));
  rows.update({"d", {"\u00c9t\u00e9", "Tome 0"}});
  EXPECT_EQ(rows.shown("", ListSort{1, true}, std::nullopt), (Positions{1, 0, 2}));

  ListRows one(std::vector<ListRow>{{"x", {"only"}}});
  one.remove({"x"});
  EXPECT_EQ(one.count(), 0u);
  EXPECT_TRUE(one.shown("", ListSort{0, true}, std::nullopt).empty());
}

// The rows are folded at the first search: what changed before it is found as it stands then.
TEST(ListRows, TheFirstSearchFindsTheRowsAsChangedBeforeIt) {
  ListRows rows(sample_rows());
  EXPECT_EQ(rows.shown("", std::nullopt, std::nullopt), (Positions{0, 1, 2, 3}));
  rows.remove({"a"});
  rows.update({"c", {"Printemps"}});
  rows.update({"e", {"\u00c9t\u00e9 indien"}});
  EXPECT_EQ(rows.shown("\u00e9t\u00e9", std::nullopt, std::nullopt), (Positions{2, 3}));
  EXPECT_EQ(rows.shown("printemps", std::nullopt, std::nullopt), (Positions{1}));
  // This change comes after the rows were folded, so the update has to refresh the folded text of
  // row 0 too.
  rows.update({"b", {"Un \u00e9t\u00e9"}});
  EXPECT_EQ(rows.shown("ETE", std::nullopt, std::nullopt), (Positions{0, 2, 3}));
}

TEST(ListRows, ACardHeldTwiceIsUpdatedAtItsLaterRow) {
  ListRows rows({{"x", {"first"}}, {"y", {"middle"}}, {"x", {"second"}}});
  rows.update({"x", {"changed"}});
  EXPECT_EQ(rows.shown("changed", std::nullopt, std::nullopt), (Positions{2}));
  EXPECT_EQ(rows.shown("first", std::nullopt, std::nullopt), (Positions{0}));
}

// The rows answered from scratch, as the operations define them, against which a ListRows kept in step
// one change at a time is checked.
struct Reference {
  std::vector<ListRow> rows;
  std::map<std::string, grouping::CardTexts, std::less<>> groupings;

  // Filters, then sorts, then groups. Each step works on what the one before it left, so grouping
  // sees the rows already sorted.
  Positions shown(std::string_view search, std::optional<ListSort> sort,
                  std::optional<std::string_view> key) {
    const std::string needle = folding::fold(quillex::platform_text::trim_whitespace(search));
    Positions out;
    for (std::uint32_t p = 0; p < rows.size(); ++p) {
      std::string joined;
      // The separator keeps a search from matching across two cells, as none of the words searched
      // for contains it.
      for (std::size_t i = 0; i < rows[p].cells.size(); ++i) joined += (i ? "\x1f" : "") + rows[p].cells[i];
      if (folding::fold(joined).find(needle) != std::string::npos) out.push_back(p);
    }
    if (sort) {
      out = ordering::sorted(std::move(out), sort->ascending, [&](std::uint32_t p) -> std::string_view {
        const auto& cells = rows[p].cells;
        return sort->column < cells.size() ? std::string_view(cells[sort->column]) : std::string_view();
      });
    }
    if (key && groupings.contains(*key)) {
      std::vector<std::string> cards;
      for (const std::uint32_t p : out) cards.push_back(rows[p].id);
      out.clear();
      for (const std::string& card :
           grouping::cards_once(grouping::groups(cards, groupings.find(*key)->second, {}, ""))) {
        // groups works on ids, so each id is turned back into a position. The loop ends on the
        // later row of a card held twice, and that row is taken even if only the earlier one met
        // the search.
        std::uint32_t last = 0;
        for (std::uint32_t p = 0; p < rows.size(); ++p) {
          if (rows[p].id == card) last = p;
        }
        out.push_back(last);
      }
    }
    return out;
  }
};

TEST(ListRows, AnswersAsIfMadeAfreshAfterEveryChange) {
  // A fixed seed gives the same numbers on each run, so a failing step comes up again.
  std::mt19937 random(7);
  const std::vector<std::string> words = {"\u00c9t\u00e9", "ete",        "Tome 7", "tome 07",
                                          "Tome 12",       "",           " x ",    "-0044-03-15",
                                          "0001-01-01",    "\u0152uvre", "oeuvre", "b"};
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Some ids are canonically equivalent without being equal byte for byte.
  const auto id = [&] {
    // Few ids for many draws: rows often share one, so updates, removals and groupings keep
    // hitting held cards.
    const std::size_t n = pick(32);
    return n == 30   ? std::string("card\u00e9")
           : n == 31 ? std::string("carde\u0301")
                     : "card" + std::to_string(n);
  };
  const auto row = [&] {
    ListRow r{id(), {}};
    for (std::size_t i = pick(4); i > 0; --i) r.cells.push_back(words[pick(words.size())]);
    return r;
  };
  Reference reference;
  for (int i = 0; i < 25; ++i) reference.rows.push_back(row());
  ListRows rows(reference.rows);
  for (int step = 0; step < 1500; ++step) {
    switch (pick(4)) {
      case 0: {
        ListRow r = row();
        std::optional<std::uint32_t> held;
        for (std::uint32_t p = 0; p < reference.rows.size(); ++p) {
          if (reference.rows[p].id == r.id) held = p;
        }
        if (held) {
          reference.rows[*held] = r;
        } else {
          reference.rows.push_back(r);
        }
        rows.update(std::move(r));
        break;
      }
      case 1: {
        const std::string gone = id();
        std::erase_if(reference.rows, [&](const ListRow& r) { return r.id == gone; });
        rows.remove({gone});
        break;
      }
      case 2: {
        std::vector<std::pair<std::string, std::string>> texts;
        grouping::CardTexts by_card;
        for (int k = 0; k < 20; ++k) {
          texts.emplace_back(id(), words[pick(words.size())]);
          by_card.insert(texts.back().first, {grouping::Text(texts.back().second)});
        }
        const std::string key = pick(2) ? "g1" : "g2";
        reference.groupings.insert_or_assign(key, std::move(by_card));
        rows.set_grouping(key, texts);
        break;
      }
      default:
        break;
    }
    const std::string search = pick(3) ? "" : words[pick(words.size())];
    // Rows have at most three cells, so column 3 is missing from each of them.
    const std::optional<ListSort> sort =
        pick(3) ? std::optional<ListSort>(ListSort{static_cast<std::uint32_t>(pick(4)), pick(2) == 0})
                : std::nullopt;
    // "g3" is never set, which covers a key without a grouping.
    const std::optional<std::string_view> key =
        pick(2) ? std::optional<std::string_view>(pick(2) ? "g1" : "g3") : std::nullopt;
    ASSERT_EQ(rows.count(), reference.rows.size());
    ASSERT_EQ(rows.shown(search, sort, key), reference.shown(search, sort, key)) << "step " << step;
  }
}

TEST(ListRows, ServesSeveralThreadsAtOnce) {
  std::vector<ListRow> start;
  for (int i = 0; i < 200; ++i) start.push_back({"c" + std::to_string(i), {"Tome " + std::to_string(i)}});
  ListRows rows(std::move(start));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&rows, t] {
      for (int i = 0; i < 100; ++i) {
        rows.update({"c" + std::to_string((i * 7 + t) % 250), {"Tome " + std::to_string(i)}});
        rows.shown("tome 1", ListSort{0, t % 2 == 0}, std::nullopt);
        if (i % 25 == 0) rows.remove({"c" + std::to_string(i + t)});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The threads interleave differently from run to run, so no particular order can be expected.
  // Once they have joined, an empty search must give one position for each row counted.
  const Positions all = rows.shown("", ListSort{0, true}, std::nullopt);
  EXPECT_EQ(all.size(), rows.count());
}

}  // namespace
}  // namespace quillex::model
