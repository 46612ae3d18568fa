// The view settings of a source and the table's columns: what each change keeps in the source's "views" line,
// the columns worked out across families, the column menu, adding, removing and reordering columns, and the
// sort on creation time.
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app::testing {
namespace {

using Columns = std::vector<std::vector<std::string>>;

// Two families whose titles share the first column: books (title, rating, cover) and films (title, year).
Shelf two_families() {
  Shelf shelf;
  shelf.family("F", "Films", 2)
      .family("B", "Books", 1)
      .field("FT", "F", "Title", "text", 1)
      .field("FY", "F", "Year", "number", 2)
      .field("BT", "B", "Title", "text", 1)
      .field("BR", "B", "Rating", "stars", 2)
      .field("BC", "B", "Cover", "image", 3)
      .field("BY", "B", "Year", "number", 4)
      .card("b1", "B", "2024-01-02T10:00:00.000Z", {{"BT", "Dune"}, {"BR", 4}})
      .card("f1", "F", "2024-01-01T10:00:00.000Z", {{"FT", "Alien"}, {"FY", 1979}});
  return shelf;
}

class ColumnsTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("two", two_families()));
    keep_undo();
  }

  std::optional<ViewSettings> stored(const std::string& element) const {
    return model->collection().store()->view_settings(element, model::views::Device::Desktop);
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> shown;
    for (const auto& column : model->rows().table_columns()) shown.push_back(column.label);
    return shown;
  }
  void show(SidebarItem item) {
    model->set_sidebar_selection(item);
    scheduler->run_until_idle();
  }
};

TEST_F(ColumnsTest, EachChangeIsKeptUnderTheElementShownAndNoneIsAnUndoStep) {
  // All cards: nothing changed writes nothing and answers false.
  EXPECT_FALSE(model->views().save_period("all"));
  EXPECT_FALSE(stored("all"));
  EXPECT_TRUE(model->views().save_period("thisYear"));
  EXPECT_EQ(stored("all")->period, "thisYear");
  EXPECT_TRUE(model->views().save_period("all"));
  EXPECT_EQ(stored("all")->period, std::nullopt);

  // No field ids keep no sort and ascending whatever the direction given; an empty list keeps the direction.
  EXPECT_TRUE(model->views().save_sort(std::vector<std::string>{"BT"}, false));
  EXPECT_TRUE(model->views().save_sort(std::nullopt, false));
  EXPECT_EQ(stored("all")->sort, std::vector<std::string>{});
  EXPECT_TRUE(stored("all")->ascending);
  EXPECT_TRUE(model->views().save_sort(std::vector<std::string>{}, false));
  EXPECT_FALSE(model->rows().view_settings().ascending);

  // The card pane shown is kept as no value, never as true; the family column switch turns true into false.
  EXPECT_TRUE(model->views().save_card_shown(false));
  EXPECT_EQ(stored("all")->card_shown, false);
  EXPECT_TRUE(model->views().save_card_shown(true));
  EXPECT_EQ(stored("all")->card_shown, std::nullopt);
  ViewSettings shown_family = model->rows().view_settings();
  shown_family.family_column_shown = true;
  model->rows().set_view_settings(shown_family);
  EXPECT_TRUE(model->views().toggle_family_column());
  EXPECT_EQ(model->rows().view_settings().family_column_shown, false);
  EXPECT_TRUE(model->views().toggle_family_column());
  EXPECT_EQ(model->rows().view_settings().family_column_shown, std::nullopt);

  // The statistics fields of a measure, and none removes the measure's entry.
  EXPECT_TRUE(model->views().save_statistics_fields("year", std::vector<std::string>{"BY"}));
  EXPECT_TRUE(model->views().save_statistics_fields("year", std::nullopt));
  EXPECT_TRUE(stored("all")->statistics.empty());

  // Resetting the columns also forgets the family column's switch.
  EXPECT_TRUE(model->views().save_view_settings([](ViewSettings& settings) {
    settings.columns = {{"BT", "FT"}};
    settings.family_column_shown = false;
  }));
  EXPECT_TRUE(model->views().reset_columns());
  EXPECT_TRUE(stored("all")->columns.empty());
  EXPECT_EQ(stored("all")->family_column_shown, std::nullopt);

  // The trash and a family keep theirs under their own names.
  show({SidebarKind::Trash, ""});
  EXPECT_TRUE(model->views().save_period("lastYear"));
  EXPECT_EQ(stored("trash")->period, "lastYear");
  show({SidebarKind::Family, "F"});
  EXPECT_TRUE(model->views().save_period("twelveMonths"));
  EXPECT_EQ(stored("F")->period, "twelveMonths");

  EXPECT_FALSE(manager->can_undo());
}

TEST_F(ColumnsTest, WithoutAnOpenCollectionNothingIsSaved) {
  model->close_collection();
  EXPECT_FALSE(model->views().save_period("thisYear"));
  EXPECT_FALSE(model->views().reset_columns());
}

TEST_F(ColumnsTest, ColumnsHoldOneFieldPerFamilyInTheOrderOfTheSourceFields) {
  // The books come first among the source fields, whatever order the families were read in.
  const Columns ids = model->rows().columns().column_field_ids();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), (std::vector<std::string>{"BT", "FT"}));
  // The family column, last, is no field column.
  EXPECT_EQ(labels().back(), "Family");
  EXPECT_EQ(ids.size() + 1, labels().size());
  EXPECT_EQ(model->rows().columns().list_sort(static_cast<std::int64_t>(ids.size())).first,
            std::vector<std::string>{});

  // Image fields never reach the column menu; two families' "Title" give one entry.
  std::vector<std::string> offered;
  for (const auto& choice : model->rows().columns().column_choices()) offered.push_back(choice.label);
  EXPECT_EQ(offered, (std::vector<std::string>{"Title", "Rating", "Year"}));

  // A family the table does not show is named; with several families every card is.
  EXPECT_TRUE(model->rows().columns().shows_family("F"));
  show({SidebarKind::Family, "B"});
  EXPECT_FALSE(model->rows().columns().shows_family("B"));
  EXPECT_TRUE(model->rows().columns().shows_family("F"));
}

TEST_F(ColumnsTest, AddingRemovingAndReorderingColumnsGoesThroughTheViewSettings) {
  show({SidebarKind::Family, "B"});
  const Columns start = model->rows().columns().column_field_ids();
  ASSERT_GE(start.size(), 2u);

  // Removing the column the rows are sorted on also forgets the sort.
  ColumnCommands(model).sort(1, false);
  scheduler->advance(Milliseconds(500));
  EXPECT_FALSE(stored("B")->sort.empty());
  ColumnCommands(model).toggle_column("Rating");
  scheduler->run_until_idle();
  EXPECT_TRUE(stored("B")->sort.empty());
  EXPECT_EQ(std::ranges::count(labels(), "Rating"), 0);

  // Added again, at the end.
  ColumnCommands(model).toggle_column("Rating");
  scheduler->run_until_idle();
  EXPECT_EQ(labels().back(), "Rating");

  // A reorder that keeps every column in place, misses one or names one twice saves nothing.
  const Columns now = model->rows().columns().column_field_ids();
  const auto count = static_cast<std::int64_t>(now.size());
  std::vector<std::int64_t> same(count);
  for (std::int64_t i = 0; i < count; ++i) same[i] = i;
  std::vector<std::int64_t> twice(count, 0);
  for (const auto& order : {same, std::vector<std::int64_t>(same.begin() + 1, same.end()), twice}) {
    ColumnCommands(model).reorder_columns(order);
    scheduler->run_until_idle();
    EXPECT_EQ(model->rows().columns().column_field_ids(), now);
  }
  // The last column first: kept, and read again in that order.
  std::vector<std::int64_t> last_first{count - 1};
  for (std::int64_t i = 0; i + 1 < count; ++i) last_first.push_back(i);
  ColumnCommands(model).reorder_columns(last_first);
  scheduler->run_until_idle();
  EXPECT_EQ(labels().front(), "Rating");
  EXPECT_EQ(stored("B")->columns.front(), std::vector<std::string>{"BR"});
  EXPECT_FALSE(manager->can_undo());
}

TEST_F(ColumnsTest, TheLastColumnIsNeverRemoved) {
  show({SidebarKind::Family, "F"});
  model->views().save_view_settings([](ViewSettings& settings) { settings.columns = {{"FT"}}; });
  model->refresh_content(true);
  scheduler->run_until_idle();
  ASSERT_EQ(model->rows().columns().column_field_ids(), (Columns{{"FT"}}));
  ColumnCommands(model).toggle_column("Title");
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().columns().column_field_ids(), (Columns{{"FT"}}));
  // The menu does not offer to take it away.
  for (const auto& choice : model->rows().columns().column_choices())
    EXPECT_EQ(choice.shown, choice.label == "Title");
}

TEST_F(ColumnsTest, SortingOnCreationAddsTheCreationColumnOnceAndSortsOnIt) {
  show({SidebarKind::Family, "B"});
  ASSERT_FALSE(model->rows().row_columns().created);
  ColumnCommands(model).sort_by_creation(false);
  scheduler->run_until_idle();
  const auto created = model->rows().row_columns().created;
  ASSERT_TRUE(created);
  EXPECT_EQ(model->rows().columns().sorted_column(), created);
  EXPECT_EQ(model->rows().columns().sort_ascending(), false);
  EXPECT_EQ(stored("B")->sort, std::vector<std::string>{CollectionStore::created_column()});

  // Shown already: a plain sort on it; the same sort again changes nothing.
  {
    const Told<RowsChange> told(model->rows());
    ColumnCommands(model).sort_by_creation(false);
    scheduler->run_until_idle();
    EXPECT_EQ(told.count({RowsChange::Read, RowsChange::Computed}), 0u);
  }
  ColumnCommands(model).sort_by_creation(true);
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().columns().sort_ascending(), true);

  // Taking the creation column away forgets a sort on it.
  ColumnCommands(model).toggle_created_column();
  scheduler->run_until_idle();
  EXPECT_FALSE(model->rows().row_columns().created);
  EXPECT_TRUE(stored("B")->sort.empty());
}

// What the table's header and column menu offer: a click sorts from A to Z, then the other way; the last
// column shown cannot be taken away; the group cells of a field no column shows come last and sort nothing.
TEST_F(ColumnsTest, TheHeaderSortsBothWaysAndTheMenuKeepsOneColumn) {
  show({SidebarKind::Family, "B"});
  ColumnCommands columns(model);
  const auto shown = columns.shown_columns();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(columns.shown_sort(shown), std::nullopt);
  for (const bool ascending : {true, false, true}) {
    columns.click(shown[1]);
    EXPECT_EQ(columns.shown_sort(shown), std::pair(std::size_t{1}, ascending));
  }
  columns.click(shown[0]);
  EXPECT_EQ(columns.shown_sort(shown), std::pair(std::size_t{0}, true));

  using Entry = ColumnCommands::MenuEntry;
  const auto entry = [&](const std::string& title) {
    const auto menu = columns.menu();
    const auto found = std::ranges::find(menu, title, &Entry::title);
    return found == menu.end() ? std::nullopt : std::optional(*found);
  };
  EXPECT_EQ(entry("Title"), (Entry{Entry::Kind::field, "Title", true, true}));
  EXPECT_EQ(entry("&Created"), (Entry{Entry::Kind::created, "&Created", false, true}));
  EXPECT_EQ(entry("Family"), std::nullopt);

  // Rating alone: its entry stays on and cannot be chosen; a grid grouped by the title, not shown, adds the
  // title's cells to the table.
  model->views().save_view_settings([](ViewSettings& settings) { settings.columns = {{"BR"}}; });
  model->refresh_content(true);
  scheduler->run_until_idle();
  EXPECT_EQ(entry("Rating"), (Entry{Entry::Kind::field, "Rating", true, false}));
  EXPECT_EQ(entry("Title"), (Entry{Entry::Kind::field, "Title", false, true}));
  pane_settings::set_pane_view(*model, model::views::PaneView::Grid, 0);
  pane_settings::set_pane_grouped(*model, true, 0);
  scheduler->run_until_idle();
  const auto grouped = columns.shown_columns();
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_TRUE(ColumnCommands::is_group_cells(grouped.back()));
  EXPECT_EQ(grouped.back().label, "Title");
  const auto before = model->rows().sort_order();
  columns.click(grouped.back());
  EXPECT_EQ(model->rows().sort_order(), before);
}

TEST(StarRatingTest, AWholeNumberWithinTheScaleIsARating) {
  using Rating = StarRating;
  struct Case {
    const char* text;
    std::int64_t scale;
    std::optional<Rating> rating;
  };
  for (const Case& c : std::vector<Case>{{"3", 5, Rating{3, 5}},
                                         {"7", 5, Rating{5, 5}},
                                         {"-2", 5, Rating{0, 5}},
                                         {"2.9", 5, Rating{2, 5}},
                                         {"0", 5, Rating{0, 5}},
                                         {"1e12", 5, Rating{5, 5}},
                                         {"", 5, std::nullopt},
                                         {" 3", 5, std::nullopt},
                                         {"3 ", 5, std::nullopt},
                                         {"three", 5, std::nullopt},
                                         {"3", 0, std::nullopt}})
    EXPECT_EQ(Rating::of(c.text, c.scale), c.rating) << c.text;
}

}  // namespace
}  // namespace quillex::app::testing
