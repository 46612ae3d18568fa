// The road of a change: written at once, queued while another connection holds the base and written in
// order when it lets go, kept in the drafts base meanwhile, a refused change reported and dropped without
// blocking the others, the undo of a queued change kept until it is written, and a change whose flush
// failed written again and undone to what the base held before it.
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/loans.hpp"
#include "Quillex5/model/window/list_writing.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/testing/failing_flush.hpp"

namespace quillex::app::testing {
namespace {

const std::string at = "2026-03-01T10:00:00.000Z";

Shelf two_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1).field("L", "B", "Loan", "loan", 2);
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
  shelf.card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Watchmen"}});
  return shelf;
}

// The title of the card set to the text.
LineState titled(const std::string& card, const std::string& title) {
  Shelf shelf;
  shelf.at = at;
  LineState change;
  change.tables["values"][card + ".T"] =
      shelf.line({{"cardId", card}, {"fieldId", "T"}, {"value", JSONValue(title)}});
  return change;
}

// A change the base refuses whatever the moment: a line nested deeper than any line may be.
LineState refused() {
  JSONValue deep = JSONValue::Array{};
  for (int level = 0; level < 600; ++level) deep = JSONValue::Array{deep};
  Shelf shelf;
  shelf.at = at;
  LineState change;
  change.tables["values"]["c1.T"] = shelf.line({{"cardId", "c1"}, {"fieldId", "T"}, {"value", deep}});
  return change;
}

class WriteTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("books", two_books()));
    keep_undo();
  }
  // The title of the card set to the text, marked as the window marks what it writes.
  LineState own_title(const std::string& card, const std::string& title) {
    LineState change = titled(card, title);
    change.tables["values"][card + ".T"].as_object()->set("updatedBy", model->context().device_id);
    return change;
  }
  // The field's value on the card as its canonical text, or "none".
  std::string value(const std::string& card, const std::string& field) {
    const auto values =
        core_services::CollectionStore(model->context().collection_file("books"), false).content(card).values;
    const auto found = values.find(field);
    return found == values.end() ? "none" : found->second.canonical();
  }
  std::string title(const std::string& card) { return value(card, "T"); }
};

TEST_F(WriteTest, AChangeIsWrittenOnceAndItsUndoPutsBackTheValue) {
  model->writing().write_undoable(titled("c1", "Dune Messiah"), {}, at, "Typing Title");
  EXPECT_EQ(title("c1"), "\"Dune Messiah\"");
  EXPECT_EQ(library->changes, 1);
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_EQ(manager->undo_action_name(), "Typing Title");

  manager->undo();
  EXPECT_EQ(title("c1"), "\"Dune\"");
  EXPECT_EQ(manager->redo_action_name(), "Typing Title");
  manager->redo();
  EXPECT_EQ(title("c1"), "\"Dune Messiah\"");
}

// A step whose card was erased since can never be written again: it leaves the stack with a word of why, and
// the steps below it are undone in turn.
TEST_F(WriteTest, UndoPassesOverTheStepsOfACardErasedSinceAndUndoesTheOnesBelow) {
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  const Field title_field = model->collection().fields().at(0);
  card_changes::set_value(*model, JSONValue("Watchmen, Absolute"), title_field, "c2");
  card_changes::set_value(*model, JSONValue("Dune Messiah"), title_field, "c1");
  card_changes::trash(*model, {"c1"});
  scheduler->run_until_idle();
  list_members::empty_trash(*model);
  scheduler->run_until_idle();
  ASSERT_EQ(list_members::trashed_count(*model), 0);
  ASSERT_EQ(title("c2"), "\"Watchmen, Absolute\"");

  // The trash of the erased card, then its retitling: each goes with the same word, in the window's language.
  const std::vector<std::pair<std::string, std::string>> words{
      {"fr",
       "Cette étape portait sur une fiche effacée depuis : elle ne peut plus être annulée ni rétablie."},
      {"en", "This step was of a card erased since: it can no longer be undone or redone."}};
  for (const auto& [locale, word] : words) {
    phrases::use_locale({locale, " ", "-"});
    manager->undo();
    scheduler->run_until_idle();
    EXPECT_EQ(model->writing().status(), word);
  }
  phrases::use_locale({});
  EXPECT_EQ(manager->redo_action_name(), "");
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(title("c2"), "\"Watchmen\"");
  EXPECT_FALSE(model->writing().save_trouble());
  EXPECT_FALSE(manager->can_undo());
  manager->redo();
  EXPECT_EQ(title("c2"), "\"Watchmen, Absolute\"");
}

// A window no platform gave an undo stack keeps its steps in its own.
TEST_F(WindowTest, AWindowWithoutAGivenUndoStackUndoesInItsOwn) {
  open(shelf("books", two_books()));
  model->writing().write_undoable(titled("c1", "Dune Messiah"), {}, at, "Typing Title");
  const auto own = model->writing().undo_manager();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->undo_action_name(), "Typing Title");
  own->undo();
  EXPECT_EQ(core_services::CollectionStore(model->context().collection_file("books"), false)
                .content("c1")
                .values.at("T"),
            JSONValue("Dune"));
}

TEST_F(WriteTest, ChangesWaitWhileTheBaseIsHeldAndAreWrittenInOrderWhenItLetsGo) {
  WriteHold hold(model->context().collection_file("books"));
  model->writing().write_undoable(titled("c1", "First"), {}, at, "Typing Title");
  ASSERT_EQ(model->writing().unsaved().size(), 1u);
  EXPECT_TRUE(model->writing().unsaved()[0].kept);
  EXPECT_TRUE(model->writing().unsaved()[0].draft.starts_with("queue." + at + "."));
  EXPECT_EQ(library->changes, 0);
  EXPECT_FALSE(model->writing().save_trouble());

  // Later changes queue behind without trying the base: a refused one, then a good one.
  model->writing().write(refused(), {}, at, nullptr);
  model->writing().write(own_title("c1", "Second"), {}, at, nullptr);
  model->writing().write(own_title("c2", "Third"), {}, at, nullptr);
  ASSERT_EQ(model->writing().unsaved().size(), 4u);
  EXPECT_LT(model->writing().unsaved()[0].draft, model->writing().unsaved()[1].draft);
  // The drafts base refuses the refused change too: it is held in memory only.
  EXPECT_EQ(drafts(), 3);
  EXPECT_TRUE(model->writing().holds_unkept_changes());

  // An undo asked meanwhile waits.
  manager->undo();

  hold.release();
  scheduler->run_until_idle();
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_EQ(title("c1"), "\"Second\"");
  EXPECT_EQ(title("c2"), "\"Third\"");
  EXPECT_EQ(drafts(), 0);
  EXPECT_FALSE(model->writing().holds_unkept_changes());
  EXPECT_EQ(library->changes, 3);
  // The refusal is reported and stays reported once the queue is empty.
  EXPECT_TRUE(model->writing().status().starts_with("The change was not saved: "))
      << model->writing().status();
  EXPECT_TRUE(model->writing().save_trouble());

  // The kept undo runs now: the first change undone puts back "Dune" under the window's own later changes.
  manager->undo();
  EXPECT_EQ(title("c1"), "\"Dune\"");
}

TEST_F(WriteTest, ARefusedChangeIsReportedAndDoesNotStopTheNext) {
  model->writing().write(refused(), {}, at, nullptr);
  EXPECT_TRUE(model->writing().unsaved().empty());
  // In the window's own words, not the core's.
  EXPECT_EQ(model->writing().status(), "The change was not saved: the collection refused the change");
  EXPECT_EQ(model->writing().save_trouble(), "the collection refused the change");
  model->writing().write(titled("c2", "Next"), {}, at, nullptr);
  EXPECT_EQ(title("c2"), "\"Next\"");
}

TEST_F(WriteTest, WithoutDraftsBaseAQueuedChangeIsHeldInMemoryOnly) {
  library->drop_drafts();
  WriteHold hold(model->context().collection_file("books"));
  model->writing().write(titled("c1", "Held"), {}, at, nullptr);
  EXPECT_TRUE(model->writing().holds_unkept_changes());
  EXPECT_EQ(model->writing().save_trouble(), library->drafts_path());

  model->writing().forget_unsaved("another");
  EXPECT_EQ(model->writing().unsaved().size(), 1u);
  model->writing().forget_unsaved("books");
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_FALSE(model->writing().holds_unkept_changes());
  // The write already handed to the background ends the run, which finds the queue empty.
  hold.release();
  scheduler->run_until_idle();
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_FALSE(model->writing().save_trouble());
}

// The connections of the window go through a file layer that fails the flushes it is told to.
class FailedFlushTest : public WriteTest {
 protected:
  // Makes the gesture with the flush of its commit failing, wherever it writes; the commit is then lost, or
  // found whole by a restart before anything else reads the base; then lets every task finish.
  void with_failed_flush(bool restarted, const std::function<void()>& gesture) {
    layer.fail_wal_flushes(1);
    gesture();
    // A gesture written off the main thread meets the failure there.
    if (model->writing().unsaved().empty()) scheduler->run_background();
    if (restarted) core_services::testing::FailingFlush::restart(model->context().collection_file("books"));
    scheduler->run_until_idle();
  }
  // Undo and redo of the last step, each with its tasks finished.
  void undo() {
    manager->undo();
    scheduler->run_until_idle();
  }
  void redo() {
    manager->redo();
    scheduler->run_until_idle();
  }

  core_services::testing::FailingFlush layer;
};

// Whether it landed or not, a change whose flush failed is written again like one met by a busy base, and
// its undo puts back what the base held before it, not what a retry found.
TEST_F(FailedFlushTest, AChangeThatMayHaveLandedIsWrittenAgainAndUndoneToWhatCameBefore) {
  for (const bool restarted : {false, true}) {
    const std::string changed = restarted ? "Landed" : "Lost";
    SCOPED_TRACE(changed);
    const std::string old = title("c1");
    layer.fail_wal_flushes(1);
    model->writing().write_undoable(titled("c1", changed), {}, at, "Typing Title");
    ASSERT_EQ(model->writing().unsaved().size(), 1u);
    EXPECT_EQ(title("c1"), old);
    if (restarted) {
      core_services::testing::FailingFlush::restart(model->context().collection_file("books"));
      EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
    }

    scheduler->run_until_idle();
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
    manager->undo();
    EXPECT_EQ(title("c1"), old);
    manager->redo();
    EXPECT_EQ(title("c1"), JSONValue(changed).canonical());
  }
  EXPECT_EQ(layer.failed(), 2);
}

// Every writer of the window, whatever road it takes, keeps a change whose commit may have landed: it is
// written again, and its undo and redo put back either side of it.
TEST_F(FailedFlushTest, ChangesOfSeveralCardsThatMayHaveLandedAreWrittenAgainAndUndoneToWhatCameBefore) {
  model->set_selected_cards({"c1", "c2"});
  struct Row {
    std::string step;
    std::string field;
    std::function<void(const std::string&)> gesture;
    std::function<std::string(const std::string&)> status;
  };
  const std::vector<Row> rows = {
      {"card changes", "T",
       [&](const std::string& text) {
         model->chosen().change_multi_edit([&](MultiEdit& edit) { edit.values["T"] = JSONValue(text); });
         model->part<CardCommands>().apply_multi_edit();
       },
       [](const std::string&) { return phrases::status_edited(2); }},
      {"loan", "L",
       [&](const std::string& text) {
         loans::lend(*model, {"c1", "c2"}, text, "2026-03-01", std::nullopt);
       },
       [](const std::string& text) { return phrases::status_lent(2, text); }},
  };
  for (const Row& row : rows)
    for (const bool restarted : {false, true}) {
      const std::string changed = row.step + (restarted ? " landed" : " lost");
      SCOPED_TRACE(changed);
      const auto both = [&] { return value("c1", row.field) + " " + value("c2", row.field); };
      const std::string old = both();
      model->part<CardCommands>().start_multi_edit();
      scheduler->run_until_idle();
      with_failed_flush(restarted, [&] { row.gesture(changed); });
      const std::string written = both();
      for (const std::string card : {"c1", "c2"})
        EXPECT_NE(value(card, row.field).find(changed), std::string::npos) << written;
      EXPECT_TRUE(model->writing().unsaved().empty());
      EXPECT_EQ(model->writing().status(), row.status(changed));
      EXPECT_FALSE(model->chosen().multi_edit_failure());
      EXPECT_EQ(manager->undo_action_name(), row.step);
      undo();
      EXPECT_EQ(both(), old);
      EXPECT_EQ(manager->redo_action_name(), row.step);
      redo();
      EXPECT_EQ(both(), written);
    }
  EXPECT_EQ(layer.failed(), 4);
}

TEST_F(FailedFlushTest, ErasuresThatMayHaveLandedAreWrittenAgain) {
  const auto trashed = [&] {
    std::string out;
    for (const std::string& card : model->collection().store()->trashed_cards()) out += card + " ";
    return out;
  };
  const auto present = [&](const std::string& card) {
    return model->collection().store()->line("cards", card);
  };
  // Into the trash: one undo step, whose undo and redo take the cards out and in again.
  for (const bool restarted : {false, true}) {
    const std::string card = restarted ? "c2" : "c1";
    SCOPED_TRACE(card);
    const std::string old = trashed();
    with_failed_flush(restarted, [&] { card_changes::trash(*model, {card}); });
    EXPECT_EQ(trashed(), old + card + " ");
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(std::ranges::count(shown_ids(), card), 0);
    EXPECT_EQ(manager->undo_action_name(), "move to trash");
    undo();
    EXPECT_EQ(trashed(), old);
    redo();
    EXPECT_EQ(trashed(), old + card + " ");
  }
  // Emptying the trash erases its cards for good: c1, then c2 put back in the trash by a redo.
  undo();
  for (const bool restarted : {false, true}) {
    const std::string card = restarted ? "c2" : "c1";
    SCOPED_TRACE(card);
    if (restarted) redo();
    ASSERT_EQ(trashed(), card + " ");
    with_failed_flush(restarted, [&] { list_members::empty_trash(*model); });
    EXPECT_EQ(trashed(), "");
    EXPECT_FALSE(present(card));
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(model->writing().status(), phrases::status_cards_erased(1));
  }
  EXPECT_EQ(layer.failed(), 4);
}

TEST_F(FailedFlushTest, ABuildersStepThatMayHaveLandedIsWrittenAgainAndItsUndoWaitsForIt) {
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  Builder& builder = model->part<Builder>();
  builder.start_building(std::nullopt);
  const auto label = [&] {
    return model->collection().store()->line("fields", "T")->find("label")->canonical();
  };
  for (const bool restarted : {false, true}) {
    const std::string changed = restarted ? "Landed" : "Lost";
    SCOPED_TRACE(changed);
    const std::string old = label();
    with_failed_flush(restarted, [&] {
      builder.fields().set_fields_label({"T"}, changed);
      // Asked while the change waits, the undo waits too.
      manager->undo();
    });
    EXPECT_EQ(label(), JSONValue(changed).canonical());
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(manager->undo_action_name(), "field settings");
    undo();
    EXPECT_EQ(label(), old);
    redo();
    EXPECT_EQ(label(), JSONValue(changed).canonical());
  }
  EXPECT_EQ(layer.failed(), 2);
}

// An undo or a redo is a change like another: its commit may land whole though its flush failed.
TEST_F(FailedFlushTest, AnUndoOrRedoThatMayHaveLandedIsWrittenAgainAndKeepsItsOpposite) {
  for (const bool redoing : {false, true})
    for (const bool restarted : {false, true}) {
      const std::string changed =
          std::string(redoing ? "Redone" : "Undone") + (restarted ? " landed" : " lost");
      SCOPED_TRACE(changed);
      const std::string old = title("c1");
      model->writing().write_undoable(titled("c1", changed), {}, at, "Typing Title");
      const std::string written = JSONValue(changed).canonical();
      ASSERT_EQ(title("c1"), written);
      if (redoing) undo();
      with_failed_flush(restarted, [&] {
        if (redoing)
          manager->redo();
        else
          manager->undo();
      });
      EXPECT_EQ(title("c1"), redoing ? written : old);
      EXPECT_TRUE(model->writing().unsaved().empty());
      if (!redoing) redo();
      EXPECT_EQ(title("c1"), written);
      EXPECT_EQ(manager->undo_action_name(), "Typing Title");
      undo();
      EXPECT_EQ(title("c1"), old);
      redo();
      EXPECT_EQ(title("c1"), written);
    }
  EXPECT_EQ(layer.failed(), 4);
}

// A family of books with a tags field, a simple list holding c2, and c3 in the trash.
Shelf listed_books() {
  Shelf shelf = two_books();
  shelf.field("G", "B", "Genres", "tags", 3);
  shelf.card("c3", "B", "2024-01-03T10:00:00.000Z", {{"T", "Ubik"}});
  shelf.lines.tables["cards"]["c3"].as_object()->set("trashedAt", "2024-02-01T10:00:00.000Z");
  shelf.lines.tables["lists"]["S"] = shelf.line({{"name", "To read"}, {"kind", "simple"}, {"rank", 1}});
  shelf.lines.tables["listMembers"]["S.c2"] = shelf.line({{"listId", "S"}, {"cardId", "c2"}, {"rank", 1}});
  return shelf;
}

// What a window shows of its collection: the sidebar's families and lists with the cards of each, the rows of
// the family, the trash, the family's layout and the first card's content.
std::string shown(AppModel& window) {
  std::string out;
  for (const Family& family : window.collection().families()) out += "family " + family.name + "\n";
  const auto store = window.collection().store();
  for (const CardList& list : window.collection().lists()) {
    out += "list " + list.name + ":";
    for (const std::string& card : store->cards(list, "2026-03-01")) out += " " + card;
    out += "\n";
  }
  out += "rows:";
  for (const auto& row : window.rows().shown()) out += " " + row.id;
  out += "\ntrash:";
  for (const std::string& card : store->trashed_cards()) out += " " + card;
  const auto& layout = window.collection().layout();
  out += "\nlayout " + (layout ? JSONValue::from(layout->line("B")).canonical() : std::string("none"));
  const core_services::CardContent content = store->content("c1");
  for (const auto& [field, value] : content.values) out += "\n" + field + " " + value.canonical();
  for (const auto& [field, texts] : content.items)
    for (const std::string& text : texts) out += "\n" + field + " item " + text;
  return out;
}

// Every kind of write a window makes, its commit met by a full disk, a failing write or a failed flush at
// each of its places: once its tasks are done, the window shows what another window opened afresh on the
// base shows, and either the change is there or the window said that it was not saved.
TEST_F(FailedFlushTest, AfterAFailedCommitTheWindowShowsWhatTheBaseHolds) {
  struct Kind {
    std::string name;
    std::function<void()> gesture;
  };
  const auto field = [&](const std::string& id) {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  };
  const std::vector<Kind> kinds = {
      {"value", [&] { card_changes::set_value(*model, JSONValue("Dune Messiah"), field("T"), "c1"); }},
      {"items",
       [&] {
         card_changes::set_items(*model, {"novel", "space"}, field("G"), "c1");
       }},
      {"list",
       [&] {
         CardList list = model->collection().new_list(model::lists::ListKind::Simple);
         list.name = "Lent";
         model->lists().save_list(list, std::nullopt, false);
       }},
      {"member", [&] { list_members::add_cards(*model, {"c1"}, *model->collection().list("S")); }},
      {"member out", [&] { list_members::remove_cards(*model, {"c2"}, *model->collection().list("S")); }},
      {"family", [&] { model->lists().rename_family(model->collection().families().at(0), "Novels"); }},
      {"layout",
       [&] {
         model->part<Builder>().start_building(std::nullopt);
         model->part<Builder>().edits().new_tab();
       }},
      {"trash", [&] { card_changes::trash(*model, {"c2"}); }},
      {"erasure", [&] { list_members::empty_trash(*model); }},
  };
  struct Fault {
    std::string name;
    std::function<void(int at)> arm;
  };
  const std::vector<Fault> faults = {
      {"a full disk", [&](int at) { layer.fail_wal_write(at, SQLITE_FULL); }},
      {"a failing write", [&](int at) { layer.fail_wal_write(at, SQLITE_IOERR_WRITE); }},
      {"a failed flush", [&](int at) { layer.fail_wal_flushes(at == 0 ? 1 : 0); }},
  };
  // Whether the status says why a change was not saved.
  const auto told = [&] {
    return std::ranges::any_of(
        std::vector<std::string>{"full", "maybeWritten", "other", "refused"}, [&](const std::string& cause) {
          return model->writing().status().find(phrases::text("save.cause." + cause)) != std::string::npos;
        });
  };
  int runs = 0;
  // The window on a collection of its own, the gesture made with the fault armed, and its tasks finished;
  // what it shows then, what a window opened afresh on the base shows, and whether it said why a change was
  // not saved.
  const auto through = [&](const Kind& kind, const std::function<void()>& arm) {
    const std::string id = shelf("books" + std::to_string(++runs), listed_books());
    open(id);
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
    arm();
    kind.gesture();
    scheduler->run_until_idle();
    layer.fail_wal_write(-1, SQLITE_OK);
    layer.fail_wal_flushes(0);
    const std::string window = shown(*model);
    const bool said = told();
    // As at a relaunch, no connection to the base stays open.
    model->close_collection();
    const auto afresh = AppModel::make(library, scheduler->scheduling());
    afresh->set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
    scheduler->run_until_idle();
    afresh->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
    return std::tuple(window, shown(*afresh), said);
  };
  for (const Kind& kind : kinds) {
    const auto [unfailed, unfailed_afresh, unfailed_said] = through(kind, [] {});
    ASSERT_EQ(unfailed, unfailed_afresh) << kind.name;
    for (const Fault& fault : faults)
      for (int at = 0;; ++at) {
        SCOPED_TRACE(kind.name + ", " + fault.name + " at " + std::to_string(at));
        const int failed = layer.failed();
        const auto [window, afresh, said] = through(kind, [&] { fault.arm(at); });
        if (layer.failed() == failed) break;
        EXPECT_EQ(window, afresh);
        EXPECT_TRUE(model->writing().unsaved().empty());
        if (window != unfailed) {
          EXPECT_TRUE(said) << window;
        }
      }
  }
}

TEST(RetryPauseTest, OnlyWhatCanPassLaterIsTriedAgainWithAGrowingPause) {
  using Case = bridge::BaseProblem::Case;
  struct Row {
    Failure failure;
    int failures;
    std::optional<Milliseconds> pause;
  };
  const std::vector<Row> rows = {
      {{"busy", Case::Busy}, 1, Milliseconds(2'000)},
      {{"busy", Case::Busy}, 2, Milliseconds(4'000)},
      {{"full", Case::Full}, 4, Milliseconds(16'000)},
      {{"closed", Case::Closed}, 6, Milliseconds(60'000)},
      {{"busy", Case::Busy}, 40, Milliseconds(60'000)},
      {{"refused", Case::Refused}, 1, std::nullopt},
      {{"erased", Case::Erased}, 1, std::nullopt},
      {{"read-only", Case::ReadOnly}, 3, Milliseconds(8'000)},
      {{"disk I/O error", Case::MaybeWritten}, 1, Milliseconds(2'000)},
      {{"not JSON", std::nullopt}, 1, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(retry_pause(row.failure, row.failures), row.pause) << row.failure.text;
}

}  // namespace
}  // namespace quillex::app::testing
