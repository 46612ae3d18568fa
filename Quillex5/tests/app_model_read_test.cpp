// Opening a collection in a window and reading its sources: what the window shows once a reading is
// applied, readings that a newer one supersedes, and what one source's content holds.
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

using SidebarItem = SidebarItem;
using SidebarKind = SidebarKind;
using Source = Source;
using SourceKind = SourceKind;

// Exercises readings by two routes: through a window, where choosing a source starts background
// work whose posted result the scheduler then applies, and directly through SourceContent, which
// returns the content without a window. Most cases share this shelf of three books and one film.
// Its creation dates run in a different order from the ids, so a sort by creation can be told from
// the order of writing. Checks made before the scheduler runs see the loading state, those after
// it the applied one.
Shelf books_and_films() {
  Shelf shelf;
  shelf.family("B", "Books", 1)
      .field("T", "B", "Title", "text", 1)
      .field("R", "B", "Rating", "stars", 2)
      .field("P", "B", "Price", "price", 3)
      .card("c1", "B", "2024-01-03T10:00:00.000Z", {{"T", "Dune"}, {"R", 4}, {"P", 12.5}})
      .card("c2", "B", "2024-01-01T10:00:00.000Z", {{"T", "Astérix"}, {"R", 2}})
      .card("c3", "B", "2024-01-02T10:00:00.000Z", {{"T", "dune messiah"}, {"R", 4}});
  shelf.family("F", "Films", 2).field("FT", "F", "Title", "text", 1);
  shelf.card("f1", "F", "2024-01-05T10:00:00.000Z", {{"FT", "Dune (film)"}});
  return shelf;
}

TEST_F(WindowTest, OpeningTheDemoCollectionShowsItsRowsColumnsSchemaAndTitle) {
  open(demo("demo", 12));
  EXPECT_EQ(model->collection().id(), "demo");
  EXPECT_EQ(library->recent, std::vector<std::string>{"demo"});
  ASSERT_TRUE(model->collection().store());
  EXPECT_EQ(model->rows().source(), (Source{SourceKind::All, {}}));
  EXPECT_EQ(model->rows().shown().size(), 12u);
  EXPECT_EQ(model->rows().all().size(), 12u);
  EXPECT_FALSE(model->rows().table_columns().empty());
  EXPECT_EQ(model->rows().table_columns().size(), model->rows().row_columns().labels.size());
  ASSERT_TRUE(model->collection().family());
  // All cards belong to one family here, so even the source of all cards has a family and a
  // schema; with the two families of the shelf it has none.
  EXPECT_EQ(model->collection().family()->name, "Livre");
  EXPECT_FALSE(model->collection().fields().empty());
  EXPECT_EQ(model->rows().title(), "All cards");
  EXPECT_EQ(model->writing().status(), "All cards: 12, in 0 ms");
  EXPECT_FALSE(model->rows().loading());
  // Cells are matched to columns by position, so each row needs as many cells as there are labels.
  for (const auto& row : model->rows().shown())
    EXPECT_EQ(row.cells.size(), model->rows().row_columns().labels.size());
}

TEST_F(WindowTest, TheSidebarSwitchesSourcesWithoutReopeningTheCollection) {
  open(shelf("shelf", books_and_films()));
  // The store is kept to compare with later: a reopening would put another one in its place.
  const auto store = model->collection().store();
  EXPECT_EQ(model->rows().shown().size(), 4u);
  EXPECT_TRUE(model->rows().row_columns().several_families);
  EXPECT_EQ(model->rows().row_columns().labels.back(), "Family");

  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  // Nothing has run yet, so this is the state between the choice and its result.
  EXPECT_TRUE(model->rows().loading());
  EXPECT_EQ(model->writing().status(), "Reading…");
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().title(), "Books");
  EXPECT_EQ(model->rows().shown().size(), 3u);
  EXPECT_FALSE(model->rows().row_columns().several_families);
  EXPECT_EQ(model->rows().row_columns().labels, (std::vector<std::string>{"Title", "Rating", "Price"}));
  // Position 1 is the Rating column, whose scale is 5 whatever the cards hold; the ratings here
  // are 4 and 2.
  EXPECT_EQ(model->rows().table_columns()[1].stars, 5);
  EXPECT_EQ(model->collection().family()->id, "B");

  // Choosing the open collection again shows all its cards through the same store.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "shelf"});
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store(), store);
  // Choosing the collection already open adds no second entry to the recent ones.
  EXPECT_EQ(library->recent.size(), 1u);
  EXPECT_EQ(model->rows().shown().size(), 4u);
  EXPECT_FALSE(model->collection().family());

  // The erased fields read nothing; any other choice clears the flag again.
  const Told<RowsChange> told(model->rows());
  model->set_sidebar_selection(SidebarItem{SidebarKind::ErasedFields, {}});
  EXPECT_TRUE(model->rows().shows_erased_fields());
  // Zero means that the choice put no work in the queue.
  EXPECT_EQ(scheduler->run_until_idle(), 0u);
  model->set_sidebar_selection(SidebarItem{SidebarKind::Trash, {}});
  scheduler->run_until_idle();
  EXPECT_FALSE(model->rows().shows_erased_fields());
  EXPECT_GT(told.count({RowsChange::Read, RowsChange::Computed}), 0u);
  EXPECT_EQ(model->rows().title(), "Trash");
  EXPECT_TRUE(model->rows().shown().empty());
}

TEST_F(WindowTest, ANewerOpeningDropsWhatTheOlderOneReadAndSkipsWhatItHadNotBegun) {
  demo("a", 3);
  demo("b", 5);
  demo("c", 7);
  // "a" is read, then superseded before its result is taken.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "a"});
  // This runs the reading alone and leaves its posted result waiting, so the next choice comes
  // between the two.
  scheduler->run_background();
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "b"});
  // "b" is superseded before any thread takes it: it is not read at all, so only "c" posts a result
  // beside the dropped one of "a".
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "c"});
  // The reading of a was already done, so the two jobs counted here are those of b and c, although
  // b ends without reading. The two posted results are those of a and c.
  EXPECT_EQ(scheduler->run_background(), 2u);
  EXPECT_EQ(scheduler->posted_count(), 2u);
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().id(), "c");
  // The collections hold 3, 5 and 7 cards, so the count alone tells whose rows are shown.
  EXPECT_EQ(model->rows().shown().size(), 7u);
  EXPECT_EQ(model->collection().store()->path(), model->context().collection_file("c"));
  EXPECT_FALSE(model->rows().loading());
}

TEST_F(WindowTest, ACollectionWithoutFamiliesOrWithoutABaseSaysSo) {
  // With no cards asked for, the demo writes nothing into the base, so it opens but has no family
  // and therefore no source.
  open(demo("empty", 0));
  EXPECT_TRUE(model->collection().store());
  EXPECT_FALSE(model->rows().source());
  EXPECT_EQ(model->writing().status(), "This collection has no families yet.");

  open("missing");
  // The id is kept although the opening failed, while the store of the collection open before is
  // gone.
  EXPECT_EQ(model->collection().id(), "missing");
  EXPECT_FALSE(model->collection().store());
  // Only the start is compared, as the rest gives the reason for the failure; the whole text is
  // printed if the check fails.
  EXPECT_TRUE(model->writing().status().starts_with("The collection won't open: "))
      << model->writing().status();
  EXPECT_FALSE(model->rows().loading());
}

TEST_F(WindowTest, ContentOfSourcesByFamilyListAndTrash) {
  shelf("shelf", books_and_films());
  core_services::CollectionStore store(model->context().collection_file("shelf"), false);
  const auto families = store.families();
  // The families are read once and handed to each reading, with the same date and currency
  // throughout.
  const auto read = [&](Source source) {
    return SourceContent::read(store, source, families, {}, "2026-02-01", "EUR");
  };

  const auto books = read({SourceKind::Family, "B"});
  ASSERT_TRUE(books.schema);
  EXPECT_EQ(books.schema->fields.size(), 3u);
  EXPECT_TRUE(books.columns.family_names.empty());
  // A price cell is written in the currency; a card without a thumbnail field has no image.
  for (const auto& row : books.rows) {
    if (row.id == "c1") {
      EXPECT_EQ(row.cells[2], "€12.50");
    }
  }
  EXPECT_TRUE(books.images.empty());
  // The search key holds the cells apart, so no text runs from one cell into the next.
  EXPECT_TRUE(books.search_keys.at("c1").contains(SearchText("dune").text()));
  // In c1 the title Dune stands next to a rating of 4, so cells joined without a break could match
  // this text.
  EXPECT_FALSE(books.search_keys.at("c1").contains(SearchText("dune4").text()));

  const auto all = read({SourceKind::All, {}});
  EXPECT_FALSE(all.schema);
  ASSERT_EQ(all.rows.size(), 4u);
  EXPECT_EQ(all.rows.back().id, "f1");
  EXPECT_EQ(all.rows.back().cells.back(), "Films");
  // The fields of both families are given even though no single schema applies: three of Books and
  // one of Films.
  EXPECT_EQ(all.fields.size(), 4u);

  // An unknown list is no error: the content comes back empty and without a title, but still
  // carries the currency it was asked for.
  const auto no_list = read({SourceKind::List, "nowhere"});
  EXPECT_EQ(no_list.title, "");
  EXPECT_TRUE(no_list.rows.empty() && no_list.columns.labels.empty() && !no_list.sort && !no_list.settings);
  EXPECT_EQ(no_list.columns.currency, "EUR");

  const auto unknown_family = read({SourceKind::Family, "nowhere"});
  EXPECT_EQ(unknown_family.title, "");
  EXPECT_FALSE(unknown_family.schema);
  EXPECT_TRUE(unknown_family.rows.empty());
}

TEST_F(WindowTest, SavedSettingsGiveTheSortAndHideTheFamilyColumn) {
  shelf("shelf", books_and_films());
  core_services::CollectionStore store(model->context().collection_file("shelf"), false);
  ViewSettings settings;
  // The first column joins the title fields of both families, so books and films share one Title
  // column; the second shows the creation date.
  settings.columns = {{"T", "FT"}, {"@created"}};
  settings.sort = {"@created"};
  settings.ascending = false;
  settings.family_column_shown = false;
  // The settings are stored for the source of all cards under the key all, and the reading below
  // picks them up from the store.
  store.write(
      store.view_line(settings, "all", model::views::Device::Desktop, "2026-02-01T10:00:00.000Z", "mac-1"),
      "2026-02-01T10:00:00.000Z", "mac-1");

  const auto all =
      SourceContent::read(store, {SourceKind::All, {}}, store.families(), {}, "2026-02-01", "EUR");
  EXPECT_EQ(all.columns.labels, (std::vector<std::string>{"Title", "Created"}));
  EXPECT_EQ(all.columns.created, 1);
  // The stored sort becomes a column position and a direction: created is column 1, and false
  // means descending.
  EXPECT_EQ(all.sort, (SourceContent::StoredSort{1, false}));
  // The full instant is kept beside the rows, apart from the text of the cell.
  EXPECT_EQ(all.created_instants.at("c2"), "2024-01-01T10:00:00.000Z");
  EXPECT_TRUE(all.columns.family_names.empty());
  for (const auto& row : all.rows) EXPECT_EQ(row.cells.size(), 2u);
  // The reading also gives the rows in that order, so that a window shows them sorted from the first.
  ASSERT_TRUE(all.sorted_rows);
  std::vector<std::string> first_shown;
  for (const auto& row : *all.sorted_rows) first_shown.push_back(row.id);
  // Latest first by the shelf's dates: f1 on the 5th, c1 on the 3rd, c3 on the 2nd, c2 on the 1st.
  EXPECT_EQ(first_shown, (std::vector<std::string>{"f1", "c1", "c3", "c2"}));

  // Opened in a window, the rows come sorted by creation, latest first.
  open("shelf");
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"f1", "c1", "c3", "c2"}));
  EXPECT_EQ(model->writing().status(), "4 of 4, in 0 ms");
}

TEST(SplitRowsTest, ThumbnailAndCreationCellsMoveIntoTheirMaps) {
  std::map<std::string, std::string> images, created;
  // In row a the last cell goes to the images and the one at position 1 to the creation dates,
  // which leaves Dune. Row c loses its only cell as the thumbnail and is then too short to have a
  // creation date; row d has nothing to move.
  const auto rows = split_rows(
      {{"a", {"Dune", "2024-01-01", "thumb-a"}}, {"b", {"Watchmen", "", ""}}, {"c", {""}}, {"d", {}}}, 1,
      false, images, created);
  EXPECT_EQ(rows[0].cells, std::vector<std::string>{"Dune"});
  EXPECT_EQ(rows[1].cells, std::vector<std::string>{"Watchmen"});
  EXPECT_TRUE(rows[2].cells.empty());
  EXPECT_TRUE(rows[3].cells.empty());
  // An empty thumbnail gets no entry, so b is absent here, while its empty creation date is kept
  // below.
  EXPECT_EQ(images, (std::map<std::string, std::string>{{"a", "thumb-a"}}));
  EXPECT_EQ(created, (std::map<std::string, std::string>{{"a", "2024-01-01"}, {"b", ""}}));
}

}  // namespace
}  // namespace quillex::app::testing
