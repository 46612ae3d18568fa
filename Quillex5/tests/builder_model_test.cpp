// The layout builder's window model on virtual time over a real collection base: the layout it builds,
// its steps and their undo, discarding the changes, erasing and giving back fields, layout edits, field
// settings and drag and drop.
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app::testing {
namespace {

using Kind = BuildDrag::Kind;

// Books with a title, an author (filled in one card) and notes; films with a title.
Shelf builder_shelf() {
  Shelf shelf;
  shelf.family("B", "Books", 1)
      .family("F", "Films", 2)
      .field("BT", "B", "Title", "text", 1)
      .field("BA", "B", "Author", "text", 2)
      .field("BN", "B", "Notes", "longText", 3)
      .field("FT", "F", "Title", "text", 1)
      .card("b1", "B", "2024-01-02T10:00:00.000Z", {{"BT", "Dune"}, {"BA", "Herbert"}});
  return shelf;
}

class BuilderModelTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("shelf", builder_shelf()));
    keep_undo();
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
  }

  Builder& builder() { return model->part<Builder>(); }
  CollectionStore& store() { return *model->collection().store(); }
  std::optional<JSONValue> line(const std::string& table, const std::string& id) {
    return store().line(table, id);
  }
  // Where each item of the first tab stands, as "field x,y wxh".
  std::vector<std::string> placed(const CardLayout& layout, std::size_t tab = 0) {
    std::vector<std::string> out;
    for (const auto& item : layout.tabs.at(tab).items)
      out.push_back(item.content.text + " " + std::to_string(item.x) + "," + std::to_string(item.y) + " " +
                    std::to_string(item.w) + "x" + std::to_string(item.h));
    return out;
  }
  // A grid of 12 columns and 4 rows, cells 50 points wide and 44 high, 12 points apart.
  void lay_out_cells() {
    std::map<CellKey, BuildRect> frames;
    for (std::int64_t y = 0; y < 4; ++y)
      for (std::int64_t x = 0; x < 12; ++x) frames[{x, y}] = BuildRect{16 + x * 62.0, 16 + y * 56.0, 50, 44};
    builder().dragging().set_cells(std::move(frames));
  }
  std::pair<double, double> centre(std::int64_t x, std::int64_t y) { return {41 + x * 62.0, 38 + y * 56.0}; }
  // A field's line as another device writes it, straight into the base, the window's tasks not run.
  void write_elsewhere(const std::string& field, JSONValue line) {
    LineState arrived;
    arrived.tables["fields"][field] = std::move(line);
    core_services::CollectionStore(model->context().collection_file("shelf"), false)
        .write(arrived, "2026-03-02T10:00:00.000Z", "mac-other");
  }
  static JSONValue heading_line() {
    return Shelf().line({{"familyId", "B"}, {"label", "Heading"}, {"type", "text"}, {"rank", 1}});
  }
};

TEST_F(BuilderModelTest, AFamilyWithoutLayoutsBuildsOneFullRowPerFieldAndItsCompactKindOnFourColumns) {
  builder().start_building(std::nullopt);
  ASSERT_TRUE(builder().building());
  EXPECT_EQ(placed(builder().build_layout()),
            (std::vector<std::string>{"BT 0,0 12x1", "BA 0,1 12x1", "BN 0,2 12x1"}));
  builder().set_kind(LayoutKind::Compact);
  EXPECT_EQ(builder().build_layout().columns, 4);
  EXPECT_EQ(placed(builder().build_layout()),
            (std::vector<std::string>{"BT 0,0 4x1", "BA 0,1 4x1", "BN 0,2 4x1"}));
  EXPECT_TRUE(builder().unplaced_fields().empty());
  EXPECT_FALSE(builder().steps().has_changes());
}

TEST_F(BuilderModelTest, AHostileLayoutOpensRepairedByTheLayoutRules) {
  // Overlapping cells, an unknown field, a huge size and a negative place, as a damaged base may hold.
  Shelf damaged;
  damaged.lines.tables["layouts"]["B"] = JSONValue::read(
      R"({"familyId":"B","columns":12,"updatedAt":"2026-02-01T10:00:00.000Z","updatedBy":"mac",
          "tabs":[{"title":"","items":[{"field":"BT","x":0,"y":0,"w":1e12,"h":1e9},
                                       {"field":"BA","x":0,"y":0,"w":6,"h":1},
                                       {"field":"ZZ","x":3,"y":3,"w":2,"h":2},
                                       {"field":"BN","x":-40,"y":-2,"w":-1,"h":0}]}]})");
  store().put_lines(damaged.lines);
  builder().start_building("B");
  const CardLayout layout = builder().build_layout();
  ASSERT_EQ(layout.tabs.size(), 1U);
  EXPECT_FALSE(layout.placed().contains("ZZ"));
  for (std::size_t a = 0; a < layout.tabs[0].items.size(); ++a) {
    const auto& item = layout.tabs[0].items[a];
    EXPECT_GE(item.x, 0);
    EXPECT_LE(item.x + item.w, 12);
    for (std::size_t b = a + 1; b < layout.tabs[0].items.size(); ++b) {
      const auto& other = layout.tabs[0].items[b];
      const bool apart = item.x + item.w <= other.x || other.x + other.w <= item.x ||
                         item.y + item.h <= other.y || other.y + other.h <= item.y;
      EXPECT_TRUE(apart) << a << " overlaps " << b;
    }
  }
  // An edit of the repaired layout writes a sound line.
  builder().edits().resize_item(0, 0, 6, 1);
  EXPECT_TRUE(CardLayout::from_line(line("layouts", "B")->to_core().value()).has_value());
}

TEST_F(BuilderModelTest, NewFieldTabAndSectionAreStepsAndDiscardingPutsTheFamilyBackExactly) {
  builder().start_building(std::nullopt);
  const BuildSnapshot first = builder().steps().snapshot(std::nullopt);
  builder().fields().new_field(FieldType::Tags, 6, 0);
  ASSERT_EQ(builder().selection(), BuildSelection::items({3}));
  EXPECT_EQ(builder().created(), 3U);
  const std::string added = builder().build_layout().tabs[0].items[3].content.text;
  EXPECT_EQ(line("fields", added)->find("label")->as_string()
                ? *line("fields", added)->find("label")->as_string()
                : "",
            "New field");
  EXPECT_EQ(*line("fields", added)->find("rank")->as_number(), 4);
  const auto tab = builder().edits().add_tab();
  ASSERT_EQ(tab, 1U);
  const auto section = builder().edits().add_section(1);
  ASSERT_EQ(section, 0U);
  builder().set_tab(1);
  builder().edits().retitle_section(0, "Reading", "New section");
  EXPECT_EQ(builder().build_layout().tabs[1].items[0].content.text, "Reading");
  builder().fields().set_fields_label({"BT"}, "Book title");
  EXPECT_TRUE(builder().steps().has_changes());
  EXPECT_EQ(manager->undo_action_name(), "field settings");
  // The created mark goes after 1.5 seconds.
  scheduler->advance(Milliseconds{1500});
  EXPECT_EQ(builder().created(), std::nullopt);

  builder().steps().cancel_changes();
  EXPECT_EQ(builder().steps().snapshot(std::nullopt), first);
  EXPECT_FALSE(line("fields", added)) << "an added field no card holds is erased for good";
  EXPECT_FALSE(line("layouts", "B")) << "the layout the builder made is deleted";
  EXPECT_EQ(builder().tab(), 0U);
  EXPECT_FALSE(builder().steps().has_changes());
  EXPECT_EQ(manager->undo_action_name(), "discarding the changes");
  // Undoing the discard brings the changes back; redoing discards them again.
  manager->undo();
  EXPECT_EQ(model->collection().fields().front().label, "Book title");
  EXPECT_EQ(builder().build_layout().tabs.size(), 2U);
  manager->redo();
  EXPECT_EQ(builder().steps().snapshot(std::nullopt), first);
}

// Discarding decides what goes back from what the base holds when it writes: a base held by another program
// refuses it with a word of why and the changes stay, and it is not written later over a change arrived
// meanwhile.
TEST_F(BuilderModelTest, ADiscardRefusedByAHeldBaseIsNotWrittenLaterOverAChangeArrivedMeanwhile) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_label({"BT"}, "Book title");
  const std::string path = model->context().collection_file("shelf");
  {
    WriteHold hold(path);
    builder().steps().cancel_changes();
  }
  EXPECT_TRUE(builder().steps().has_changes());
  EXPECT_EQ(model->writing().status(), "The change was not saved: " + phrases::text("save.cause.busy"));
  // Another device's label arrives before the window could try again.
  write_elsewhere("BT", heading_line());
  scheduler->run_until_idle();
  EXPECT_EQ(line("fields", "BT")->find("label")->canonical(), "\"Heading\"");
  EXPECT_EQ(manager->undo_action_name(), "field settings");
}

// A step's undo asked while another program holds the base is refused with a word of why and stays to be
// asked again; it is not written later over a change arrived meanwhile, which the next undo leaves, and says.
TEST_F(BuilderModelTest, AStepUndoRefusedByAHeldBaseIsNotWrittenLaterOverAChangeArrivedMeanwhile) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_label({"BT"}, "Book title");
  const std::string path = model->context().collection_file("shelf");
  {
    WriteHold hold(path);
    manager->undo();
  }
  EXPECT_EQ(model->writing().status(), "The change was not saved: " + phrases::text("save.cause.busy"));
  write_elsewhere("BT", heading_line());
  scheduler->run_until_idle();
  EXPECT_EQ(line("fields", "BT")->find("label")->canonical(), "\"Heading\"");
  ASSERT_EQ(manager->undo_action_name(), "field settings");
  manager->undo();
  EXPECT_EQ(line("fields", "BT")->find("label")->canonical(), "\"Heading\"");
  EXPECT_EQ(model->writing().status(), phrases::text("status.keptChangedElsewhere"));
}

// Discarding and a step's undo take back what the builder wrote, one key of a line at a time, not what the
// base holds when they are asked: a rank another device wrote straight into the base, which the window has
// not read yet, stays beside the label put back, and the status says so.
TEST_F(BuilderModelTest, PuttingBackLeavesAKeyWrittenIntoTheBaseThatTheWindowHasNotRead) {
  for (const bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "discard" : "step undo");
    const long long rank = discard ? 7 : 8;
    builder().start_building(std::nullopt);
    builder().fields().set_fields_label({"BT"}, "Book title");
    JSONValue line_now = *line("fields", "BT");
    line_now.as_object()->set("rank", rank);
    write_elsewhere("BT", std::move(line_now));
    if (discard)
      builder().steps().cancel_changes();
    else
      manager->undo();
    EXPECT_EQ(line("fields", "BT")->find("label")->canonical(), "\"Title\"");
    EXPECT_EQ(line("fields", "BT")->find("rank")->canonical(), std::to_string(rank));
    EXPECT_EQ(model->writing().status(), phrases::text("status.keptChangedElsewhere"));
    builder().reset_building();
  }
}

// A discard that finds every change of the builder's taken over by another device's writes nothing, and
// leaves no step of its own that an undo would spend on nothing.
TEST_F(BuilderModelTest, ADiscardThatPutsNothingBackIsNoUndoStep) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_label({"BT"}, "Book title");
  write_elsewhere("BT", heading_line());
  builder().steps().cancel_changes();
  scheduler->run_until_idle();
  EXPECT_EQ(line("fields", "BT")->find("label")->canonical(), "\"Heading\"");
  EXPECT_EQ(model->writing().status(), phrases::text("status.keptChangedElsewhere"));
  EXPECT_FALSE(builder().steps().has_changes());
  EXPECT_EQ(manager->undo_action_name(), "field settings");
}

TEST_F(BuilderModelTest, EachStepUndoesAndRedoesThroughSnapshots) {
  builder().start_building(std::nullopt);
  builder().edits().remove_items({0, 2}, 0);
  EXPECT_EQ(placed(builder().build_layout()), (std::vector<std::string>{"BA 0,0 12x1"}));
  EXPECT_EQ(manager->undo_action_name(), "layout");
  manager->undo();
  EXPECT_EQ(placed(builder().build_layout()),
            (std::vector<std::string>{"BT 0,0 12x1", "BA 0,1 12x1", "BN 0,2 12x1"}));
  EXPECT_FALSE(line("layouts", "B")) << "the family had no layout line";
  manager->redo();
  EXPECT_EQ(placed(builder().build_layout()), (std::vector<std::string>{"BA 0,0 12x1"}));
  // Undo steps outlive the builder.
  builder().reset_building();
  manager->undo();
  EXPECT_FALSE(line("layouts", "B"));
}

TEST_F(BuilderModelTest, EditingTheCompactKindWritesOnlyItsLineAndBackToVerticalDeletesIt) {
  builder().start_building(std::nullopt);
  builder().set_kind(LayoutKind::Compact);
  builder().edits().resize_item(0, 0, 4, 2);
  EXPECT_TRUE(line("layouts", "B.compact"));
  EXPECT_FALSE(line("layouts", "B"));
  builder().edits().back_to_vertical();
  EXPECT_FALSE(line("layouts", "B.compact"));
  EXPECT_FALSE(store().tombstone("layouts", "B.compact")->final);
  EXPECT_EQ(placed(builder().build_layout())[0], "BT 0,0 4x1");
}

TEST_F(BuilderModelTest, ErasingAFieldKeepsItsPlaceAndValuesAndGivingItBackRestoresThem) {
  builder().start_building(std::nullopt);
  builder().set_kind(LayoutKind::Compact);
  builder().edits().resize_item(0, 0, 4, 1);
  builder().set_kind(LayoutKind::Wide);
  builder().select_item(1, false);
  builder().fields().ask_erase_selection();
  ASSERT_EQ(builder().fields().erasing(), (std::vector<std::string>{"BA"}));
  builder().fields().erase_fields({"BA"});
  const JSONValue erased = *line("fields", "BA");
  ASSERT_TRUE(erased.find("trashedAt"));
  EXPECT_EQ(erased.find("trashedPlace")->canonical(),
            R"({"compact":{"h":1,"tab":0,"w":4,"x":0,"y":1},"wide":{"h":1,"tab":0,"w":12,"x":0,"y":1}})");
  EXPECT_EQ(placed(builder().build_layout()), (std::vector<std::string>{"BT 0,0 12x1", "BN 0,1 12x1"}));
  EXPECT_TRUE(line("values", "b1.BA")) << "the values stay while the field is in the trash";
  EXPECT_EQ(manager->undo_action_name(), "erasing the field");

  builder().fields().read_erased_fields();
  ASSERT_EQ(builder().fields().erased_fields().size(), 1U);
  const ErasedField& listed = builder().fields().erased_fields()[0];
  EXPECT_EQ(listed.family, "Books");
  EXPECT_EQ(listed.type, "Text");
  EXPECT_EQ(listed.filled, 1);
  EXPECT_EQ(listed.examples, (std::vector<std::string>{"Herbert"}));

  builder().fields().give_back_field("BA");
  EXPECT_FALSE(line("fields", "BA")->find("trashedAt"));
  EXPECT_FALSE(line("fields", "BA")->find("trashedPlace"));
  EXPECT_EQ(store().filled_count("BA"), 1) << "the field comes back with its values";
  EXPECT_EQ(placed(builder().build_layout()),
            (std::vector<std::string>{"BT 0,0 12x1", "BN 0,2 12x1", "BA 0,1 12x1"}));
  EXPECT_EQ(builder().selection(), BuildSelection::field("BA"));
  EXPECT_TRUE(builder().fields().erased_fields().empty());
  // Undoing the give back puts the field in the trash again; undoing the erase restores it whole.
  manager->undo();
  EXPECT_TRUE(line("fields", "BA")->find("trashedAt"));
  manager->undo();
  EXPECT_FALSE(line("fields", "BA")->find("trashedAt"));
  EXPECT_EQ(model->collection().fields().size(), 3U);
}

TEST_F(BuilderModelTest, TheErasedFieldsLinesCutEachExampleAtFortyCharactersAndNeedAnInstant) {
  const std::string forty(40, 'a');
  // Characters, not bytes: forty-one "é" are cut after the fortieth, a letter with its accent stays whole.
  std::string accented;
  for (int n = 0; n < 41; ++n) accented += "é";
  const struct {
    std::vector<std::string> examples;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"Herbert"}, "For example: Herbert"},
      {{forty, forty + "b", "x"}, "For example: " + forty + ", " + forty + "…, x"},
      {{accented}, "For example: " + accented.substr(0, 80) + "…"},
      {{std::string(39, 'c') + "éz"}, "For example: " + std::string(39, 'c') + "é…"},
  };
  for (const auto& each : cases) EXPECT_EQ(erased_examples_line(each.examples), each.line);
  EXPECT_EQ(erased_example_lines, 2);

  EXPECT_EQ(erased_dates_line("yesterday"), "");
  const std::string dates = erased_dates_line("2026-03-01T12:00:00.000Z");
  EXPECT_EQ(dates.rfind("Erased on ", 0), 0U) << dates;
  EXPECT_NE(dates.find("March 1, 2026"), std::string::npos) << dates;
  EXPECT_NE(dates.find("gone for good on March 31, 2026"), std::string::npos)
      << "thirty days later: " << dates;
  EXPECT_EQ(erased_explanation().rfind("They stay here for 30 days,", 0), 0U);
}

TEST_F(BuilderModelTest, GivingBackAFieldWhoseKeptTabIsGoneLandsInTheLastTabWithAtLeastOneCell) {
  builder().start_building(std::nullopt);
  builder().edits().add_tab();
  builder().fields().erase_fields({"BN"});
  LinePatch damaged;
  damaged.set("fields", "BN", "trashedPlace",
              JSONValue::read(R"({"wide":{"tab":9,"x":1e300,"y":"a","w":0,"h":-3}})"));
  model->writing().write({}, damaged, "2026-03-01T10:00:00.000Z", nullptr);
  builder().fields().give_back_field("BN");
  const CardLayout layout = builder().build_layout();
  ASSERT_EQ(layout.tabs[1].items.size(), 1U);
  EXPECT_EQ(layout.tabs[1].items[0].content.text, "BN");
  EXPECT_GE(layout.tabs[1].items[0].w, 1);
}

TEST_F(BuilderModelTest, FieldSettingsWriteOnlyWhatDiffersAndKeepOneFieldPerRole) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_role({"BT"}, "title");
  builder().fields().set_fields_mandatory({"BA", "BN", "gone"}, true);
  EXPECT_EQ(line("fields", "BA")->find("options")->canonical(), R"({"mandatory":true})");
  builder().fields().set_fields_mandatory({"BA"}, false);
  EXPECT_FALSE(line("fields", "BA")->find("options")) << "empty options are removed";
  builder().fields().set_fields_option({"BN"}, "stars", JSONValue(6));
  builder().fields().set_fields_option({"BN"}, "stars", std::nullopt);
  EXPECT_EQ(line("fields", "BN")->find("options")->canonical(), R"({"mandatory":true})");
  builder().fields().set_fields_choices({"BN"}, {});
  EXPECT_EQ(line("fields", "BN")->find("choices")->canonical(), "[]");
  builder().fields().set_fields_default({"BN"}, "  ");
  EXPECT_EQ(*line("fields", "BN")->find("options")->find("default")->as_string(), "  ");

  const std::string top = manager->undo_action_name();
  builder().fields().set_fields_label({"BT"}, "Title");
  EXPECT_EQ(manager->undo_action_name(), top);
  manager->undo();
  EXPECT_EQ(top, "field settings");

  // Giving the author the title's role takes it from the title, in one step.
  builder().fields().set_fields_role({"BA"}, "title");
  EXPECT_FALSE(line("fields", "BT")->find("role"));
  EXPECT_EQ(*line("fields", "BA")->find("role")->as_string(), "title");
  manager->undo();
  EXPECT_EQ(*line("fields", "BT")->find("role")->as_string(), "title");
  EXPECT_FALSE(line("fields", "BA")->find("role"));
}

TEST_F(BuilderModelTest, TheRolesOfferedToAFieldFollowItsFamilysCategory) {
  builder().start_building(std::nullopt);
  const auto offered = [&](const std::string& id) {
    std::vector<std::string> ids;
    for (const Field& field : model->collection().fields())
      if (field.id == id)
        for (const auto& role : builder().fields().roles_offered(field)) ids.push_back(role.id);
    return ids;
  };
  const auto holds = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::ranges::find(ids, id) != ids.end();
  };
  EXPECT_TRUE(holds(offered("BT"), "title"));
  EXPECT_FALSE(holds(offered("BT"), "originalTitle")) << "no import role without a category";
  set_web_category(*model, "book", "B");
  scheduler->run_until_idle();
  EXPECT_TRUE(holds(offered("BT"), "originalTitle"));
  EXPECT_TRUE(holds(offered("BN"), "summary"));
  EXPECT_FALSE(holds(offered("BT"), "performer")) << "an import role of music";
  EXPECT_FALSE(holds(offered("BN"), "title")) << "a role for text only";
}

TEST_F(BuilderModelTest, TheEraseQuestionNamesTheFieldsTheFamilyHasAndCountsTheirValues) {
  builder().start_building(std::nullopt);
  builder().fields().ask_erase({"BN", "BA"});
  EXPECT_EQ(builder().fields().erase_title(), "Erase these fields (2) and all their values?");
  EXPECT_EQ(builder().fields().erase_message(), shared_texts::erase_fields_message(2, 1));
  // An id the family lacks is neither named nor counted.
  builder().fields().ask_erase({"BN", "gone"});
  EXPECT_EQ(builder().fields().erase_title(), "Erase “Notes”?");
  EXPECT_EQ(builder().fields().erase_message(), shared_texts::erase_fields_message(1, 0));
}

TEST_F(BuilderModelTest, TabsAreAddedDeletedAndTheSelectionMovesBetweenThem) {
  builder().start_building(std::nullopt);
  builder().edits().add_tab();
  builder().edits().add_tab();
  builder().set_tab(1);
  builder().fields().new_field_at_end(FieldType::Number);
  builder().set_tab(0);
  builder().select(BuildSelection::items({0, 2}));
  builder().edits().move_selection(1);
  EXPECT_EQ(builder().tab(), 1U);
  EXPECT_EQ(builder().selection(), BuildSelection::items({1, 2}));
  EXPECT_EQ(builder().created(), 1U);
  EXPECT_EQ(placed(builder().build_layout(), 0), (std::vector<std::string>{"BA 0,0 12x1"}));
  // Deleting the first tab moves its items below those of the next one, which becomes the first.
  builder().set_tab(0);
  builder().edits().delete_tab();
  const CardLayout layout = builder().build_layout();
  ASSERT_EQ(layout.tabs.size(), 2U);
  EXPECT_EQ(layout.tabs[0].items.back().content.text, "BA");
  EXPECT_EQ(layout.tabs[0].items.back().y, 3);
  builder().set_tab(1);
  builder().edits().delete_tab();
  builder().edits().delete_tab();
  EXPECT_EQ(builder().build_layout().tabs.size(), 1U) << "a layout keeps one tab";
}

TEST_F(BuilderModelTest, DragsMoveResizeAndPlaceOnTheGridAndOnAnotherTab) {
  builder().start_building(std::nullopt);
  lay_out_cells();
  builder().edits().resize_item(0, 0, 3, 1);
  // Grabbed by its second column and dropped with the pointer over column 5: its first column lands on 4.
  builder().dragging().drag_changed({Kind::Item, 0, {}}, centre(1, 0), centre(3, 0));
  builder().dragging().drag_changed({Kind::Item, 0, {}}, centre(2, 0), centre(5, 0));
  EXPECT_EQ(builder().dragging().drag()->grab, (CellKey{1, 0}));
  EXPECT_EQ(builder().dragging().dropped_layout().tabs[0].items[0].x, 4);
  builder().dragging().drag_ended();
  EXPECT_EQ(builder().build_layout().tabs[0].items[0].x, 4);
  EXPECT_EQ(builder().selection(), BuildSelection::items({0}));
  // The bottom-right corner pulled left of the item asks for one column; the layout keeps its minimum.
  builder().dragging().drag_changed({Kind::Corner, 0, {}}, centre(6, 0), centre(0, 0));
  builder().dragging().drag_ended();
  EXPECT_EQ(builder().build_layout().tabs[0].items[0].w, 2);
  // From the left corner the right edge stays.
  builder().dragging().drag_changed({Kind::LeftCorner, 0, {}}, centre(4, 0), centre(1, 1));
  builder().dragging().drag_ended();
  const auto item = builder().build_layout().tabs[0].items[0];
  EXPECT_EQ(item.x + item.w, 6);
  EXPECT_EQ(item.x, 1);
  // Dropped far outside the grid: nothing is written.
  const std::string top = manager->undo_action_name();
  const auto steps_before = builder().build_layout();
  builder().dragging().drag_changed({Kind::Item, 1, {}}, centre(0, 1), {2000, 2000});
  EXPECT_FALSE(builder().dragging().drag()->target);
  builder().dragging().drag_ended();
  EXPECT_EQ(builder().build_layout(), steps_before);

  // An unplaced field dropped on another tab's button goes below everything there, and that tab shows.
  builder().edits().add_tab();
  builder().set_tab(0);
  builder().edits().remove_items({2}, 0);
  ASSERT_EQ(builder().unplaced_fields().size(), 1U);
  builder().dragging().set_tabs({{0, BuildRect{16, -40, 80, 24}}, {1, BuildRect{100, -40, 80, 24}}});
  builder().dragging().drag_changed({Kind::Field, 0, "BN"}, {0, 400}, {140, -30});
  EXPECT_EQ(builder().dragging().drag()->target_tab, 1U);
  EXPECT_EQ(builder().selection(), BuildSelection::field("BN"));
  builder().dragging().drag_ended();
  EXPECT_EQ(builder().tab(), 1U);
  EXPECT_EQ(placed(builder().build_layout(), 1), (std::vector<std::string>{"BN 0,0 6x1"}));
  EXPECT_EQ(builder().selection(), BuildSelection::items({0}));
  EXPECT_EQ(builder().created(), 0U);
  // A corner over another tab's button aims at the grid, never at the tab.
  builder().dragging().drag_changed({Kind::Corner, 0, {}}, centre(11, 0), {20, -30});
  EXPECT_FALSE(builder().dragging().drag()->target_tab);
  builder().dragging().drag_ended();
}

TEST_F(BuilderModelTest, TheBuiltLayoutSurvivesARelaunch) {
  builder().start_building(std::nullopt);
  builder().edits().resize_item(0, 0, 6, 2);
  builder().edits().add_tab();
  builder().reset_building();
  const CardLayout saved = *model->collection().layout();

  auto relaunched = AppModel::make(library, scheduler->scheduling());
  relaunched->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "shelf"});
  scheduler->run_until_idle();
  relaunched->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  ASSERT_TRUE(relaunched->collection().layout());
  EXPECT_EQ(*relaunched->collection().layout(), saved);
  EXPECT_EQ(relaunched->collection().layout()->tabs.size(), 2U);
}

TEST_F(BuilderModelTest, VisitingFamiliesKeepsTheFirstSnapshotOfEach) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_label({"BT"}, "Name");
  builder().change_family("F");
  EXPECT_EQ(model->collection().family()->id, "F");
  builder().fields().set_fields_label({"FT"}, "Film");
  builder().change_family("B");
  builder().steps().cancel_changes();
  EXPECT_EQ(*line("fields", "BT")->find("label")->as_string(), "Title");
  EXPECT_EQ(*line("fields", "FT")->find("label")->as_string(), "Film") << "the other family stays as it is";
  EXPECT_EQ(builder().steps().entries().size(), 2U);
}

TEST_F(BuilderModelTest, ChoosingAnotherSidebarEntryLeavesTheBuilderAfterWritingWhatWasTyped) {
  builder().start_building(std::nullopt);
  builder().fields().set_fields_label({"BT"}, "Name");
  builder().select_item(0, false);
  bool written = false;
  auto& typed = typed_text::Fields::shared();
  typed.enrol("label", std::nullopt, true, [&] {
    typed.forget("label");
    written = true;
  });
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "F"});
  scheduler->run_until_idle();
  EXPECT_TRUE(written);
  EXPECT_FALSE(builder().building());
  EXPECT_FALSE(builder().selection());
  EXPECT_TRUE(builder().steps().entries().empty());
  EXPECT_FALSE(builder().steps().has_changes());
  EXPECT_EQ(model->collection().family()->id, "F");
}

}  // namespace
}  // namespace quillex::app::testing
