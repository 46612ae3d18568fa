// A card's changes through the window model, on real bases and virtual time: values and items written as
// undoable steps named after their field, rows refreshed, editions cancelled back to their snapshot, new
// cards, typed text kept as drafts, and the floating card's reading.
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/card/card_lines.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

// Builds the base most CardModelTest cases start from: family B with fields T, P, G and S, card c1
// with a title, a price and the one tag "sf", and card c2 with a title alone. The gaps in c2
// matter: tests write a price where there was none, or erase its title to see the fallback.
Shelf priced_and_tagged_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1);
  // The title goes in as a raw line because it carries a role. New cards open with the focus on
  // this field, and the new card test relies on that.
  shelf.lines.tables["fields"]["T"] =
      shelf.line({{"familyId", "B"}, {"label", "Title"}, {"type", "text"}, {"rank", 1}, {"role", "title"}});
  shelf.field("P", "B", "Price", "price", 2).field("G", "B", "Tags", "tags", 3);
  // S holds its default inside an options object. Neither c1 nor c2 has a value for S, so "Hall"
  // in a card can only come from the defaults given to a new card.
  shelf.lines.tables["fields"]["S"] = shelf.line(
      {{"familyId", "B"}, {"label", "Shelf"}, {"type", "text"}, {"rank", 4}, {"options", [] {
                                                                                JSONValue::Object options;
                                                                                options.set("default",
                                                                                            "Hall");
                                                                                return JSONValue(options);
                                                                              }()}});
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}, {"P", 12.5}});
  shelf.card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Watchmen"}});
  // An item's key is card, field and fingerprint of its text, joined by dots. The text is thus
  // part of the identity: the same tag on the same card lands on the same line, and another text
  // makes another line.
  shelf.lines.tables["items"]["c1.G." + core_services::Fingerprint::of("sf")] =
      shelf.line({{"cardId", "c1"}, {"fieldId", "G"}, {"text", "sf"}, {"rank", 1}});
  return shelf;
}

class CardModelTest : public WindowTest {
 protected:
  // Order matters here. The family is chosen and the scheduler run so that the rows are loaded
  // before a test looks at them, undo is in place before the first write, and c1 is chosen last so
  // that a change given no card goes to it.
  void SetUp() override {
    open(shelf("books", priced_and_tagged_books()));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    scheduler->run_until_idle();
    keep_undo();
    model->set_selected_cards({"c1"});
  }
  // The id has to be one of the collection's fields, as the result of the search is dereferenced
  // at once.
  const Field& field(const std::string& id) const {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  }
  // Opens the collection file anew on each call, so a check made through it sees what was really
  // written and not what the window model holds in memory.
  core_services::CardContent stored(const std::string& card) {
    return core_services::CollectionStore(model->context().collection_file("books"), false).content(card);
  }
  // The card must be among the shown rows, or the search result cannot be dereferenced. The text
  // has to equal a whole cell; part of one does not count.
  bool row_shows(const std::string& card, const std::string& text) const {
    const auto& cells = std::ranges::find(model->rows().shown(), card, &CardRow::id)->cells;
    return std::ranges::find(cells, text) != cells.end();
  }
};

TEST_F(CardModelTest, AValueIsOneStepNamedAfterItsFieldAndRefreshesTheRow) {
  ASSERT_EQ(model->rows().shown().size(), 2u);
  // With no card named, the change goes to the chosen one, c1. The checks that follow cover the
  // base, the chosen card and the row, and the scheduler is not run in between: all three are up
  // to date when set_value returns.
  card_changes::set_value(*model, JSONValue("Dune Messiah"), field("T"), std::nullopt);
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune Messiah"));
  EXPECT_EQ(model->chosen().values().at("T"), JSONValue("Dune Messiah"));
  EXPECT_TRUE(row_shows("c1", "Dune Messiah"));
  EXPECT_EQ(manager->undo_action_name(), "typing in “Title”");

  // Erasing writes the tombstone of the line; undo brings the value back.
  card_changes::set_value(*model, std::nullopt, field("T"), "c1");
  EXPECT_FALSE(stored("c1").values.contains("T"));
  // The title went from "Dune" to "Dune Messiah" to erased. The first undo takes back the erasure,
  // the second the typing, and the redo applies the typing again, so each change was a step of its
  // own.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune Messiah"));
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune"));
  manager->redo();
  scheduler->run_until_idle();
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune Messiah"));

  // A price cell reads in the window's currency after the refresh.
  card_changes::set_value(*model, JSONValue(1234.5), field("P"), "c2");
  // 1234.5 is shown with the currency sign in front, two decimals and no thousands separator. c2
  // is not the chosen card, so the refresh also reaches rows outside the selection.
  EXPECT_TRUE(row_shows("c2", "€1234.50"));
}

TEST_F(CardModelTest, ItemsAreRankedTrimmedAndTheMissingOnesTombstoned) {
  // Only the change is built and looked at here; it is not written. Of the four texts, the blank
  // one is dropped, and " a " and "a" share a key once trimmed, which leaves two lines.
  const LineState change =
      card_lines::items_change(*model, {" a ", "", "b", "a"}, "c1", "G", "2026-03-01T10:00:00.000Z");
  const auto& lines = change.tables.at("items");
  ASSERT_EQ(lines.size(), 2u);
  const JSONValue& a = lines.at("c1.G." + core_services::Fingerprint::of("a"));
  EXPECT_EQ(*a.find("text"), JSONValue("a"));
  // Rank 3 belongs to the last "a" of the list: the first would have ranked before "b", which has
  // 2. For a repeated text the later position wins.
  EXPECT_EQ(*a.find("rank"), JSONValue(3));
  EXPECT_EQ(*lines.at("c1.G." + core_services::Fingerprint::of("b")).find("rank"), JSONValue(2));
  // "sf" was on the card and is not in the new list, so it is tombstoned. A tombstone is named by
  // its table, a slash and the key of the line.
  EXPECT_TRUE(change.tombstones.contains("items/c1.G." + core_services::Fingerprint::of("sf")));

  card_changes::set_items(*model, {}, field("G"), std::nullopt);
  // An empty list takes off every tag, and the field then has no entry in the content at all,
  // rather than an empty list.
  EXPECT_FALSE(stored("c1").items.contains("G"));
  EXPECT_EQ(manager->undo_action_name(), "typing in “Tags”");
}

TEST_F(CardModelTest, CancelWritesTheSnapshotBackAsOneStep) {
  WindowCardSource source(*model);
  // Starting the edition takes the snapshot that Cancel later returns to. As long as the card
  // equals it, the edition counts as unchanged and Done is off, with a help text giving the
  // reason.
  source.toggle_editing();
  ASSERT_TRUE(source.edition_entry());
  EXPECT_FALSE(edition_changed(source));
  EXPECT_FALSE(done_enabled(source));
  EXPECT_EQ(done_help(source), phrases::text("card.nothingChangedHelp"));

  // Three kinds of change for Cancel to reverse: a value replaced, a tag added and a value erased.
  // The erased price has to be written again, and the added "desert" has to go.
  card_changes::set_value(*model, JSONValue("Children of Dune"), field("T"), std::nullopt);
  card_changes::set_items(*model, {"sf", "desert"}, field("G"), std::nullopt);
  card_changes::set_value(*model, std::nullopt, field("P"), std::nullopt);
  EXPECT_TRUE(edition_changed(source));
  cancel_edition(source);
  EXPECT_FALSE(source.editing_card());
  const auto back = stored("c1");
  EXPECT_EQ(back.values.at("T"), JSONValue("Dune"));
  EXPECT_EQ(back.values.at("P"), JSONValue(12.5));
  EXPECT_EQ(back.items.at("G"), std::vector<std::string>{"sf"});
  EXPECT_EQ(manager->undo_action_name(), "discarding the changes");
  // Discarding is itself a step that can be undone: after it, the title typed during the edition
  // is back in the base.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Children of Dune"));

  // Nothing changed: Cancel ends the edition and writes no step.
  model->set_selected_cards({"c2"});
  // The name of the last step is remembered instead of spelled out, since what counts is that an
  // unchanged Cancel leaves it as it was.
  const std::string last = manager->undo_action_name();
  source.toggle_editing();
  cancel_edition(source);
  EXPECT_FALSE(source.editing_card());
  EXPECT_EQ(manager->undo_action_name(), last);
}

// Cancel decides what goes back from what the base holds when it writes: a base held by another program
// refuses it with a word of why and the edition stays open, and it is not written later over a change
// arrived meanwhile.
TEST_F(CardModelTest, ACancelRefusedByAHeldBaseIsNotWrittenLaterOverAChangeArrivedMeanwhile) {
  WindowCardSource source(*model);
  source.toggle_editing();
  card_changes::set_value(*model, JSONValue("Children of Dune"), field("T"), std::nullopt);
  const std::string path = model->context().collection_file("books");
  {
    // The inner block limits the hold to the Cancel. It must be released before the other device's
    // title is written to the same file below.
    WriteHold hold(path);
    cancel_edition(source);
  }
  EXPECT_TRUE(source.editing_card());
  EXPECT_EQ(model->writing().status(), "The change was not saved: " + phrases::text("save.cause.busy"));
  // Another device's title arrives before the window could try again.
  Shelf other;
  // A value's key is the card and the field joined by a dot. The extra shelf serves only to make
  // the line; it is not opened as a base.
  LineState arrived;
  arrived.tables["values"]["c1.T"] =
      other.line({{"cardId", "c1"}, {"fieldId", "T"}, {"value", JSONValue("Dune Messiah")}});
  core_services::CollectionStore(path, false).write(arrived, "2026-03-02T10:00:00.000Z", "mac-other");
  // Gives anything left waiting its chance to run. Had the refused Cancel been queued, "Dune"
  // would be written now, over "Dune Messiah".
  scheduler->run_until_idle();
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune Messiah"));
  // The last step is still the typing, so the refused Cancel left no step behind.
  EXPECT_EQ(manager->undo_action_name(), "typing in “Title”");
}

// Cancel takes back what the edition wrote, not what the base holds when it is asked: a title another device
// wrote straight into the base, which the window has not read yet, stays, and the status says so; the price
// the edition changed alone goes back.
TEST_F(CardModelTest, CancelLeavesAChangeWrittenIntoTheBaseThatTheWindowHasNotRead) {
  WindowCardSource source(*model);
  source.toggle_editing();
  card_changes::set_value(*model, JSONValue("Children of Dune"), field("T"), std::nullopt);
  card_changes::set_value(*model, JSONValue(20.0), field("P"), std::nullopt);
  Shelf other;
  LineState arrived;
  arrived.tables["values"]["c1.T"] =
      other.line({{"cardId", "c1"}, {"fieldId", "T"}, {"value", JSONValue("Dune Messiah")}});
  // The scheduler is not run and the card not read again before the Cancel, so the window still
  // believes the title is "Children of Dune" while the base says "Dune Messiah".
  core_services::CollectionStore(model->context().collection_file("books"), false)
      .write(arrived, "2026-03-02T10:00:00.000Z", "mac-other");
  cancel_edition(source);
  EXPECT_FALSE(source.editing_card());
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune Messiah"));
  EXPECT_EQ(stored("c1").values.at("P"), JSONValue(12.5));
  EXPECT_EQ(model->writing().status(), phrases::text("status.keptChangedElsewhere"));
  // The price went from 12.5 to 20 and back, so there is something to undo and the step is
  // recorded, although the title was left alone.
  EXPECT_EQ(manager->undo_action_name(), "discarding the changes");
}

TEST_F(CardModelTest, CancelCommitsTypedTextFirstAndWaitsForQueuedChanges) {
  WindowCardSource source(*model);
  source.toggle_editing();
  auto& fields = typed_text::Fields::shared();
  // Stands in for a text field being typed in. The callback takes itself off the shared list
  // before it commits; it captures this test by reference, so it must not stay enrolled once the
  // test is over.
  fields.enrol("typing", "c1", true, [&] {
    fields.forget("typing");
    std::optional<typed_text::Refusal> refusal;
    typed_text::commit("Dune, typed", field("T"), "c1", *model, refusal);
  });
  // Nothing has been written yet: the text still being typed is enough to make the edition count
  // as changed.
  EXPECT_TRUE(edition_changed(source));
  EXPECT_TRUE(model->part<CardCommands>().can_toggle_editing());
  cancel_edition(source);
  EXPECT_TRUE(fields.states()().empty());
  // The typed text was committed first and then taken back with the rest of the edition. Without
  // that order it could reach the base after the Cancel.
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Dune"));
  EXPECT_FALSE(source.editing_card());

  // While another connection holds the base, the change waits in the queue: Cancel is refused.
  source.toggle_editing();
  {
    // Here the change made before the Cancel is already waiting in the queue, and that alone
    // refuses it, with its own message. In the earlier held test the queue was empty and the
    // Cancel's own write was what failed.
    WriteHold hold(model->context().collection_file("books"));
    card_changes::set_value(*model, JSONValue("Held"), field("T"), std::nullopt);
    ASSERT_FALSE(model->writing().unsaved().empty());
    cancel_edition(source);
    EXPECT_TRUE(source.editing_card());
    EXPECT_EQ(model->writing().status(), phrases::text("card.cancelWaits"));
  }
  // With the hold released, the queue writes its change and empties, and the same Cancel now goes
  // through.
  scheduler->run_until_idle();
  ASSERT_TRUE(model->writing().unsaved().empty());
  cancel_edition(source);
  EXPECT_FALSE(source.editing_card());
}

TEST_F(CardModelTest, RebaseCarriesOutsideChangesIntoTheSnapshot) {
  WindowCardSource source(*model);
  source.toggle_editing();
  // Copies of the card as it stood before the outside write. They have to be taken before the card
  // is read again, because the rebase needs them to tell what came from outside.
  const CardValues before = model->chosen().values();
  const CardItems items_before = model->chosen().items();
  core_services::CollectionStore(model->context().collection_file("books"), false).put_lines([] {
    Shelf shelf;
    shelf.at = "2026-05-01T10:00:00.000Z";
    LineState lines;
    lines.tables["values"]["c1.T"] = shelf.line({{"cardId", "c1"}, {"fieldId", "T"}, {"value", "Synced"}});
    return lines;
  }());
  model->read_chosen_card();
  // Reading the card again brings in "Synced" while the snapshot still says "Dune", so an outside
  // change looks like one made in the edition until the rebase.
  EXPECT_TRUE(edition_changed(source));
  rebase_edition(source, before, items_before);
  EXPECT_FALSE(edition_changed(source));
  cancel_edition(source);
  // With the snapshot moved to "Synced", Cancel finds nothing to take back. Against the old
  // snapshot it would have had "Dune" to restore.
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("Synced"));
}

TEST_F(CardModelTest, ANewCardTakesItsDefaultsOpensOnItsTitleAndCancelPutsItInTheTrash) {
  // The shelf has a single family, so there is just one to offer.
  ASSERT_EQ(card_rows::new_card_families(*model).size(), 1u);
  card_rows::new_card(*model);
  ASSERT_EQ(model->chosen().selected().size(), 1u);
  const std::string card = *model->chosen().selected().begin();
  EXPECT_EQ(manager->undo_action_name(), "new card");
  EXPECT_TRUE(model->chosen().editing());
  EXPECT_EQ(model->chosen().focus(), std::optional<std::string>("T"));
  ASSERT_TRUE(model->chosen().edition());
  // This mark sets the edition apart from that of an existing card: there is no earlier content to
  // go back to, so Cancel moves the card to the trash.
  EXPECT_TRUE(model->chosen().edition()->is_new);
  EXPECT_EQ(stored(card).values.at("S"), JSONValue("Hall"));
  scheduler->run_until_idle();
  EXPECT_NE(std::ranges::find(model->rows().shown(), card, &CardRow::id), model->rows().shown().end());

  // The source is made after the edition was opened by new_card, and Cancel still ends it: the
  // edition lives in the model, not in the source.
  WindowCardSource source(*model);
  cancel_edition(source);
  EXPECT_FALSE(model->chosen().editing());
  scheduler->run_until_idle();
  EXPECT_EQ(std::ranges::find(model->rows().shown(), card, &CardRow::id), model->rows().shown().end());
  EXPECT_TRUE(model->chosen().selected().empty());
  EXPECT_EQ(manager->undo_action_name(), "move to trash");
  EXPECT_EQ(model->writing().status(), phrases::status_trashed(1));
  const auto trashed =
      core_services::CollectionStore(model->context().collection_file("books"), false).trashed_cards();
  EXPECT_NE(std::ranges::find(trashed, card), trashed.end());

  // No new card from the trash.
  model->set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
  scheduler->run_until_idle();
  EXPECT_TRUE(card_rows::new_card_families(*model).empty());
}

TEST_F(CardModelTest, TypedTextIsKeptAsTheChangeItWouldWriteAndForgotten) {
  typed_text::keep("Dune, draft", field("T"), "c1", *model);
  // A draft is counted under the card and the field joined by a dot, the same key as the value it
  // would write.
  EXPECT_EQ(drafts("c1.T"), 1);
  // A refused number keeps nothing, and its commit says why on the status line.
  typed_text::keep("12 €", field("P"), "c1", *model);
  // The currency sign is enough to refuse the text, even in a price field: only the number itself
  // may be typed.
  EXPECT_EQ(drafts("c1.P"), 0);
  std::optional<typed_text::Refusal> refusal;
  typed_text::commit("12 €", field("P"), "c1", *model, refusal);
  EXPECT_EQ(model->writing().status(), "“Price” takes a number: this text was not kept.");
  EXPECT_EQ(stored("c1").values.at("P"), JSONValue(12.5));
  typed_text::forget(field("T"), "c1", *model);
  EXPECT_EQ(drafts("c1.T"), 0);

  // Tags: the pending tag after the card's own; a blank text forgets the draft.
  typed_text::keep_tags("classic", field("G"), "c1", *model);
  EXPECT_EQ(drafts("c1.G"), 1);
  typed_text::keep_tags("  ", field("G"), "c1", *model);
  EXPECT_EQ(drafts("c1.G"), 0);
  // Tags are compared without regard to case. "SF" matches the card's "sf", whose spelling stays,
  // "Desert" is new, and "desert" matches the one just added, which gives sf and Desert.
  EXPECT_TRUE(typed_text::add_tags({"SF", "Desert", "desert"}, field("G"), "c1", *model));
  EXPECT_EQ(stored("c1").items.at("G"), (std::vector<std::string>{"sf", "Desert"}));
  // Taking off a tag the card does not have leaves the others as they are.
  typed_text::remove_tag("absent", field("G"), "c1", *model);
  typed_text::remove_tag("sf", field("G"), "c1", *model);
  EXPECT_EQ(stored("c1").items.at("G"), std::vector<std::string>{"Desert"});
}

// A commit forgets the field's draft itself, and only once its change is kept: written in the base, or held
// by the queue's own draft while another connection holds the base; for a text, a tag and an editor's value.
TEST_F(CardModelTest, ACommitForgetsItsDraftOnlyOnceItsChangeIsKept) {
  std::optional<typed_text::Refusal> refusal;
  // The three ways to commit, run through the same checks: typed text, an added tag, and a value
  // handed over by an editor. The first and the last write the same field.
  const struct {
    std::string field;
    std::function<void(const std::string&)> commit;
  } commits[] = {
      {"T", [&](const std::string& text) { typed_text::commit(text, field("T"), "c1", *model, refusal); }},
      {"G", [&](const std::string& text) { typed_text::add_tags({text}, field("G"), "c1", *model); }},
      {"T", [&](const std::string& text) {
         typed_text::commit_value(JSONValue(text), field("T"), "c1", *model);
       }}};
  int made = 0;
  for (const auto& [id, commit] : commits) {
    const std::string key = "c1." + id;
    SCOPED_TRACE(std::to_string(made));
    // The counter gives each round its own texts, "written 1" and "queued 1" up to 3. The second
    // round's tags therefore sit side by side after "sf", and the title ends as "queued 3".
    const std::string written = "written " + std::to_string(++made);
    typed_text::keep(written, field(id), "c1", *model);
    ASSERT_EQ(drafts(key), 1);
    commit(written);
    // Asked without a key, drafts counts them all, so nothing may be left under another name
    // either.
    EXPECT_EQ(drafts(), 0);

    const std::string queued = "queued " + std::to_string(made);
    typed_text::keep(queued, field(id), "c1", *model);
    {
      WriteHold hold(model->context().collection_file("books"));
      commit(queued);
      ASSERT_EQ(model->writing().unsaved().size(), 1u);
      EXPECT_EQ(drafts(key), 0);
      // While the base is held the text has changed hands: the field's draft is gone, and the
      // queued change keeps one under its own key. At no point may both be missing, or a crash
      // would lose the text.
      EXPECT_EQ(drafts(model->writing().unsaved()[0].draft), 1);
    }
    scheduler->run_until_idle();
    EXPECT_TRUE(model->writing().unsaved().empty());
    EXPECT_EQ(drafts(), 0);
  }
  EXPECT_EQ(stored("c1").values.at("T"), JSONValue("queued 3"));
  EXPECT_EQ(stored("c1").items.at("G"), (std::vector<std::string>{"sf", "written 2", "queued 2"}));
}

TEST_F(CardModelTest, TheFloatingCardReadsItsOwnCard) {
  // The window's chosen card is still c1, so what is read below as c2 cannot come from the
  // selection.
  const auto floating = FloatingCard::make(model);
  floating->show("c2");
  EXPECT_EQ(floating->generation(), 1);
  EXPECT_EQ(floating->title(), "Watchmen");
  EXPECT_EQ(floating->card_family_id(), std::optional<std::string>("B"));
  // Without stored layouts: one field per row on 12 columns, stacked on 4 in the compact kind.
  EXPECT_EQ(floating->layout(false).columns, 12);
  EXPECT_EQ(floating->layout(true).columns, 4);
  EXPECT_EQ(floating->layout(false).tabs.at(0).items.size(), model->collection().fields().size());

  floating->start_editing("T");
  ASSERT_TRUE(floating->edition_entry());
  EXPECT_TRUE(library->editing);
  // Following a selection of just its own card keeps the edition open. With c1 added the edition
  // ends, even though c2 is still selected, and the library's editing flag goes down with it.
  floating->follow({"c2"});
  EXPECT_TRUE(floating->editing_card());
  floating->follow({"c1", "c2"});
  EXPECT_FALSE(floating->editing_card());
  EXPECT_FALSE(library->editing);

  // A card without a title value is titled by its family; an erased card clears but stays shown.
  card_changes::set_value(*model, std::nullopt, field("T"), "c2");
  floating->reload(false);
  EXPECT_EQ(floating->title(), "Books");
  // No card has this id. The floating card keeps the id it was asked to show, but has no fields,
  // and its title is empty rather than that of a family.
  floating->show("gone");
  EXPECT_EQ(floating->shown_card(), std::optional<std::string>("gone"));
  EXPECT_TRUE(floating->card_fields().empty());
  EXPECT_EQ(floating->title(), "");
}

// A card of each field a typed text or a click writes by a rule of its own: a number, a web address, stars.
class TypedFieldsTest : public WindowTest {
 protected:
  // The count starts at 3, while the site and the rating start without a value. Undo is not set
  // up, as these tests do not look at steps.
  void SetUp() override {
    Shelf notes;
    notes.family("N", "Notes", 1);
    notes.field("T", "N", "Title", "text", 1)
        .field("Q", "N", "Count", "number", 2)
        .field("U", "N", "Site", "url", 3)
        .field("R", "N", "Rating", "stars", 4);
    notes.card("n1", "N", "2024-01-01T10:00:00.000Z", {{"T", "Note"}, {"Q", 3}});
    open(shelf("notes", notes));
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "N"});
    scheduler->run_until_idle();
    model->set_selected_cards({"n1"});
  }
  const Field& field(const std::string& id) const {
    return *std::ranges::find(model->collection().fields(), id, &Field::id);
  }
  // Reads n1 from the file, the only card of this base.
  core_services::CardContent stored() {
    return core_services::CollectionStore(model->context().collection_file("notes"), false).content("n1");
  }
};

TEST_F(TypedFieldsTest, ARefusalStandsOnTheStatusLineUntilTheFieldIsWrittenOrItsEditionEnds) {
  // Carried from one commit to the next by the caller. It holds the refusal's message and the
  // status line it replaced, which is how a later commit can put that line back.
  std::optional<typed_text::Refusal> refusal;
  model->writing().set_status("Read 1 card");
  const std::string refused = "“Count” takes a number: this text was not kept.";
  // Refused twice, the line still gives back what it showed before the first refusal.
  for (const std::string typed : {"three", "trois"}) {
    // A refused text is returned as typed, so the field can go on showing it. On the second pass
    // the status line already holds the refusal, yet the remembered line must still be "Read 1
    // card".
    EXPECT_EQ(typed_text::commit(typed, field("Q"), "n1", *model, refusal), typed);
    EXPECT_EQ(model->writing().status(), refused);
    EXPECT_EQ(refusal, (typed_text::Refusal{refused, "Read 1 card"}));
  }
  EXPECT_EQ(stored().values.at("Q"), JSONValue(3));
  // White space is trimmed and a comma is taken as the decimal sign, so " 4,5 " is stored as 4.5.
  // The success also withdraws the refusal and gives the status line back.
  typed_text::commit(" 4,5 ", field("Q"), "n1", *model, refusal);
  EXPECT_EQ(stored().values.at("Q"), JSONValue(4.5));
  EXPECT_EQ(model->writing().status(), "Read 1 card");
  EXPECT_FALSE(refusal);

  // Something said since the refusal stays when the refusal is withdrawn.
  typed_text::commit("x", field("Q"), "n1", *model, refusal);
  model->writing().set_status("Saved");
  // The old line returns only if the refusal is still the one showing. "Saved" has replaced it, so
  // it stays, and the refusal is cleared all the same.
  typed_text::withdraw(refusal, *model);
  EXPECT_EQ(model->writing().status(), "Saved");
  EXPECT_FALSE(refusal);
}

TEST_F(TypedFieldsTest, AWebAddressIsWrittenAndShownCompletedAndAnUnknownOneIsMarked) {
  std::optional<typed_text::Refusal> refusal;
  // The commit returns the text the field should show from now on. For an address that is the
  // completed form, the same one that is stored.
  const std::string shown = typed_text::commit("  example.org/a ", field("U"), "n1", *model, refusal);
  EXPECT_EQ(shown, core_services::WebAddressRule::completed("example.org/a"));
  EXPECT_EQ(stored().values.at("U"), JSONValue(shown));
  // Other texts show as typed, and are written without the white space around them.
  EXPECT_EQ(typed_text::commit(" Dune ", field("T"), "n1", *model, refusal), " Dune ");
  EXPECT_EQ(stored().values.at("T"), JSONValue("Dune"));
  // White space around an address does not count against it, a blank text is not marked, and
  // neither is odd text in a field that is not an address.
  EXPECT_FALSE(typed_text::unrecognized_address(" example.org ", field("U")));
  EXPECT_TRUE(typed_text::unrecognized_address("not an address", field("U")));
  EXPECT_FALSE(typed_text::unrecognized_address("  ", field("U")));
  EXPECT_FALSE(typed_text::unrecognized_address("not an address", field("T")));
}

TEST_F(TypedFieldsTest, TheStarChosenSetsTheCountAndTheLitOneTakesTheStarsOff) {
  WindowCardSource source(*model);
  // Decimals are cut toward zero: -2.5 gives -2, where rounding down would give -3. A huge number
  // is capped, since converting a double beyond the integer's range is undefined in C++. Text and
  // true count as no stars.
  const struct {
    JSONValue value;
    std::int64_t stars;
  } counts[] = {{JSONValue(3.9), 3},
                {JSONValue(-2.5), -2},
                {JSONValue(1e300), 1000000000000000},
                {JSONValue("four"), 0},
                {JSONValue(true), 0}};
  for (const auto& count : counts) {
    card_changes::set_value(*model, count.value, field("R"), "n1");
    EXPECT_EQ(star_count(source, field("R")), count.stars) << count.value.canonical();
  }
  card_changes::set_value(*model, std::nullopt, field("R"), "n1");
  EXPECT_EQ(star_count(source, field("R")), 0);
  card_changes::choose_stars(source, field("R"), 4);
  EXPECT_EQ(stored().values.at("R"), JSONValue(4));
  card_changes::choose_stars(source, field("R"), 2);
  EXPECT_EQ(star_count(source, field("R")), 2);
  // Choosing the count already lit takes the stars off. The value is erased, not set to 0, so the
  // field is missing from the stored card.
  card_changes::choose_stars(source, field("R"), 2);
  EXPECT_FALSE(stored().values.contains("R"));
}

}  // namespace
}  // namespace quillex::app::testing
