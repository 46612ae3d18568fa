// The rows a window shows: the search debounced by a quarter of a second, the sort on a column or on the
// creation, the order of the groups, the status line of a filtered view and the saving of the sort.
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

using Comparator = SortComparator;

Shelf books() {
  Shelf shelf;
  shelf.family("B", "Books", 1)
      .field("T", "B", "Title", "text", 1)
      .field("R", "B", "Rating", "stars", 2)
      .card("c1", "B", "2024-01-03T10:00:00.000Z", {{"T", "Dune"}, {"R", 4}})
      .card("c2", "B", "2024-01-01T10:00:00.000Z", {{"T", "Astérix"}, {"R", 2}})
      .card("c3", "B", "2024-01-02T10:00:00.000Z", {{"T", "dune messiah"}, {"R", 4}})
      .card("c4", "B", "2024-01-04T10:00:00.000Z", {{"T", "Watchmen"}});
  return shelf;
}

class RowsTest : public WindowTest {
 protected:
  void SetUp() override { open(shelf("books", books())); }
};

TEST_F(RowsTest, TypingIsDebouncedAndOnlyTheLastSearchIsShown) {
  const Told<RowsChange> told(model->rows());
  for (const char* typed : {"d", "du", "dun", "dune", "DUNE "}) {
    model->showing().set_search(typed);
    scheduler->advance(Milliseconds(200));
  }
  EXPECT_EQ(told.count(RowsChange::Computed), 0u);
  scheduler->advance(Milliseconds(50));
  EXPECT_EQ(told.count(RowsChange::Computed), 1u);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c3"}));
  EXPECT_EQ(model->writing().status(), "2 of 4, in 0 ms");

  model->showing().set_search("nothing like it");
  scheduler->advance(Milliseconds(250));
  EXPECT_TRUE(model->rows().shown().empty());
  EXPECT_EQ(model->writing().status(), "0 of 4, in 0 ms");

  // Blanks alone search nothing: every row again, and the reading's line in place of the filtered one.
  model->showing().set_search(" \t ");
  scheduler->advance(Milliseconds(250));
  EXPECT_EQ(model->rows().shown().size(), 4u);
  EXPECT_EQ(model->writing().status(), "All cards: 4, in 0 ms");
}

TEST_F(RowsTest, SearchKeysFollowTheRowsReadAndASearchTypedBeforeThemFindsTheSameRows) {
  EXPECT_TRUE(model->rows().search_keys().covers(model->rows().all()));
  EXPECT_EQ(model->rows().search_keys().size(), 4u);

  // The family read again, a search typed as its rows arrive and before their keys are made.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_background();
  model->showing().set_search("dune");
  scheduler->advance(Milliseconds(250));
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c3"}));
  EXPECT_TRUE(model->rows().search_keys().covers(model->rows().all()));
  EXPECT_EQ(model->rows().search_keys().size(), 4u);
}

// The collection closed before its rows' keys are made: no keys stay with the closed window, and the rows
// read next get keys of their own, which a search uses.
TEST_F(RowsTest, AClosingWhileKeysAreFoldedLeavesNoneAndTheNextReadingHasItsOwn) {
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_background();
  scheduler->run_posted();
  const RowList left = model->rows().all();
  ASSERT_EQ(left.size(), 4u);
  ASSERT_FALSE(model->rows().search_keys().covers(left));
  model->close_collection();
  scheduler->run_until_idle();
  EXPECT_TRUE(model->rows().all().empty());
  EXPECT_EQ(model->rows().search_keys().size(), 0u);

  open("books");
  EXPECT_TRUE(model->rows().search_keys().covers(model->rows().all()));
  EXPECT_EQ(model->rows().search_keys().size(), 4u);
  model->showing().set_search("dune");
  scheduler->advance(Milliseconds(250));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c3"}));
}

// A search is the collection's it was typed in: the next collection opened shows all its cards.
TEST_F(RowsTest, TheNextCollectionOpensWithoutTheSearchOfTheOneClosed) {
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  model->showing().set_search("nothing like it");
  scheduler->advance(Milliseconds(250));
  scheduler->run_until_idle();
  ASSERT_TRUE(shown_ids().empty());
  model->close_collection();
  scheduler->run_until_idle();
  open("books");
  scheduler->advance(Milliseconds(250));
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().search(), "");
  EXPECT_EQ(shown_ids().size(), 4u);
}

TEST_F(RowsTest, SortsByColumnOrCreationKeepingTheOrderOfEqualKeys) {
  struct Case {
    Comparator by;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {{"0", true}, {"c2", "c1", "c3", "c4"}},
      {{"0", false}, {"c4", "c3", "c1", "c2"}},
      // Equal ratings keep the order read, in both directions; no rating sorts first ascending.
      {{"1", true}, {"c4", "c2", "c1", "c3"}},
      {{"1", false}, {"c1", "c3", "c2", "c4"}},
      // A comparator of no column leaves the rows as read.
      {{"9", true}, {"c1", "c2", "c3", "c4"}},
  };
  for (const Case& c : cases) {
    model->showing().set_sort_order({c.by});
    scheduler->run_until_idle();
    EXPECT_EQ(shown_ids(), c.shown) << c.by.column << (c.by.forward ? " up" : " down");
  }
  EXPECT_EQ(model->writing().status(), "All cards: 4, in 0 ms");
}

TEST_F(RowsTest, OnlyTheLastOfQuickSortChangesIsSaved) {
  for (const char* column : {"0", "1", "0"}) {
    model->showing().set_sort_order({{column, false}});
    scheduler->advance(Milliseconds(200));
  }
  const auto store = model->collection().store();
  EXPECT_FALSE(store->view_settings("all", model::views::Device::Desktop));
  scheduler->advance(Milliseconds(300));
  const auto saved = store->view_settings("all", model::views::Device::Desktop);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->sort, std::vector<std::string>{"T"});
  EXPECT_FALSE(saved->ascending);
  EXPECT_EQ(library->changes, 1);
}

// A sort still waiting to be kept is kept when the window closes its collection, not lost with it.
TEST_F(RowsTest, ASortNotYetKeptIsKeptWhenTheCollectionCloses) {
  model->showing().set_sort_order({{"0", false}});
  scheduler->advance(Milliseconds(100));
  const auto store = model->collection().store();
  model->close_collection();
  const auto saved = store->view_settings("all", model::views::Device::Desktop);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->sort, std::vector<std::string>{"T"});
  EXPECT_FALSE(saved->ascending);
  scheduler->advance(Milliseconds(1000));
  EXPECT_EQ(library->changes, 1);
}

// The same when the window reads another source: the sort is kept for the source it leaves.
TEST_F(RowsTest, ASortNotYetKeptIsKeptForTheSourceTheWindowLeaves) {
  model->showing().set_sort_order({{"0", true}});
  scheduler->advance(Milliseconds(100));
  model->set_sidebar_selection(SidebarItem{SidebarKind::Trash, {}});
  const auto saved = model->collection().store()->view_settings("all", model::views::Device::Desktop);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->sort, std::vector<std::string>{"T"});
  EXPECT_TRUE(saved->ascending);
  scheduler->run_until_idle();
  EXPECT_EQ(library->changes, 1);
}

TEST_F(RowsTest, AGroupedPaneOrdersRowsByGroupEachCardOnce) {
  Pane grouped;
  grouped.grouped = true;
  grouped.group = {"G"};
  model->rows().set_panes({grouped});
  auto cards = std::make_shared<Grouping::CardTexts>();
  cards->insert("c1", {Grouping::Text("sf"), Grouping::Text("classic")});
  cards->insert("c2", {Grouping::Text("bd")});
  cards->insert("c3", {Grouping::Text("SF")});
  auto texts = model->groups().texts();
  texts["G"] = cards;
  model->groups().set_texts(texts);
  model->showing().show_rows(Milliseconds(0));
  scheduler->run_until_idle();
  // Groups "bd", "classic", "sf", then the cards without value.
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c2", "c1", "c3", "c4"}));
}

TEST_F(RowsTest, EqualRowsTellNoObserverButCountAsANewVersion) {
  const Told<RowsChange> told(model->rows());
  model->showing().show_rows(Milliseconds(0));
  scheduler->run_until_idle();
  EXPECT_EQ(told.count(RowsChange::Shown), 0u);
  EXPECT_EQ(told.count(RowsChange::Computed), 1u);
}

TEST_F(RowsTest, ASecondPaneIsNeverGroupedNorAGallery) {
  Pane first, second;
  first.grouped = true;
  first.view = model::views::PaneView::Gallery;
  second = first;
  model->rows().set_panes({first, second});
  EXPECT_TRUE(model->rows().panes()[0].grouped);
  EXPECT_EQ(model->rows().panes()[0].view, model::views::PaneView::Gallery);
  EXPECT_FALSE(model->rows().panes()[1].grouped);
  EXPECT_EQ(model->rows().panes()[1].view, model::views::PaneView::Grid);
}

TEST(RowColumnsTest, StarsOnlyWhenEveryFieldOfTheColumnIsAStarsField) {
  const auto field = [](const char* type, std::int64_t stars) {
    Field made;
    made.type_name = type;
    made.stars = stars;
    return std::optional<Field>(made);
  };
  RowColumns columns;
  columns.fields["a"] = {field("stars", 5), field("text", 5), std::nullopt};
  columns.fields["b"] = {field("stars", 10), field("stars", 3), std::nullopt};
  EXPECT_EQ(columns.stars(0), 10);
  EXPECT_EQ(columns.stars(1), std::nullopt);
  EXPECT_EQ(columns.stars(2), std::nullopt);
}

}  // namespace
}  // namespace quillex::app::testing
