// The sidebar's commands on a real base and virtual time: which rows take dropped cards and what a drop
// does, the names typed for folders, a list moved between folders, and a row's card commands.
#include "Quillex5/model/browsing/sidebar_commands.hpp"

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/browsing/sidebar_asks.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

using model::lists::ListKind;
using Kind = SidebarKind;

// Drives the sidebar's commands and card asks on a window opened over a small shelf: two families,
// two cards, one simple list and one smart list. The tests share one rhythm: give a command, run
// the virtual scheduler until idle, then read the model back. Checks placed before the scheduler
// runs pin what must happen at once or must not have happened yet. The selected row is shared
// state, so choosing a row, or reading a list's members, changes what later commands meet.
class SidebarCommandsTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf shelf;
    shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1);
    shelf.family("M", "Magazines", 2).field("N", "M", "Name", "text", 1);
    // Both cards belong to B and M starts empty; later counts of rows rest on this.
    shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}})
        .card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}});
    // The local `shelf` hides the fixture's function of that name, so the call needs `this->`.
    open(this->shelf("shelf", shelf));
    simple = saved(ListKind::Simple, "To read");
    smart = saved(ListKind::Smart, "Recent");
  }

  // Gives back the list as the collection holds it, not the local draft. The scheduler must run
  // before the lookup, since the result is dereferenced without a check.
  CardList saved(ListKind kind, const std::string& name) {
    CardList list = model->collection().new_list(kind);
    list.name = name;
    model->lists().save_list(list, std::nullopt, false);
    scheduler->run_until_idle();
    return *model->collection().list(list.id);
  }
  // Reads the members through the window by selecting the list's row, so the list stays selected
  // afterwards.
  std::vector<std::string> members(const CardList& list) {
    model->set_sidebar_selection(SidebarItem{Kind::List, list.id});
    scheduler->run_until_idle();
    return shown_ids();
  }

  SidebarCommands commands{model};
  CardList simple;
  CardList smart;
};

TEST_F(SidebarCommandsTest, DroppedCardsJoinASimpleListOrAreAskedToGoToTheTrash) {
  struct Case {
    const char* name;
    SidebarItem row;
    bool takes;
  };
  // The trash answers true here because another row is shown; the end of the test gets false from
  // the same row once the trash is selected.
  const std::vector<Case> cases = {{"simple list", {Kind::List, simple.id}, true},
                                   {"smart list", {Kind::List, smart.id}, false},
                                   {"unknown list", {Kind::List, "gone"}, false},
                                   {"trash", {Kind::Trash, ""}, true},
                                   {"family", {Kind::Family, "B"}, false},
                                   {"all cards", {Kind::Collection, "shelf"}, false},
                                   {"erased fields", {Kind::ErasedFields, ""}, false}};
  for (const Case& row : cases) EXPECT_EQ(commands.takes_cards(row.row), row.takes) << row.name;

  // Dragged as c2, c1 but read back below as c1, c2: the order shown does not follow the order of
  // the drag.
  const std::string dragged = card_drag::text_of({"c2", "c1"});
  // Text that carries no card, and a row that takes none, change nothing.
  EXPECT_FALSE(commands.drop_cards({Kind::List, simple.id}, "c1"));
  EXPECT_FALSE(commands.drop_cards({Kind::List, smart.id}, dragged));
  EXPECT_TRUE(commands.drop_cards({Kind::List, simple.id}, dragged));
  scheduler->run_until_idle();
  EXPECT_EQ(members(simple), (std::vector<std::string>{"c1", "c2"}));

  const CardQuestions& questions = model->part<CardQuestions>();
  // A drop on the trash only puts the ids among the cards asked about, and does so without the
  // scheduler having to run.
  EXPECT_TRUE(commands.drop_cards({Kind::Trash, ""}, card_drag::text_of({"c1"})));
  EXPECT_EQ(questions.trashing(), (std::set<std::string>{"c1"}));
  // The trash shown takes no cards.
  model->part<CardQuestions>().ask_trashing({});
  // The pending question was emptied just before, so the last check can tell that the refused drop
  // added nothing.
  model->set_sidebar_selection(SidebarItem{Kind::Trash, ""});
  scheduler->run_until_idle();
  EXPECT_FALSE(commands.takes_cards({Kind::Trash, ""}));
  EXPECT_FALSE(commands.drop_cards({Kind::Trash, ""}, dragged));
  EXPECT_TRUE(questions.trashing().empty());
}

TEST_F(SidebarCommandsTest, AFolderTakesTheNameTypedTrimmedAndNeverABlankOne) {
  // Reads the collection anew on each call, so it can be used after every change.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const ListFolder& folder : model->collection().folders()) out.push_back(folder.name);
    return out;
  };
  commands.create_folder(model->collection().new_folder(), " \t ");
  scheduler->run_until_idle();
  EXPECT_TRUE(names().empty());
  commands.create_folder(model->collection().new_folder(), "  Shelf one\t");
  scheduler->run_until_idle();
  // Must be an ASSERT: `front()` below needs a folder to be there.
  ASSERT_EQ(names(), std::vector<std::string>{"Shelf one"});

  const ListFolder folder = model->collection().folders().front();
  // Blank and empty names are ignored, and "Shelf one " trims to the name the folder already has.
  for (const char* unchanged : {"   ", "Shelf one ", ""}) {
    commands.rename_folder(folder, unchanged);
    scheduler->run_until_idle();
    EXPECT_EQ(names(), std::vector<std::string>{"Shelf one"}) << '"' << unchanged << '"';
  }
  commands.rename_folder(folder, " Read ");
  scheduler->run_until_idle();
  EXPECT_EQ(names(), std::vector<std::string>{"Read"});

  // A list goes into the folder and out again.
  commands.move_list(simple, folder.id);
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().list(simple.id)->folder_id, folder.id);
  // The list is looked up again because `simple` is a copy taken before the move and does not
  // carry the folder's id.
  commands.move_list(*model->collection().list(simple.id), std::nullopt);
  scheduler->run_until_idle();
  EXPECT_FALSE(model->collection().list(simple.id)->folder_id);
}

// A row's command runs at once on the row shown with its cards read; on another row, or on the row still
// being read, once the window has shown that row. A later command replaces the waiting one.
TEST_F(SidebarCommandsTest, ARowsCardCommandRunsOnceTheWindowShowsTheRow) {
  SidebarAsks& asks = model->part<SidebarAsks>();
  const auto lead = [&] { return model->chosen().lead().value_or(""); };
  const SidebarItem books{Kind::Family, "B"};
  commands.choose(books);
  scheduler->run_until_idle();
  asks.ask(SidebarAsk::NewCard, books);
  // Read before the scheduler runs: the row was already read, so the new card must lead the choice
  // straight away.
  const std::string made = lead();
  EXPECT_FALSE(made.empty()) << "the row shown makes its card at once";

  asks.ask(SidebarAsk::NewCard, {Kind::List, simple.id});
  EXPECT_FALSE(model->sheets().shown(Sheet::ChoosingNewCardFamily)) << "the list is read first";
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().source(), (Source{SourceKind::List, simple.id}));
  EXPECT_TRUE(model->sheets().shown(Sheet::ChoosingNewCardFamily)) << "a list of both families asks which";
  model->sheets().show(Sheet::ChoosingNewCardFamily, false);

  const SidebarItem magazines{Kind::Family, "M"};
  commands.choose(magazines);
  // No scheduler run separates this from the choice of the row, so the command arrives while
  // Magazines is still being read.
  asks.ask(SidebarAsk::NewCard, magazines);
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().source(), (Source{SourceKind::Family, "M"}));
  EXPECT_EQ(shown_ids().size(), 1u) << "asked while the row was read, made once it was";

  // Neither row is the one shown, so the first command is still waiting when the second takes its
  // place.
  asks.ask(SidebarAsk::NewCard, books);
  asks.ask(SidebarAsk::WebAdd, {Kind::Collection, "shelf"});
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().source(), (Source{SourceKind::All, ""}));
  EXPECT_TRUE(model->sheets().shown(Sheet::AddingFromWeb));
  // Four cards are c1, c2, the book made at once and the magazine made after its row was read; a
  // fifth would come from the replaced command.
  EXPECT_EQ(model->rows().all().size(), 4u) << "the replaced command made no card";

  // The trash's row and the erased fields' run nothing; the builder open offers no new card.
  model->sheets().show(Sheet::AddingFromWeb, false);
  // The source must stay on all cards, so these rows are not even selected by the command.
  for (const SidebarItem& row : {SidebarItem{Kind::Trash, ""}, SidebarItem{Kind::ErasedFields, ""}}) {
    asks.ask(SidebarAsk::WebAdd, row);
    scheduler->run_until_idle();
    EXPECT_EQ(model->rows().source(), (Source{SourceKind::All, ""}));
    EXPECT_FALSE(model->sheets().shown(Sheet::AddingFromWeb));
  }
  // Checked before the builder opens, so the refusals that follow are due to the builder alone.
  EXPECT_TRUE(asks.can_new_card());
  model->part<Builder>().start_building("B");
  EXPECT_FALSE(asks.can_new_card());
  EXPECT_FALSE(asks.can_add_from_web());
}

}  // namespace
}  // namespace quillex::app::testing
