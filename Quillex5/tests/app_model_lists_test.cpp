// The sidebar's lists and folders in the window model: new ones with their default names and ranks, saving
// them whole or as patches, erasing them with what they hold, the order of a level of the tree, and the
// family's name and icon; with the icon catalogue and the texts of an empty pane.
#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/window/empty_pane.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app::testing {
namespace {

using model::lists::ListKind;

// Runs sidebar edits against a real collection of one card and checks what the window then holds.
// SetUp writes the shelf to a base, opens it and gives the window an undo manager. The helpers
// take a new list or folder from the collection part, overwrite its defaults and save it through
// the lists part; the tests read the result back from the collection, rows and writing parts.
// Saved lists can be read from the collection part at once, while a changed selection or status
// line is checked after the scheduler has run.
class ListsTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf shelf;
    shelf.family("B", "Books", 1)
        .field("T", "B", "Title", "text", 1)
        .card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
    // The local variable hides the fixture's method of the same name, so the method is reached
    // through this.
    open(this->shelf("lists", shelf));
    keep_undo();
  }

  // With no earlier version given, the list is saved as a new one, and the final false leaves the
  // selection where it is. The returned copy equals what was saved, so a test can pass it back as
  // the earlier version of a later change.
  CardList saved_list(ListKind kind, const std::string& name, double rank,
                      std::optional<std::string> folder = std::nullopt) {
    CardList list = model->collection().new_list(kind);
    list.name = name;
    list.rank = rank;
    list.folder_id = std::move(folder);
    model->lists().save_list(list, std::nullopt, false);
    return list;
  }
  // The returned folder's id is what nested folders and lists take as their parent.
  ListFolder saved_folder(const std::string& name, double rank,
                          std::optional<std::string> parent = std::nullopt) {
    ListFolder folder = model->collection().new_folder();
    folder.name = name;
    folder.rank = rank;
    folder.folder_id = std::move(parent);
    model->lists().save_folder(folder, std::nullopt);
    return folder;
  }
  // An entry's id starts with its kind, “list:” or “folder:”, so plain strings show both the order
  // and the mix of a level. No folder means the top level.
  std::vector<std::string> level(const std::optional<std::string>& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : model->collection().sidebar_entries(folder)) names.push_back(entry.id());
    return names;
  }
};

// A new list or folder is only a proposal: it counts towards the next rank once it is saved, so
// the unsaved ones made here do not push the ranks up.
TEST_F(ListsTest, NewListsAndFoldersTakeTheNextRankAndTheirDefaultNames) {
  const CardList first = model->collection().new_list(ListKind::Simple);
  EXPECT_EQ(first.rank, 1);
  EXPECT_EQ(first.name, "New simple list");
  EXPECT_EQ(model->collection().new_list(ListKind::Smart).name, "New smart list");
  EXPECT_EQ(first.id, platform_text::lowercased(first.id));
  saved_list(ListKind::Simple, "one", 1);
  saved_list(ListKind::Smart, "two", 2);
  saved_folder("shelf", 7);
  // A list's rank ignores the folders; a folder's counts both.
  EXPECT_EQ(model->collection().new_list(ListKind::Simple).rank, 3);
  // The saved lists reach rank 2 and the folder has 7: the next list gets 2 + 1 = 3, the next
  // folder 7 + 1 = 8.
  EXPECT_EQ(model->collection().new_folder().rank, 8);
  EXPECT_EQ(model->collection().new_folder().name, "New folder");
  // Creating is no undo step.
  EXPECT_FALSE(manager->can_undo());
}

TEST_F(ListsTest, ANewListSavedAsNewIsChosenAndKeptAcrossAReopening) {
  CardList list = model->collection().new_list(ListKind::Simple);
  list.name = "To read";
  // The final true asks for the new list to be chosen, which the selection shows after the
  // scheduler has run.
  model->lists().save_list(list, std::nullopt, true);
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().sidebar_selection(), (SidebarItem{SidebarKind::List, list.id}));
  EXPECT_EQ(model->current_list()->name, "To read");
  // The same made from a group is written but not chosen.
  const CardList other = saved_list(ListKind::Smart, "Quiet", 5);
  EXPECT_EQ(model->current_list()->id, list.id);

  // A second model over the same library starts with nothing in memory, so the lists it shows must
  // come from the base.
  auto reopened = AppModel::make(library, scheduler->scheduling());
  reopened->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "lists"});
  scheduler->run_until_idle();
  ASSERT_EQ(reopened->collection().lists().size(), 2u);
  EXPECT_EQ(reopened->collection().simple_lists().size(), 1u);
  EXPECT_EQ(reopened->collection().simple_lists().front().name, "To read");
}

// The second argument of save_list is the version the change is measured against. Equal versions
// leave no undo step, and neither does the first saving of a new list.
TEST_F(ListsTest, AChangedListWritesOnlyWhatDiffersAsOneUndoStep) {
  const CardList list = saved_list(ListKind::Simple, "Old", 1);
  // Saving it unchanged writes nothing.
  model->lists().save_list(list, list, false);
  EXPECT_FALSE(manager->can_undo());
  CardList renamed = list;
  renamed.name = "New";
  model->lists().save_list(renamed, list, false);
  EXPECT_EQ(model->collection().lists().front().name, "New");
  ASSERT_TRUE(manager->can_undo());
  // The step is named after the new name, unlike a family's renaming, which is named after the old
  // one.
  EXPECT_EQ(manager->undo_action_name(), "the list “New”");
  manager->undo();
  scheduler->run_until_idle();
  // The lists are read again before the check, so the old name comes from a fresh reading.
  model->collection().read_lists();
  EXPECT_EQ(model->collection().lists().front().name, "Old");

  // The same icon and colour again write nothing.
  const CardList held = model->collection().lists().front();
  // The held list is a copy, so both calls receive the list as it stood before either of them.
  model->lists().set_list_appearance(held, held.icon, held.color);
  model->lists().set_list_appearance(held, std::string("star"), std::string("red"));
  EXPECT_EQ(model->collection().lists().front().icon, "star");
  EXPECT_EQ(model->collection().lists().front().color, "red");
}

TEST_F(ListsTest, TheListShownRenamedIsNamedInTheStatusLine) {
  CardList list = model->collection().new_list(ListKind::Simple);
  list.name = "Old";
  model->lists().save_list(list, std::nullopt, true);
  scheduler->run_until_idle();
  // The count is 0 because the new list has no cards, and the time is 0 ms because virtual time
  // stands still during the reading.
  ASSERT_EQ(model->writing().status(), "Old: 0, in 0 ms");
  CardList renamed = list;
  renamed.name = "New";
  model->lists().save_list(renamed, list, false);
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), "New: 0, in 0 ms");
  EXPECT_EQ(model->rows().title(), "New");
}

// Rank decides first: b and B have 1, the two called Same have 2, the orphan has 3. Within rank 1
// the capital comes first although it was saved second; within rank 2 the names are equal and the
// folder precedes the list.
TEST_F(ListsTest, ALevelIsOrderedByRankThenNameFoldersFirstAndOrphansStandAtTheTop) {
  const ListFolder folder = saved_folder("Same", 2);
  const CardList same = saved_list(ListKind::Simple, "Same", 2);
  const CardList lower = saved_list(ListKind::Simple, "b", 1);
  const CardList upper = saved_list(ListKind::Simple, "B", 1);
  const CardList inside = saved_list(ListKind::Smart, "inside", 1, folder.id);
  // No folder has this id, so the list would appear at no level if it were not placed at the top.
  const CardList orphan = saved_list(ListKind::Simple, "orphan", 3, std::string("gone"));
  EXPECT_EQ(level(std::nullopt),
            (std::vector<std::string>{"list:" + upper.id, "list:" + lower.id, "folder:" + folder.id,
                                      "list:" + same.id, "list:" + orphan.id}));
  EXPECT_EQ(level(folder.id), std::vector<std::string>{"list:" + inside.id});
}

TEST_F(ListsTest, ErasingAFolderTakesItsNestedFoldersAndListsAndLeavesTheListShown) {
  const ListFolder outer = saved_folder("Outer", 1);
  const ListFolder nested = saved_folder("Nested", 2, outer.id);
  const ListFolder empty = saved_folder("Empty", 3);
  saved_folder("Deeper", 4, nested.id);
  const CardList a = saved_list(ListKind::Simple, "a", 1, outer.id);
  saved_list(ListKind::Simple, "b", 2, outer.id);
  const CardList c = saved_list(ListKind::Simple, "c", 3, nested.id);
  const CardList kept = saved_list(ListKind::Simple, "kept", 4);
  // The count goes down the tree: a and b lie directly in Outer, c in Nested, which makes 3.
  EXPECT_EQ(model->collection().list_count(outer.id), 3);
  EXPECT_EQ(model->collection().list_count(empty.id), 0);

  // Erasing another list leaves the selection; the list shown, inside a nested folder, moves it.
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, c.id});
  scheduler->run_until_idle();
  model->lists().erase_list(kept.id);
  EXPECT_EQ(model->rows().sidebar_selection()->kind, SidebarKind::List);
  // The list shown goes with Nested, so the selection falls back to the collection itself. Deeper
  // holds no list, yet must go too: only Empty may remain.
  model->lists().erase_folder(outer.id);
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().sidebar_selection(), (SidebarItem{SidebarKind::Collection, "lists"}));
  EXPECT_TRUE(model->collection().lists().empty());
  ASSERT_EQ(model->collection().folders().size(), 1u);
  EXPECT_EQ(model->collection().folders().front().id, empty.id);
  // The cards stay, and erasing is no undo step.
  EXPECT_EQ(model->rows().all().size(), 1u);
  EXPECT_FALSE(manager->can_undo());
  (void)a;
}

TEST_F(ListsTest, AFamilyIsRenamedTrimmedAndNeverToBlanksOrItsOwnName) {
  const Family books = model->collection().families().front();
  // The first name is blank once trimmed and the second is the one the family already has, so
  // neither leaves an undo step.
  model->lists().rename_family(books, " \n ");
  model->lists().rename_family(books, "Books");
  EXPECT_FALSE(manager->can_undo());
  model->lists().rename_family(books, "  Novels\n");
  EXPECT_EQ(model->collection().families().front().name, "Novels");
  EXPECT_EQ(manager->undo_action_name(), "renaming “Books”");
  model->lists().set_family_appearance(model->collection().families().front(), std::string("book"),
                                       std::nullopt);
  EXPECT_EQ(model->collection().families().front().icon, "book");
}

// The texts follow from the source chosen, not from a count of rows: family B holds one card here
// and still gets the text for an empty family.
TEST_F(ListsTest, AnEmptyPaneSaysWhyByItsSource) {
  const CardList simple = saved_list(ListKind::Simple, "Simple", 1);
  struct Case {
    SidebarItem item;
    std::string title;
    std::string hint;
  };
  for (const Case& c : std::vector<Case>{
           {{SidebarKind::List, simple.id},
            "No cards in this list",
            "Choose cards, then right-click › “Add to list”."},
           {{SidebarKind::Trash, ""},
            "The trash is empty",
            "A card moved to the trash stays there until the trash is emptied; “Put back” takes it out."},
           {{SidebarKind::Family, "B"}, "No cards", "“Books” has no cards yet."},
       }) {
    model->set_sidebar_selection(c.item);
    scheduler->run_until_idle();
    EXPECT_EQ(empty_pane_title(*model), c.title);
    EXPECT_EQ(empty_pane_hint(*model), c.hint);
  }
  // A list just erased is no longer found: the smart list's hint.
  model->set_sidebar_selection(SidebarItem{SidebarKind::List, simple.id});
  scheduler->run_until_idle();
  // This empties the lists held in memory while the selection still names the erased one, the
  // state in which the list can't be looked up.
  model->collection().take_lists({}, model->collection().folders());
  EXPECT_EQ(empty_pane_hint(*model), "No card meets its conditions. Right-click the list › “Edit…”.");
}

TEST(ListIconsTest, TheCatalogueKnowsItsCodesAndUnknownOnesFallBackToTheDefault) {
  // The known codes are the 108 pictures of the themes and the 30 drawn icons together: 108 + 30 =
  // 138.
  EXPECT_EQ(list_icons::known().size(), 138u);
  std::size_t pictures = 0;
  for (const auto& theme : list_icons::themes()) pictures += theme.icons.size();
  EXPECT_EQ(pictures, 108u);
  EXPECT_EQ(list_icons::themes().size(), 14u);
  EXPECT_EQ(list_icons::drawn().size(), 30u);

  CardList smart =
      CardList::make("l", "l", ListKind::Smart, std::nullopt, model::lists::ListMatch::All, {}, 1);
  struct Case {
    std::optional<std::string> icon;
    std::string list;
    bool pictures;
  };
  // A known code is kept, an unknown one with the q4 prefix gives the default, and a name without
  // the prefix passes through unchanged. Whether the chooser opens on pictures doesn't depend on
  // the code being known: the unknown comics code still does.
  for (const Case& c : std::vector<Case>{{"q4:comics/bd_album", "q4:comics/bd_album", true},
                                         {"q4:vector/liste_smart", "q4:vector/liste_smart", false},
                                         {"q4:comics/bd_unknown", "gearshape", true},
                                         {"books.vertical", "books.vertical", false},
                                         {std::nullopt, "gearshape", false}}) {
    smart.icon = c.icon;
    EXPECT_EQ(list_icons::symbol_name(smart), c.list);
    EXPECT_EQ(list_icons::opens_on_pictures(c.icon), c.pictures);
  }
  Family family;
  family.icon = "q4:comics/bd_unknown";
  // The fallback depends on what bears the icon: a family gets this one, the smart list above gets
  // the gear.
  EXPECT_EQ(list_icons::symbol_name(family), "rectangle.portrait");
}

}  // namespace
}  // namespace quillex::app::testing
