// The window's feedback on virtual time (the status line, toasts, fresh marks), its life (closing, creating,
// trashing a collection) and its small helpers.
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

// Deadlines are checked to the millisecond on the virtual clock. "Copied" at 0 would go at 4000,
// but "Pasted" at 3000 moves the end to 7000. Shown again at 6999, it must last until 10999: still
// there at 10998, gone one millisecond later.
TEST_F(WindowTest, AToastLastsFourSecondsFromItsLatestShowing) {
  std::vector<std::string> announced;
  model->writing().set_announce([&](const std::string& text) { announced.push_back(text); });
  const Told<WritingChange> told(model->writing());

  model->writing().show_toast("Copied");
  scheduler->advance(Milliseconds(3'000));
  model->writing().show_toast("Pasted");
  scheduler->advance(Milliseconds(3'999));
  EXPECT_EQ(model->writing().toast(), "Pasted");
  // The same text again tells nobody but is announced again and restarts the count.
  model->writing().show_toast("Pasted");
  scheduler->advance(Milliseconds(3'999));
  EXPECT_EQ(model->writing().toast(), "Pasted");
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(model->writing().toast(), std::nullopt);
  // The three are "Copied", the first "Pasted" and the clearing at the end. The repeated "Pasted"
  // leaves the value unchanged, so it appears only in the announcements below.
  EXPECT_EQ(told.count(WritingChange::Toast), 3u);
  EXPECT_EQ(announced, (std::vector<std::string>{"Copied", "Pasted", "Pasted"}));
}

// The marks of "a" and "b", made at 0, would end at 6000. "c" replaces them at 5000 and must
// outlive that moment: an earlier timer left running would clear it too soon. It is still marked
// at 10999 and gone at 11000.
TEST_F(WindowTest, FreshMarksAreReplacedNotAddedAndGoAfterSixSeconds) {
  model->writing().mark_fresh({"a", "b"});
  scheduler->advance(Milliseconds(5'000));
  model->writing().mark_fresh({"c"});
  scheduler->advance(Milliseconds(5'999));
  EXPECT_EQ(model->writing().fresh_cards(), std::set<std::string>{"c"});
  scheduler->advance(Milliseconds(1));
  EXPECT_TRUE(model->writing().fresh_cards().empty());
  model->writing().mark_fresh({"d"});
  // An empty set replaces like any other, so "d" goes at once, with no time passing.
  model->writing().mark_fresh({});
  EXPECT_TRUE(model->writing().fresh_cards().empty());
}

TEST_F(WindowTest, AWindowLetsGoOfItsCollectionAndForgetsNothingItMustKeep) {
  open(demo("demo", 4));
  // The clock does not move between this and the closing, so the debounced filtering is still
  // pending when the collection goes.
  model->showing().set_search("x");
  model->set_selected_cards({model->rows().all()[0].id});
  model->close_collection();
  EXPECT_FALSE(model->collection().store());
  EXPECT_FALSE(model->collection().id());
  EXPECT_FALSE(model->rows().source());
  EXPECT_TRUE(model->rows().all().empty() && model->rows().shown().empty() &&
              model->rows().table_columns().empty());
  EXPECT_TRUE(model->chosen().selected().empty());
  EXPECT_FALSE(model->collection_entry());
  // The search and the sidebar's choice stay; the filtering asked before closing never lands.
  EXPECT_EQ(model->rows().search(), "x");
  EXPECT_TRUE(model->rows().sidebar_selection());
  // Well past the quarter of a second a search waits, so a filtering that had survived the closing
  // would have run by now.
  scheduler->advance(Milliseconds(1'000));
  EXPECT_TRUE(model->rows().shown().empty());
}

// The status line says only what still holds: the line of the rows counts them as they change, a word on
// a card goes when other cards are chosen, a change's outcome when it is undone, and all of it with the
// collection.
TEST_F(WindowTest, TheStatusLineSaysOnlyWhatStillHolds) {
  Shelf books;
  books.family("B", "Book", 1).field("T", "B", "Title", "text", 1).field("C", "B", "Cover", "image", 2);
  books.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
  books.card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}});
  open(shelf("books", books));
  keep_undo();
  model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
  scheduler->run_until_idle();
  // Only the start of the line is compared, because the elapsed time follows it. The status is
  // read at each call, so the same check serves after every step.
  const auto counts = [&](int cards) {
    return model->writing().status().starts_with("Book: " + std::to_string(cards) + ", in ");
  };
  const auto undo = [&] {
    manager->undo();
    scheduler->run_until_idle();
  };
  EXPECT_TRUE(counts(2)) << model->writing().status();

  card_rows::new_card(*model);
  scheduler->run_until_idle();
  EXPECT_TRUE(counts(3)) << model->writing().status();
  undo();
  EXPECT_TRUE(counts(2)) << model->writing().status();

  model->set_selected_cards({"c1"});
  const std::filesystem::path letter = folder_ / "letter.jpg";
  // The name ends like a picture's but the bytes are plain text, so the refusal has to come from
  // the content.
  std::ofstream(letter) << "Dear reader,\n";
  const Field cover = *std::ranges::find(model->collection().fields(), "C", &Field::id);
  card_images::put_images(*model, {ImageInput::file(letter.string())}, cover, "c1", model->collection().id());
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), "This is not an image.");
  // No task is run before the next check: choosing another card must itself bring back the line of
  // the rows.
  model->set_selected_cards({"c2"});
  EXPECT_TRUE(counts(2)) << model->writing().status();

  card_changes::trash(*model, {"c2"});
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), "Cards moved to the trash: 1");
  // The outcome of the trashing no longer holds once undone, and the count is 2 again because c2
  // is back among the rows.
  undo();
  EXPECT_TRUE(counts(2)) << model->writing().status();

  model->close_collection();
  EXPECT_EQ(model->writing().status(), "");
}

TEST_F(WindowTest, CreatingACollectionWaitsForTheLibrarysAnswerThenOpensIt) {
  // The creation work below makes nothing itself. The collection is prepared here so that the
  // answer "made" names one that can be opened, with its 3 cards.
  demo("made", 3);
  AppLibrary::Created answer;
  // The work only stores the callback, which lets the test choose when the library answers. The
  // count of 3 gives the status its number of cards; a count of 0 gives the collection's name
  // instead, as in the refused creations below.
  create_collection(*model, "Mine", 3,
                    [&](AppLibrary&, AppLibrary::Created done) { answer = std::move(done); });
  EXPECT_TRUE(model->sheets().busy());
  EXPECT_EQ(model->writing().status(), "Creating the cards (3)…");
  scheduler->run_until_idle();
  ASSERT_TRUE(answer);
  // Asked and not yet answered: the sheet stays shut and nothing is open.
  scheduler->advance(Milliseconds(2'500));
  EXPECT_TRUE(model->sheets().busy());
  model->sheets().show(Sheet::CreatingCollection, true);
  EXPECT_FALSE(model->sheets().shown(Sheet::CreatingCollection));
  std::vector<std::string> said;
  // The opening that follows replaces the status, so its successive texts are collected and the
  // first one is checked.
  auto token = model->writing().observe([&](WritingChanges changed) {
    if (changed.has(WritingChange::Status)) said.push_back(model->writing().status());
  });
  // Called directly, with no task run before the next check: the sheets stop being busy within the
  // answer itself. The 2'500 ms advanced while waiting are the "2.5 s" of the message.
  answer(std::string("made"));
  EXPECT_FALSE(model->sheets().busy());
  // Then opening it takes the status line over.
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "“Mine” created in 2.5 s");
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().id(), "made");
  EXPECT_EQ(model->rows().shown().size(), 3u);
  model->sheets().show(Sheet::CreatingCollection, true);
  EXPECT_TRUE(model->sheets().shown(Sheet::CreatingCollection));
}

TEST_F(WindowTest, ACreationRefusedOrThrownIsReportedAndOpensNothing) {
  const std::vector<std::pair<CreationWork, std::string>> cases = {
      {[](AppLibrary&, AppLibrary::Created done) { done(std::unexpected(std::string("no room"))); },
       "no room"},
      // What a creation throws is for developers: the status says it in the interface's words.
      {[](AppLibrary&, AppLibrary::Created) { throw std::runtime_error("no disk"); }, "an unexpected error"},
      {demo_work(*model, 5), "no collections are made here"}};
  // One window goes through all the cases, so each failure must leave it ready to start the next
  // creation.
  for (const auto& [work, error] : cases) {
    create_collection(*model, "Broken", 0, work);
    EXPECT_EQ(model->writing().status(), "Creating “Broken”…");
    scheduler->run_until_idle();
    EXPECT_FALSE(model->sheets().busy());
    EXPECT_EQ(model->writing().status(), "The collection could not be created: " + error);
    EXPECT_FALSE(model->collection().id());
  }
}

TEST_F(WindowTest, AWindowClosedBeforeTheAnswerOpensNothingAndTheAnswerIsHarmless) {
  demo("made", 1);
  AppLibrary::Created answer;
  create_collection(*model, "Mine", 0,
                    [&](AppLibrary&, AppLibrary::Created done) { answer = std::move(done); });
  scheduler->run_until_idle();
  ASSERT_TRUE(answer);
  // The window is destroyed while the test still holds the callback, so the answer must not rely
  // on the window being alive.
  model.reset();
  answer(std::string("made"));
  // Zero means that the late answer queued no task at all, not even one that would find the window
  // gone.
  EXPECT_EQ(scheduler->run_until_idle(), 0u);
}

TEST_F(WindowTest, TrashingACollectionMarksItsLineAndReadsTheListAgain) {
  const std::string meta = (folder_ / "meta.sqlite").string();
  bridge::CollectionBase::open(meta, false);
  library->set_meta(std::make_shared<core_services::CollectionStore>(meta, false));
  trash_collection(*model, "nowhere");
  EXPECT_EQ(library->refreshes, 1);
  EXPECT_EQ(library->changes, 1);
  EXPECT_FALSE(model->writing().save_trouble());
}

TEST(ModelHelpersTest, ElapsedTimeAndDayKey) {
  // Milliseconds are kept below 2000, negative values included; from there on, seconds with one
  // decimal. 2050 lies halfway and gives "2.0 s", while 2051 gives "2.1 s".
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {-5, "-5 ms"},    {845, "845 ms"},  {1'999, "1999 ms"}, {2'000, "2.0 s"},
      {2'050, "2.0 s"}, {2'051, "2.1 s"}, {12'345, "12.3 s"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(elapsed_text(0, ms), text);
  // Half an hour after midnight in Paris, while the UTC day is still the previous one.
  const char* const zone = std::getenv("TZ");
  // Copied before TZ is changed, since setenv may invalidate the text getenv points to. Afterwards
  // the pointer only tells whether the variable was set.
  const std::string was = zone ? zone : "";
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  // The instant is 23:30 UTC on 2024-12-31, which is 00:30 on 2025-01-01 in Paris, one hour ahead
  // in winter.
  EXPECT_EQ(today_key(1'735'687'800'000), "2025-01-01");
  // A variable that was not set is removed rather than set to an empty text, and tzset then makes
  // the C library read the zone again, so later tests in the process keep their own.
  if (zone)
    ::setenv("TZ", was.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace quillex::app::testing
