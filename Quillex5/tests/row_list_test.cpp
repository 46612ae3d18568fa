// Rows shared between the rows read and the rows shown: the search and the sort, which now order positions
// in the shared rows, give the very rows that filtering and sorting the rows themselves gives; an edit never
// reaches another list over the same rows.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/window/row_filter.hpp"
#include "Quillex5/model/window/source_rows.hpp"

namespace quillex::app::testing {
namespace {

CardRow row(std::string id, std::vector<std::string> cells) {
  return CardRow{std::move(id), std::move(cells)};
}

// Keys that tie, differ only by case or accents, hold numbers, are empty or missing.
std::vector<CardRow> shelf() {
  return {row("a", {"Dune", "4"}),        row("b", {"astérix", "10"}),
          row("c", {"dune", "4"}),        row("d", {"", "2"}),
          row("e", {"Asterix", ""}),      row("f", {"Dune messiah"}),
          row("g", {"-1200-01-01", "9"}), row("h", {"1200-01-01", "4"}),
          row("i", {"Watchmen", "04"})};
}

TEST(RowListTest, SearchAndSortGiveTheRowsThatSortingTheRowsThemselvesGives) {
  const std::vector<CardRow> rows = shelf();
  std::map<std::string, SearchText> keys;
  for (const CardRow& each : rows) {
    std::string joined;
    for (const std::string& cell : each.cells) joined += (joined.empty() ? "" : "\x1f") + cell;
    keys.insert_or_assign(each.id, SearchText(joined));
  }
  // Cards "c" and "i" have no creation instant.
  const std::map<std::string, std::string> created = {
      {"a", "2024-01-03"}, {"b", "2024-01-01"}, {"d", "2024-01-01"}, {"e", "2023-12-31"},
      {"f", "2024-02-01"}, {"g", "2024-01-01"}, {"h", "2022-05-05"}};
  struct Case {
    std::string search;
    std::optional<std::int64_t> column;
    bool ascending = true;
    bool by_creation = false;
  };
  const std::vector<Case> cases = {
      {"", 0, true},       {"", 0, false},       {"", 1, true},     {"", 1, false},
      {"", 0, true, true}, {"", 0, false, true}, {"dune", 0, true}, {"dune", 1, false},
      {"aster", 0, false}, {"4", 1, true, true}, {"dune", {}},      {"nothing", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search + " " + std::to_string(c.column.value_or(-1)) + (c.ascending ? " up" : " down") +
                 (c.by_creation ? " created" : ""));
    RowsRequest request;
    request.rows = RowList(rows);
    request.search = SearchText(c.search).text();
    request.search_keys = SearchKeys::of(request.rows);
    if (c.column) request.sort = ColumnSort{*c.column, c.ascending};
    request.by_creation = c.by_creation;
    request.created_instants = created;

    std::vector<CardRow> expected;
    std::ranges::copy_if(rows, std::back_inserter(expected),
                         [&](const CardRow& each) { return keys.at(each.id).contains(request.search); });
    if (c.column) {
      const auto column = static_cast<std::size_t>(*c.column);
      expected =
          Ordering::sorted(std::move(expected), c.ascending, [&](const CardRow& each) -> std::string_view {
            if (c.by_creation) {
              const auto found = created.find(each.id);
              return found == created.end() ? std::string_view() : std::string_view(found->second);
            }
            return column < each.cells.size() ? std::string_view(each.cells[column]) : std::string_view();
          });
    }
    const RowList shown = filter_and_sort(std::move(request));
    EXPECT_EQ(shown.copied(), expected);
    EXPECT_TRUE(shown == expected);
  }
}

TEST(RowListTest, AnEditCopiesSharedRowsAndListsCompareByTheirRows) {
  RowList all(shelf());
  const RowList shown = all.picked({2, 0});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.front().id, "c");
  EXPECT_EQ(shown.back().id, "a");

  // Same storage, same positions; equal rows in another storage; the same rows in another order.
  EXPECT_TRUE(shown == all.picked({2, 0}));
  EXPECT_TRUE(shown == RowList(std::vector<CardRow>{row("c", {"dune", "4"}), row("a", {"Dune", "4"})}));
  EXPECT_FALSE(shown == all.picked({0, 2}));
  EXPECT_TRUE(RowList() == all.picked({}));

  // The edit copies the rows the shown list shares: it still reads the rows as they were.
  const auto before = all.storage();
  all.edit([](std::vector<CardRow>& rows) { rows[0].cells[0] = "Dune (new)"; });
  EXPECT_NE(all.storage(), before);
  EXPECT_EQ(shown.back().cells[0], "Dune");
  EXPECT_EQ(all.front().cells[0], "Dune (new)");
  // The same positions over the edited rows show the new cells.
  const RowList moved = shown.over(all.storage());
  EXPECT_EQ(moved.back().cells[0], "Dune (new)");
  EXPECT_EQ(moved.front().id, "c");

  // Rows held by one list alone are edited in place.
  RowList own(shelf());
  const auto* kept = own.storage().get();
  own.edit([](std::vector<CardRow>& rows) { rows.pop_back(); });
  EXPECT_EQ(own.storage().get(), kept);
  EXPECT_EQ(own.size(), shelf().size() - 1);
}

// Many rows are held apart, to be freed on the idle thread: shared, edited and dropped, they behave as few
// do.
TEST(RowListTest, ManyRowsAreSharedEditedAndDroppedAsFewAre) {
  std::vector<CardRow> many;
  for (int i = 0; i < 40'000; ++i)
    many.push_back(row("card-" + std::to_string(i), {"Titre " + std::to_string(i)}));
  RowList all(many);
  const RowList shown = all.picked({39'999, 0});
  const auto before = all.storage();
  all.edit([](std::vector<CardRow>& rows) { rows[0].cells[0] = "Nouveau"; });
  EXPECT_NE(all.storage(), before);
  EXPECT_EQ(shown.back().cells[0], "Titre 0");
  EXPECT_EQ(all.front().cells[0], "Nouveau");

  // The list read dropped, the rows shown still hold theirs.
  all = {};
  EXPECT_EQ(shown.front().id, "card-39999");
  EXPECT_TRUE((shown == std::vector<CardRow>{many[39'999], many[0]}));

  RowList own(many);
  const auto* kept = own.storage().get();
  own.edit([](std::vector<CardRow>& rows) { rows.pop_back(); });
  EXPECT_EQ(own.storage().get(), kept);
  EXPECT_EQ(own.size(), many.size() - 1);
}

// The releases run in the order given, on one thread that is not the caller's and that the system runs only
// when a processor is otherwise idle.
TEST(RowListTest, ReleasesRunInTheirOrderOnAThreadOfIdlePriority) {
  struct Seen {
    int release = 0;
    std::thread::id thread;
    int policy = -1;
  };
  auto seen = std::make_shared<std::vector<Seen>>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  for (int i = 0; i < 3; ++i) {
    release_when_idle([seen, done, i] {
      seen->push_back({i, std::this_thread::get_id(), sched_getscheduler(0)});
      if (i == 2) done->set_value();
    });
  }
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(seen->size(), 3u);
  for (std::size_t i = 0; i < seen->size(); ++i) EXPECT_EQ((*seen)[i].release, static_cast<int>(i));
  for (const Seen& one : *seen) {
    EXPECT_NE(one.thread, std::this_thread::get_id());
    EXPECT_EQ(one.thread, seen->front().thread);
    EXPECT_EQ(one.policy, SCHED_IDLE);
  }
}

// Rows sorted once and then searched are the rows searched and then sorted, ties and missing keys included.
TEST(RowListTest, ASearchOfRowsSortedBeforeKeepsTheirOrder) {
  const RowList rows(shelf());
  const std::map<std::string, std::string> created = {
      {"a", "2024-01-03"}, {"b", "2024-01-01"}, {"d", "2024-01-01"}, {"h", "2022-05-05"}};
  for (const std::string typed : {"", "dune", "aster", "4", "nothing"})
    for (const ColumnSort sort :
         {ColumnSort{0, true}, ColumnSort{0, false}, ColumnSort{1, true}, ColumnSort{1, false}})
      for (const bool by_creation : {false, true}) {
        SCOPED_TRACE(typed + " " + std::to_string(sort.column) + (sort.ascending ? " up" : " down") +
                     (by_creation ? " created" : ""));
        const auto shown = [&](std::optional<RowList> sorted) {
          RowsRequest request;
          request.rows = rows;
          request.search = SearchText(typed).text();
          request.search_keys = SearchKeys::of(rows);
          request.sort = sort;
          request.by_creation = by_creation;
          request.created_instants = created;
          request.sorted = std::move(sorted);
          std::vector<std::string> ids;
          for (const CardRow& each : filter_and_sort(std::move(request))) ids.push_back(each.id);
          return ids;
        };
        EXPECT_EQ(shown(sorted_by(rows, sort, by_creation, created)), shown(std::nullopt));
      }
}

// Rows ordered by their groups, the groups made on the way handed to the panes: the rows are those of the
// groups made over the rows sorted, each at its first group, and the groups handed on are those made over the
// rows shown; a card in two groups can open a group under another text when it comes first there.
TEST(RowListTest, GroupedRowsAndTheirGroupsAreThoseOfTheGroupingOfTheRows) {
  const RowList rows(shelf());
  const std::map<std::string, std::vector<std::string>> tags = {
      {"a", {"rock"}},          {"b", {"Jazz", "Rock"}}, {"c", {"  ", "jazz", "JAZZ"}}, {"d", {}},
      {"e", {"Rock", "blues"}}, {"f", {"Blues"}},        {"h", {"rock", "Jazz"}},       {"i", {"Folk"}}};
  const std::map<std::string, std::string> images = {{"b", "img-b"}, {"c", "img-c"}, {"h", "img-h"}};
  for (const bool in_two_groups : {true, false})
    for (const std::optional<ColumnSort> sort :
         {std::optional<ColumnSort>(), std::optional(ColumnSort{0, true}),
          std::optional(ColumnSort{0, false})}) {
      SCOPED_TRACE(std::to_string(sort ? sort->column : -1) + (sort && !sort->ascending ? " down" : "") +
                   (in_two_groups ? " tags" : " one text"));
      auto texts = std::make_shared<Grouping::CardTexts>();
      for (const auto& [card, own] : tags) {
        std::vector<Grouping::Text> card_texts;
        for (const std::string& text : own)
          if (in_two_groups || card_texts.empty()) card_texts.emplace_back(text);
        texts->insert(card, std::move(card_texts));
      }
      Grouping::CardImages by_card;
      for (const auto& [card, image] : images) by_card.insert(card, image);
      std::vector<std::string> sorted;
      for (const CardRow& each : sort ? sorted_by(rows, *sort, false, {}) : rows) sorted.push_back(each.id);

      RowsRequest request;
      request.rows = rows;
      request.sort = sort;
      request.group_texts = texts;
      request.group_images = images;
      request.no_value = "(none)";
      std::optional<OrderedGroups> made;
      std::vector<std::string> shown;
      for (const CardRow& each : filter_and_sort(std::move(request), &made)) shown.push_back(each.id);

      EXPECT_EQ(shown, Grouping::cards_once(Grouping::groups(sorted, *texts, by_card, "(none)")));
      ASSERT_TRUE(made);
      EXPECT_EQ(made->groups, Grouping::groups(shown, *texts, by_card, "(none)"));
      EXPECT_EQ(made->texts, texts);
    }
}

// The keys lie beside the rows' storage: edits of the rows as read, shared or not, move their keys with them.
TEST(RowListTest, SearchKeysFollowTheEditsOfTheRowsAsRead) {
  SourceRows part("EUR");
  SourceContent content;
  content.rows = RowList(shelf());
  content.search_keys = SearchKeys::of(content.rows);
  part.apply(std::move(content));
  const auto found = [&](const std::string& typed) {
    RowsRequest request;
    request.rows = part.all();
    request.search = SearchText(typed).text();
    request.search_keys = part.search_keys();
    std::vector<std::string> ids;
    for (const CardRow& each : filter_and_sort(std::move(request))) ids.push_back(each.id);
    return ids;
  };
  EXPECT_EQ(found("asterix"), (std::vector<std::string>{"b", "e"}));

  part.update_cells("b", {"Dune II", "10"});
  part.add_card(row("j", {"dune des sables"}), std::nullopt);
  part.remove_cards({"a", "f"});
  EXPECT_TRUE(part.search_keys().covers(part.all()));
  EXPECT_EQ(found("dune"), (std::vector<std::string>{"b", "c", "j"}));
  EXPECT_EQ(found("asterix"), (std::vector<std::string>{"e"}));
  EXPECT_EQ(part.search_keys().at("j").text(), SearchText("dune des sables").text());
}

// Keys stopped part way come back as none, never as keys of a part of the rows that claim to cover them all:
// a search would then miss every row whose key was left unmade.
TEST(RowListTest, SearchKeysStoppedPartWayCoverNoRows) {
  std::vector<CardRow> many;
  for (int i = 0; i < 40'000; ++i)
    many.push_back(row("c" + std::to_string(i), {"Tome " + std::to_string(i)}));
  const RowList rows(std::move(many));
  std::atomic<int> asked = 0;
  const SearchKeys stopped = SearchKeys::of(rows, [&] { return ++asked > 2; });
  EXPECT_GT(asked.load(), 2);
  EXPECT_FALSE(stopped.covers(rows));
  EXPECT_EQ(stopped.size(), 0u);

  const SearchKeys made = SearchKeys::of(rows, [] { return false; });
  ASSERT_TRUE(made.covers(rows));
  ASSERT_EQ(made.size(), rows.size());
  for (const std::size_t i : {std::size_t{0}, std::size_t{4'096}, std::size_t{39'999}})
    EXPECT_EQ(made[i].text(), SearchKeys::key_of(rows[i].cells).text()) << i;
}

}  // namespace
}  // namespace quillex::app::testing
