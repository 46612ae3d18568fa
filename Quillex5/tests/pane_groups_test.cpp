// The groups of a grouped pane through the window model, on real bases and virtual time: the panes'
// grouping switch and field, the group texts and counts of text and tags fields, the group cell, the
// lookups of a group, renaming a group across its cards (and merging), and a smart list made of a group
// that selects what the core's rule selects.
#include "Quillex5/model/table/pane_groups.hpp"

#include <QHeaderView>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/window/groups.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/window/window_views.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app::testing {
namespace {

using model::views::PaneView;

void tag(Shelf& shelf, const std::string& card, const std::string& text, int rank) {
  shelf.lines.tables["items"][card + ".G." + core_services::Fingerprint::of(text)] =
      shelf.line({{"cardId", card}, {"fieldId", "G"}, {"text", text}, {"rank", rank}});
}

class PaneGroupsTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf shelf;
    shelf.family("B", "Books", 1)
        .field("T", "B", "Title", "text", 1)
        .field("S", "B", "Series", "text", 2)
        .field("G", "B", "Tags", "tags", 3)
        .field("N", "B", "Pages", "number", 4);
    shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}, {"S", "Tome 10"}})
        .card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}, {"S", " tome 2 "}})
        .card("c3", "B", "2024-01-03T10:00:00.000Z", {{"T", "Ubik"}, {"S", "Tome 9"}})
        .card("c4", "B", "2024-01-04T10:00:00.000Z", {{"T", "Zola"}, {"S", "   "}})
        .card("c5", "B", "2024-01-05T10:00:00.000Z", {{"T", "Anna"}, {"S", "TOME 2"}});
    tag(shelf, "c1", "Blue", 1);
    tag(shelf, "c1", "red", 2);
    tag(shelf, "c2", "blue", 1);
    tag(shelf, "c3", "Red ", 1);
    tag(shelf, "c3", "red", 2);
    open(this->shelf("groups", shelf));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
    keep_undo();
  }

  void group_by(const std::string& label) {
    pane_settings::set_pane_view(*model, PaneView::Grid, 0);
    pane_settings::set_pane_group_field(*model, label, 0);
    pane_settings::set_pane_grouped(*model, true, 0);
    scheduler->run_until_idle();
  }
  // Each group of the first pane as "name: cards".
  std::vector<std::string> described() const {
    std::vector<std::string> out;
    for (const auto& group : model->groups().groups().at(0)) {
      std::string cards;
      for (const auto& card : group.cards) cards += (cards.empty() ? "" : " ") + card;
      out.push_back(group.name + ": " + cards);
    }
    return out;
  }
};

// Sorting a grouped pane on another field says, for four seconds and to assistive technologies too, that
// the cards stay grouped; sorting on the group field itself says nothing.
TEST_F(PaneGroupsTest, SortingOnAnotherFieldThanTheGroupsToastsThatTheCardsStayGrouped) {
  std::vector<std::string> announced;
  model->writing().set_announce([&](const std::string& text) { announced.push_back(text); });
  group_by("Series");
  ColumnCommands columns(model);
  const auto choose = [&](const std::string& title) {
    const auto entries = columns.sort_entries();
    const auto entry = std::ranges::find(entries, title, &sort_menu::Entry::title);
    ASSERT_NE(entry, entries.end()) << title;
    columns.choose_sort(*entry);
    scheduler->run_until_idle();
  };
  choose("Series");
  EXPECT_EQ(model->writing().toast(), std::nullopt);
  choose("Title");
  const std::string said = "Cards stay grouped by “Series”: “Title” sorts them within each group.";
  EXPECT_EQ(model->writing().toast(), said);
  EXPECT_EQ(announced, std::vector<std::string>{said});
  scheduler->advance(Milliseconds(3'999));
  EXPECT_EQ(model->writing().toast(), said);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(model->writing().toast(), std::nullopt);
  // A table shows no groups: its sort says nothing.
  pane_settings::set_pane_view(*model, PaneView::Table, 0);
  scheduler->run_until_idle();
  choose("Pages");
  EXPECT_EQ(model->writing().toast(), std::nullopt);
}

TEST_F(PaneGroupsTest, ATextFieldGroupsByFoldedValueInNaturalOrderWithNoValueLast) {
  // A table pane, grouped or not, shows no groups.
  pane_settings::set_pane_grouped(*model, true, 0);
  scheduler->run_until_idle();
  EXPECT_TRUE(model->groups().groups().empty() || model->groups().groups()[0].empty());
  EXPECT_EQ(pane_settings::group_label(*model, 0), "Title");

  group_by("Series");
  EXPECT_EQ(described(),
            (std::vector<std::string>{"tome 2: c2 c5", "Tome 9: c3", "Tome 10: c1", "No value: c4"}));
  EXPECT_EQ(model->groups().card_groups().at(0).at("c5"), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(model->groups().status(), "Groups: 4, in 0 ms");
  EXPECT_EQ(pane_groups::group_text(*model, "c2"), "tome 2");
  EXPECT_EQ(pane_settings::group_field_labels(*model), (std::vector<std::string>{"Title", "Series", "Tags"}));

  // Grouping turned off keeps the field; the groups go with the status.
  pane_settings::set_pane_grouped(*model, false, 0);
  scheduler->run_until_idle();
  EXPECT_TRUE(model->groups().groups().at(0).empty());
  EXPECT_EQ(model->groups().status(), "");
  EXPECT_EQ(pane_settings::group_label(*model, 0), "Series");
}

TEST_F(PaneGroupsTest, TheTextsOfAShownColumnAreThoseReadFromTheBaseAndGroupAlike) {
  const auto shows = [&](const std::string& id) {
    return std::ranges::any_of(model->rows().row_columns().fields.at("B"),
                               [&](const auto& field) { return field && field->id == id; });
  };
  // The texts the window holds for the field are those the base gives each card.
  const auto expect_texts_as_read = [&](const std::string& id) {
    const auto held = model->groups().texts_of({id});
    ASSERT_TRUE(held) << id;
    const auto field = *std::ranges::find(model->rows().source_fields(), id, &Field::id);
    const auto read = core_services::CollectionStore(model->context().collection_file("groups"), false)
                          .group_texts(field, false);
    ASSERT_EQ(read.size(), model->rows().all().size());
    for (const auto& row : read) {
      const auto* texts = held->get(row.id);
      ASSERT_TRUE(texts) << row.id;
      ASSERT_EQ(texts->size(), row.cells.size()) << row.id;
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        const Grouping::Text text(row.cells[i]);
        EXPECT_EQ((*texts)[i].shown, text.shown) << row.id;
        EXPECT_EQ((*texts)[i].key, text.key) << row.id;
      }
    }
  };
  ASSERT_TRUE(shows("S") && shows("G"));
  group_by("Series");
  expect_texts_as_read("S");
  const auto grouped = described();
  group_by("Tags");
  expect_texts_as_read("G");

  // A tag holding ", " is told apart from two in the cell: its texts are read from the base.
  card_changes::set_items(*model, {"Green, blue", "red"},
                          *std::ranges::find(model->rows().source_fields(), "G", &Field::id), "c4");
  scheduler->run_until_idle();
  model->groups().forget_texts();
  pane_groups::load_group_texts(*model);
  scheduler->run_until_idle();
  expect_texts_as_read("G");
  EXPECT_EQ(described(),
            (std::vector<std::string>{"Blue: c1 c2", "Green, blue: c4", "red: c1 c4 c3", "No value: c5"}));

  // With the column hidden the texts are read from the base: the same groups.
  group_by("Series");
  ColumnCommands(model).toggle_column("Series");
  scheduler->run_until_idle();
  ASSERT_FALSE(shows("S"));
  EXPECT_EQ(described(), grouped);
  EXPECT_EQ(pane_groups::group_text(*model, "c2"), "tome 2");
}

TEST_F(PaneGroupsTest, ATagsFieldPutsACardInEachOfItsGroupsOnce) {
  group_by("Tags");
  EXPECT_EQ(described(), (std::vector<std::string>{"Blue: c1 c2", "red: c1 c3", "No value: c4 c5"}));
  EXPECT_EQ(model->groups().card_groups().at(0).at("c1"), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(pane_groups::group_text(*model, "c1"), "Blue, red");

  // A card in two groups is shown in the one that holds exactly the chosen cards, else the open one.
  model->set_selected_cards({"c1", "c3"});
  EXPECT_EQ(pane_groups::group_index(*model, "c1", 0), 1);
  model->set_selected_cards({"c1"});
  EXPECT_EQ(pane_groups::group_index(*model, "c1", 0), 0);
  model->groups().open("red");
  EXPECT_EQ(pane_groups::group_index(*model, "c1", 0), 1);

  // Stepping in the open group stays within its ends.
  EXPECT_EQ(pane_groups::step_in_open_group(*model, 5), "c3");
  EXPECT_EQ(pane_groups::step_in_open_group(*model, -1), "c1");
  model->set_selected_cards({"c1", "c3"});
  EXPECT_EQ(pane_groups::step_in_open_group(*model, 1), "c1");
}

TEST_F(PaneGroupsTest, RenamingATagsGroupMergesRepeatsAndIsOneUndoStep) {
  group_by("Tags");
  const auto red = pane_groups::group_with_id(*model, "red");
  ASSERT_TRUE(red);
  EXPECT_EQ(pane_groups::existing_group(*model, " BLUE", red->id)->name, "Blue");
  EXPECT_FALSE(pane_groups::existing_group(*model, "red", red->id));
  pane_groups::rename_group(*model, *red, "  blue ");
  scheduler->run_until_idle();
  // c1 had Blue before red: it keeps one tag; c3's two spellings of red become one.
  EXPECT_EQ(described(), (std::vector<std::string>{"Blue: c1 c2 c3", "No value: c4 c5"}));
  EXPECT_EQ(model->collection().store()->content("c1").items.at("G"), (std::vector<std::string>{"Blue"}));
  EXPECT_EQ(model->collection().store()->content("c3").items.at("G"), (std::vector<std::string>{"blue"}));
  EXPECT_EQ(manager->undo_action_name(), "renaming “red”");
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(described(), (std::vector<std::string>{"Blue: c1 c2", "red: c1 c3", "No value: c4 c5"}));
}

TEST_F(PaneGroupsTest, RenamingATextGroupWritesEveryCardAndNoValueIsNeverRenamed) {
  group_by("Series");
  const auto groups = model->groups().groups().at(0);
  pane_groups::rename_group(*model, groups.back(), "Lost");
  pane_groups::rename_group(*model, groups.front(), "   ");
  scheduler->run_until_idle();
  EXPECT_FALSE(manager->can_undo());
  model->groups().open(groups.front().id);
  pane_groups::rename_group(*model, groups.front(), " Tome 2 ");
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store()->content("c2").values.at("S").canonical(), "\"Tome 2\"");
  EXPECT_EQ(model->collection().store()->content("c5").values.at("S").canonical(), "\"Tome 2\"");
  EXPECT_EQ(model->groups().open_group(), groups.front().id);
  EXPECT_EQ(described().front(), "Tome 2: c2 c5");
}

TEST_F(PaneGroupsTest, ACardWriteMovesTheCardBetweenGroupsWithoutReadingAgain) {
  group_by("Series");
  const auto field = [&](const std::string& id) {
    return *std::ranges::find(model->rows().source_fields(), id, &Field::id);
  };
  // A change of case alone keeps the card's groups; another value moves it.
  EXPECT_FALSE(model->groups().update_card_texts("c3", {{"S", JSONValue("tome 9")}}, {}));
  EXPECT_FALSE(model->groups().update_card_texts("c3", {{"S", JSONValue("Tome 9")}}, {{"G", {"Blue"}}}));
  card_changes::set_value(*model, JSONValue("tome 10"), field("S"), "c4");
  scheduler->run_until_idle();
  EXPECT_EQ(described(), (std::vector<std::string>{"tome 2: c2 c5", "Tome 9: c3", "Tome 10: c1 c4"}));
  // Emptying the field sends the card to the no-value group.
  card_changes::set_value(*model, JSONValue(""), field("S"), "c1");
  scheduler->run_until_idle();
  EXPECT_EQ(described(),
            (std::vector<std::string>{"tome 2: c2 c5", "Tome 9: c3", "tome 10: c4", "No value: c1"}));

  // Tags written to a card follow too.
  group_by("Tags");
  card_changes::set_items(*model, {"Green", "blue"}, field("G"), "c5");
  scheduler->run_until_idle();
  EXPECT_EQ(described(),
            (std::vector<std::string>{"Blue: c1 c2 c5", "Green: c5", "red: c1 c3", "No value: c4"}));
  EXPECT_EQ(pane_groups::group_text(*model, "c5"), "Green, blue");
}

TEST_F(PaneGroupsTest, TheTableShowsTheGroupedColumnFirstOrElseAGroupCellAndScrollsToARevealedCard) {
  application();
  group_by("Series");
  const auto labels = [&](const RowsTable& table) {
    std::vector<std::string> out;
    for (const Column& column : table.cards()->columns()) out.push_back(column.label);
    return out;
  };
  RowsTable table(pane_views(model));
  ASSERT_TRUE(pane_settings::grouped_column(*model));
  EXPECT_EQ(labels(table).front(), "Series");
  EXPECT_FALSE(pane_settings::grouped_field_label(*model));

  // Grouped by a field no column shows: the table ends with the group cells under its label.
  group_by("Tags");
  auto columns = model->rows().row_columns();
  for (auto& [family, fields] : columns.fields)
    for (auto& field : fields)
      if (field && field->id == "G") field.reset();
  model->rows().set_row_columns(columns);
  EXPECT_EQ(pane_settings::grouped_field_label(*model), "Tags");
  ASSERT_EQ(labels(table).back(), "Tags");
  const int last = table.cards()->columnCount() - 1;
  const auto cell = [&](const std::string& card) {
    return table.cards()->index(*table.cards()->row_of(card), last).data().toString().toStdString();
  };
  EXPECT_EQ(cell("c1"), "Blue, red");
  EXPECT_EQ(cell("c4"), "");

  // A revealed card is scrolled into view once per request.
  table.resize(400, table.horizontalHeader()->height() + table.rowHeight(0) * 2);
  const std::string far(table.cards()->card_at(table.cards()->rowCount() - 1));
  const auto seen = [&] {
    const QRect row = table.visualRect(table.cards()->index(*table.cards()->row_of(far), 0));
    return table.viewport()->rect().intersects(row);
  };
  EXPECT_FALSE(seen());
  model->chosen().reveal(far);
  EXPECT_TRUE(seen());
  table.scrollToTop();
  EXPECT_FALSE(seen());
  model->chosen().reveal(far);
  EXPECT_TRUE(seen());
}

TEST_F(PaneGroupsTest, AListMadeOfAGroupSelectsWhatTheCoresRuleSelects) {
  group_by("Tags");
  pane_groups::make_list(*model, *pane_groups::group_with_id(*model, "red"));
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), "List “red” created in the sidebar");
  const auto lists = model->collection().lists();
  ASSERT_EQ(lists.size(), 1U);
  const CardList& list = lists.front();
  EXPECT_EQ(list.match, model::lists::ListMatch::Any);
  ASSERT_EQ(list.conditions.size(), 1U);
  EXPECT_EQ(list.conditions[0].op, "has");
  EXPECT_EQ(model->rows().source()->kind, SourceKind::Family);
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, list.id});
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c3"}));
  // The no-value group makes no list.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  group_by("Series");
  pane_groups::make_list(*model, model->groups().groups().at(0).back());
  EXPECT_EQ(model->collection().lists().size(), 1U);
}

// Each card's groups, as the pane looks them up, are the positions of the groups that hold it in their order,
// a card held twice in a group counted at each place; a card in no group has none, ids compared as bytes.
TEST(CardGroupIndexTest, GivesEachCardThePositionsOfTheGroupsHoldingIt) {
  const std::vector<std::vector<std::vector<std::string>>> cases = {
      {},
      {{"c1", "c2"}, {"c3"}},
      {{"c1", "c2"}, {"c2", "c3", "c1"}, {}, {"c4", "c2"}},
      {{"c1", "c1"}, {"c1"}, {"e\u0301", "\u00e9"}},
  };
  for (const auto& cards_of : cases) {
    std::vector<Grouping::Group> groups;
    std::map<std::string, std::vector<std::int64_t>> expected;
    for (std::size_t i = 0; i < cards_of.size(); ++i) {
      groups.push_back({"g" + std::to_string(i), "G" + std::to_string(i), cards_of[i], {}});
      for (const std::string& card : cards_of[i]) expected[card].push_back(static_cast<std::int64_t>(i));
    }
    const CardGroupIndex index(groups);
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [card, positions] : expected) {
      EXPECT_EQ(index.at(card), positions) << card;
      EXPECT_TRUE(std::ranges::equal(index.find(card), positions)) << card;
    }
    EXPECT_TRUE(index.find("absent").empty());
    EXPECT_THROW((void)index.at("absent"), std::out_of_range);
    EXPECT_EQ(index, CardGroupIndex(groups));
    if (!groups.empty()) {
      auto moved = groups;
      std::swap(moved.front().cards, moved.back().cards);
      EXPECT_EQ(index == CardGroupIndex(moved), moved.front().cards == moved.back().cards);
    }
    EXPECT_EQ(index == CardGroupIndex(), expected.empty());
  }
}

}  // namespace
}  // namespace quillex::app::testing
