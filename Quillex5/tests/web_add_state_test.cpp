// The add-from-the-web model on virtual time, over a real collection base and a local HTTPS server.
#include "Quillex5/model/web/web_add_state.hpp"

#include <filesystem>

#include "Quillex5/model/browsing/sidebar_asks.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/shipped_roles.hpp"
#include "Quillex5/model/web/scanned_for_web.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_flash.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/sheets.hpp"
#include "Quillex5/tests/web_add_fixture.hpp"

namespace quillex::app {
namespace {

using WebAddStateTest = testing::WebAddTest;

// Drives the state behind the add sheet through whole user journeys and reads back what its parts
// then hold. A test makes a state for a family, searches, scans or chooses, then turns the virtual
// scheduler. Requests wait for that turn, so checks before run_until_idle see work still loading
// and checks after it see the settled result. Hits ticked in a search and hits settled from a
// scanned code meet in one choice, which an add then writes as cards. States made in the same test
// share its preferences, so a tick or a remembered family saved through one is seen by the next.
TEST_F(WebAddStateTest, OpensOnTheRememberedFamilyWithItsTickedSourcesInTheUsersOrder) {
  // The stored order turns the default around: with no order saved the BnF comes first, as the
  // text search test shows. The unknown id nowhere adds no third entry, and bnf, which the list
  // leaves out, still follows the sources it names.
  defaults->set_text("webSourceOrder", "openlibrary\nnowhere\n");
  auto books = state("B");
  EXPECT_EQ(books->sources().family_id(), "B");
  EXPECT_EQ(books->sources().category(), "book");
  ASSERT_EQ(books->searching().results().size(), 2u);
  EXPECT_EQ(books->searching().results()[0].source.id, "openlibrary");
  EXPECT_EQ(books->searching().results()[1].source.id, "bnf");
  EXPECT_FALSE(books->searching().results()[0].loading);
  EXPECT_EQ(books->sources().labels().at("t"), "Title");

  // The untick is saved while the state is open. It shows once family B is back at the next
  // reading of the sources, without a new state being made.
  save_web_source_choice(*defaults, "openlibrary", false);
  // Family X has no category, so there is nothing to look sources up by: no search is possible and
  // no source is offered.
  books->set_family_id("X");
  EXPECT_EQ(defaults->text("webFamily.web"), "X") << "a family chosen in the sheet is remembered";
  EXPECT_EQ(books->sources().category(), std::nullopt);
  EXPECT_FALSE(books->searching().can_search());
  EXPECT_FALSE(books->sources().category_has_sources());
  books->set_family_id("B");
  EXPECT_EQ(books->sources().sources().size(), 1u) << "only the BnF stays ticked";
  EXPECT_TRUE(books->sources().category_has_sources());

  // This replaces the whole stored text, the earlier untick of openlibrary included. As maybe is
  // not a valid tick, the defaults apply and both sources are back, so the count goes from 1 to 2.
  defaults->set_text("webSourceChoices", "openlibrary=maybe\n");
  EXPECT_EQ(books->sources().sources().size(), 2u) << "ticks not all of their form give the defaults";
  EXPECT_EQ(state("gone")->sources().family_id(), "B") << "a family that is gone gives the first";
}

// Another family empties every part at once: the sheet hears it once, with what changed in each part, and
// each part's own views once.
TEST_F(WebAddStateTest, AnOperationAcrossPartsIsToldOnceWithWhatChangedInEachPart) {
  auto books = state();
  // A scan is put in the basket first so that the change of family has something to empty there.
  books->scans().add_scan("Not a code", false);
  std::vector<Changes<WebChoiceChange>> chosen;
  const auto token =
      books->choice().observe([&](Changes<WebChoiceChange> changed) { chosen.push_back(changed); });
  // Notices from the setup above are dropped, so the single one counted below can come from
  // set_family_id alone.
  notices.clear();
  books->set_family_id("V");
  ASSERT_EQ(notices.size(), 1u);
  for (const WebAddChange kind : {WebAddChange::Family, WebAddChange::Results, WebAddChange::Badges,
                                  WebAddChange::Chosen, WebAddChange::Scans})
    EXPECT_TRUE(notices[0].has(kind)) << static_cast<int>(kind);
  // No add is running, so that part does not change and must not be reported with the others.
  EXPECT_FALSE(notices[0].has(WebAddChange::Adding));
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_EQ(books->sources().family_id(), "V");
}

TEST_F(WebAddStateTest, ATextSearchFillsEachSourceAsItAnswersAndAFailingOneKeepsItsTrouble) {
  auto books = state();
  // The spaces around the query are there to be trimmed: the text searched is Dune, as
  // searched_text shows below.
  books->searching().set_query("  Dune ");
  books->submit();
  ASSERT_EQ(books->searching().results().size(), 2u);
  // Both entries exist before any source has answered. The sheet can show a waiting row for each
  // because submit fills the list at once and leaves the requests to the scheduler.
  EXPECT_TRUE(books->searching().results()[0].loading && books->searching().results()[1].loading);
  scheduler->run_until_idle();

  // Without a saved order the BnF is entry 0 and Open Library entry 1. The BnF's failure stays in
  // its own entry and does not touch the hits of the other.
  const WebResults& bnf = books->searching().results()[0];
  const WebResults& library = books->searching().results()[1];
  EXPECT_EQ(books->searching().searched_text(), "Dune");
  EXPECT_FALSE(bnf.loading);
  ASSERT_TRUE(bnf.trouble);
  EXPECT_EQ(web_trouble_text(*bnf.trouble, bnf.source), "BnF answered with an error (500).");
  EXPECT_EQ(titles(library.hits), (std::vector<std::string>{"Dune", "Dune Messiah"}));
  // Two hits but one thumbnail: Dune came without a cover, so there was nothing to fetch for it.
  // The sort by image below rests on this difference.
  EXPECT_EQ(books->completions().thumbnails().size(), 1u) << "the cover of Dune Messiah, fetched once";

  // Sorting by image puts hits with a cover first, so Dune Messiah passes Dune although its source
  // listed it second. Sorting by source gives the source's own order back.
  EXPECT_EQ(titles(books->searching().sorted_hits(WebSort::Image)),
            (std::vector<std::string>{"Dune Messiah", "Dune"}));
  EXPECT_EQ(titles(books->searching().sorted_hits(WebSort::Oldest)),
            (std::vector<std::string>{"Dune", "Dune Messiah"}));
  EXPECT_EQ(titles(books->searching().sorted_hits(WebSort::Newest)),
            (std::vector<std::string>{"Dune Messiah", "Dune"}));
  EXPECT_EQ(titles(books->searching().sorted_hits(WebSort::Source)),
            (std::vector<std::string>{"Dune", "Dune Messiah"}));

  // Hit 1 is Dune Messiah in the order of the source; the sorted lists above are results of their
  // own and leave the stored hits as they were.
  const std::optional<bridge::WebPreview> preview = books->sources().preview(library.hits[1]);
  ASSERT_TRUE(preview);
  ASSERT_FALSE(preview->values.empty());
  EXPECT_EQ(preview->values[0].text, "Dune Messiah");
}

TEST_F(WebAddStateTest, ANewerSearchDropsThePagesOfTheOlder) {
  auto books = state();
  books->searching().search("Dune");
  // Only the background half runs here: the request for Dune is made, while its page still waits
  // for its turn on the main side. The next search therefore has a finished but undelivered page
  // to discard, not just an unsent request.
  scheduler->run_background();
  books->searching().search("Lune");
  scheduler->run_until_idle();
  // If the late page were let in, Dune's titles would stand here under the text Lune.
  EXPECT_EQ(titles(books->searching().results()[1].hits), (std::vector<std::string>{"Lune"}));
  EXPECT_EQ(books->searching().searched_text(), "Lune");
}

// The keys are read in the background when the sheet opens: a search asked before they came waits for its
// source's key and goes with it, and one superseded meanwhile is never sent.
TEST_F(WebAddStateTest, ASearchAskedBeforeTheKeyCameWaitsForItAndASupersededOneIsNeverSent) {
  // The scheduler has not run since the state was made, so the keys are still unread when both
  // searches are asked.
  auto films = state("V");
  films->searching().search("Sulaco");
  films->searching().search("Alien");
  ASSERT_EQ(films->searching().results().size(), 2u);
  // This refers to the state's own entry, so the checks after the scheduler has run read its
  // settled content through the same name.
  const WebResults& tmdb = films->searching().results()[0];
  ASSERT_EQ(tmdb.source.id, "tmdb");
  EXPECT_TRUE(tmdb.loading);
  scheduler->run_until_idle();

  // The message after the arrows is built only if the check fails, which is when trouble holds a
  // value. Reading it there is therefore not reading an empty optional.
  EXPECT_FALSE(tmdb.trouble) << web_trouble_text(*tmdb.trouble, tmdb.source);
  EXPECT_EQ(titles(tmdb.hits), (std::vector<std::string>{"Alien"}));
  // The requests themselves are looked at, since the hits alone could not tell a search that was
  // never sent from one whose answer was thrown away.
  for (const Received& searched : asked("/3/search/movie"))
    EXPECT_EQ(searched.target.find("Sulaco"), std::string::npos) << "a superseded search was sent";
}

TEST_F(WebAddStateTest, ThumbnailsThatAreNotOfHttpsAreNeverFetched) {
  auto books = state();
  // Making the state may already have reached the server, so the check compares with this count
  // and not with zero.
  const std::size_t before = server.received().size();
  std::vector<bridge::WebHit> hits;
  // The third address has the host and path form of a real Open Library cover and differs in its
  // scheme. It shows that the scheme decides, not the host.
  for (const char* address :
       {"javascript:alert(1)", "data:image/png;base64,AAAA", "http://covers.openlibrary.org/b/id/1-M.jpg"}) {
    bridge::WebHit hit{};
    hit.source = "openlibrary";
    // The address doubles as the id, which keeps the three hits distinct. With one shared id they
    // would be a single result and the count of 3 below could not be reached.
    hit.id = address;
    hit.thumbnail = address;
    hits.push_back(hit);
  }
  books->completions().fetch_thumbnails(hits);
  // A fetch would only be queued by the call above, so the scheduler has to run before an
  // unchanged request count proves anything.
  scheduler->run_until_idle();
  EXPECT_EQ(server.received().size(), before);
  EXPECT_EQ(books->completions().no_thumbnail().size(), 3u);
  for (const bridge::WebHit& hit : hits) EXPECT_EQ(books->completions().has_image(hit), false);
}

TEST_F(WebAddStateTest, ATypedCodeGoesToTheBasketAndSettlesOnItsOneResult) {
  auto books = state();
  // A valid ISBN-13 written with dashes: the first twelve digits, weighted 1 and 3 in turn, sum to
  // 55, and the check digit 5 brings that to 60. Being a code, it makes submit fill the basket and
  // clear the field where plain text would start a search.
  books->searching().set_query("978-2-203-00101-5");
  books->submit();
  EXPECT_EQ(books->searching().query(), "");
  ASSERT_EQ(books->scans().list().size(), 1u);
  EXPECT_EQ(books->scans().outcome(books->scans().list()[0]).kind, WebScanOutcome::Kind::Searching);
  // The same book by its older number: drop 978 and the last digit to get 220300101, whose digits
  // weighted 10 down to 2 sum to 65, and the check digit 1 makes 66, a multiple of 11. The basket
  // compares the codes after this conversion, so no second scan appears.
  books->scans().add_scan("2203001011", true);
  EXPECT_EQ(books->scans().list().size(), 1u) << "its ISBN-10 is the same book";
  // Text that is no code is kept as a scan too, so the user sees what was read. It ends as
  // NotACode instead of being dropped.
  books->scans().add_scan("Not a code", false);
  scheduler->run_until_idle();

  ASSERT_EQ(books->scans().list().size(), 2u);
  const WebScanOutcome outcome = books->scans().outcome(books->scans().list()[0]);
  // The code found exactly one result, so it was chosen without the user ticking it. The assertion
  // must come before the next line, which reads the hit that a chosen outcome carries.
  ASSERT_EQ(outcome.kind, WebScanOutcome::Kind::Chosen);
  EXPECT_EQ(outcome.hit->title, "Objectif Lune");
  EXPECT_EQ(books->scans().outcome(books->scans().list()[1]).kind, WebScanOutcome::Kind::NotACode);
  const std::vector<WebBasketLine> lines = books->scans().basket_lines();
  ASSERT_EQ(lines.size(), 2u);
  // A line takes its id from what it stands for. Once settled it is named by the source and id of
  // its result, and a scan without a result is named by the scan itself.
  EXPECT_EQ(lines[0].id(), "item/openlibrary/" + outcome.hit->id);
  EXPECT_EQ(lines[1].id(), "code/" + books->scans().list()[1].id);

  // The line joins a scan and its chosen result, so removing it has to take both away. The scan
  // left over is the text that was no code.
  books->scans().remove_line(lines[0]);
  EXPECT_TRUE(books->choice().chosen().empty()) << "removing the scan's line takes its result out";
  EXPECT_EQ(books->scans().list().size(), 1u);
}

TEST_F(WebAddStateTest, AddsTheChosenResultsAsCardsInOneUndoStepWithTheirCovers) {
  auto books = state();
  // The two results come by different roads: the code settles on its own result, while Dune
  // Messiah is ticked by hand from the search. Both end in the same choice and are added together.
  books->scans().add_scan("9782203001015", false);
  books->searching().search("Dune");
  scheduler->run_until_idle();
  books->choice().toggle_choice(books->searching().results()[1].hits[1]);
  ASSERT_EQ(books->choice().chosen().size(), 2u);
  // An optional tells an add that never reported its end from one that ended incompletely, since
  // false is also an answer the callback can give.
  std::optional<bool> finished;
  books->adding().set_finished([&](bool whole) { finished = whole; });
  const std::int64_t before = model->collection().store()->card_count("B");

  // The add marks itself as running before it returns. That is why a second call is refused at
  // once and the progress already reads 0 of 2 with the scheduler not yet turned.
  ASSERT_TRUE(books->adding().add());
  EXPECT_FALSE(books->adding().add()) << "one add at a time";
  EXPECT_EQ(books->adding().progress(), (std::pair<std::int64_t, std::int64_t>(0, 2)));
  scheduler->run_until_idle();

  EXPECT_EQ(finished, true);
  EXPECT_EQ(books->adding().progress(), std::nullopt);
  // A completed add empties the basket, both the chosen results and the scans they came from. A
  // stopped one leaves it alone, as a later test checks.
  EXPECT_TRUE(books->choice().chosen().empty());
  EXPECT_TRUE(books->scans().list().empty());
  EXPECT_EQ(model->collection().store()->card_count("B"), before + 2);
  EXPECT_EQ(model->chosen().selected().size(), 2u) << "the new cards are chosen in the window";
  // The hit still shown in the results now counts as known to the collection, without the search
  // being asked again.
  EXPECT_TRUE(books->sources().is_known(books->searching().results()[1].hits[1]));
  const std::filesystem::path images = folder_ / "collections" / "web.images";
  // Covers may lie in subfolders, so the walk is recursive and counts files alone. The check asks
  // for at least two because it does not fix what else the folder may hold.
  std::size_t stored = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(images))
    stored += entry.is_regular_file() ? 1 : 0;
  EXPECT_GE(stored, 2u) << "both covers are stored";

  ASSERT_TRUE(manager->can_undo());
  EXPECT_EQ(manager->undo_action_name(), "Add from the Web");
  // One undo takes the count from before + 2 back to before. Had each card been its own step, one
  // card would remain.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store()->card_count("B"), before);
}

// The counts the add tells from its thread reach the state in order, and the add ends after them.
TEST_F(WebAddStateTest, TheCountsOfAnAddReachTheStateInOrderBeforeItsEnd) {
  auto books = state();
  books->searching().search("Dune");
  scheduler->run_until_idle();
  // Nothing is chosen yet, so toggling the list chooses both hits. This gives the total of 2 in
  // the counts below.
  books->choice().toggle_chosen(books->searching().results()[1].hits);
  using Count = std::optional<std::pair<std::int64_t, std::int64_t>>;
  std::vector<Count> told;
  // The progress is read inside the observer, so each entry is what a view would see at the moment
  // it is told. Reading it after the run would show just the final empty value.
  const auto token = books->adding().observe([&](Changes<WebAddingChange> changed) {
    if (changed.has(WebAddingChange::Adding)) told.push_back(books->adding().progress());
  });
  ASSERT_TRUE(books->adding().add());
  scheduler->run_until_idle();
  // The first pair is told when the add starts, the next two as the results are dealt with, and
  // the empty value marks the end. An end that overtook a count would leave an open sheet showing
  // progress for an add that is over.
  EXPECT_EQ(told, (std::vector<Count>{std::pair(0, 2), std::pair(1, 2), std::pair(2, 2), std::nullopt}));
}

TEST_F(WebAddStateTest, AStoppedAddWritesNothingAndKeepsTheBasket) {
  auto books = state();
  books->searching().search("Dune");
  scheduler->run_until_idle();
  books->choice().toggle_chosen(books->searching().results()[1].hits);
  const std::int64_t before = model->collection().store()->card_count("B");
  ASSERT_TRUE(books->adding().add());
  // The stop comes before the scheduler has turned, so none of the add's background work has
  // begun.
  books->adding().stop_add();
  scheduler->run_until_idle();
  EXPECT_EQ(books->adding().progress(), std::nullopt);
  // Both results stay chosen, so the user can start the add again without searching for them.
  EXPECT_EQ(books->choice().chosen().size(), 2u);
  EXPECT_EQ(model->collection().store()->card_count("B"), before);
  // With nothing written there must be no undo step either, or the user could undo an action that
  // changed nothing.
  EXPECT_FALSE(manager->can_undo());
}

TEST_F(WebAddStateTest, ASelectionIsChosenUnlessAllOfItIsChosenThenItIsRemoved) {
  // One row of the table: what is chosen beforehand in that order, what is selected in the list,
  // the menu's wording, and the choice left after the toggle. Order matters in chosen and after,
  // as the choice keeps the order in which results were added.
  struct SelectionCase {
    std::vector<std::string> chosen, selected;
    std::string title;
    std::vector<std::string> after;
  };
  // In the second row Dune is already chosen, so the toggle appends Dune Messiah alone, yet the
  // title says 2 because it counts the selection and not the changes. In the first row Dune
  // Messiah comes first, since the selection is taken in the order shown and not in the order of
  // the names listed.
  const std::vector<SelectionCase> cases{
      {{}, {"Dune", "Dune Messiah"}, "Choose the selection (2)", {"Dune Messiah", "Dune"}},
      {{"Dune"}, {"Dune", "Dune Messiah"}, "Choose the selection (2)", {"Dune", "Dune Messiah"}},
      {{"Dune Messiah", "Dune"}, {"Dune", "Dune Messiah"}, "Remove the selection (2)", {}},
      {{"Dune Messiah", "Dune"}, {"Dune"}, "Remove the selection (1)", {"Dune Messiah"}},
  };
  auto books = state();
  books->searching().search("Dune");
  scheduler->run_until_idle();
  const std::vector<bridge::WebHit> shown = books->searching().sorted_hits(WebSort::Image);
  ASSERT_EQ(titles(shown), (std::vector<std::string>{"Dune Messiah", "Dune"}));
  // Returns a copy of the shown hit with that title. The title must be among those shown, since
  // the search result is dereferenced directly.
  const auto named = [&](const std::string& title) {
    return *std::ranges::find(shown, title, &bridge::WebHit::title);
  };
  for (const SelectionCase& selection : cases) {
    SCOPED_TRACE(selection.title + " with " + std::to_string(selection.chosen.size()) + " chosen");
    // Empties the choice between rows: toggling all that is chosen removes all of it. A copy is
    // passed because the call changes the very list it would otherwise be reading.
    books->choice().toggle_chosen(std::vector(books->choice().chosen()));
    for (const std::string& title : selection.chosen) books->choice().toggle_choice(named(title));
    // A key that matches no shown result is mixed in, as happens when a selection outlives the
    // results it was made on.
    std::set<std::string> keys{"gone:key"};
    for (const std::string& title : selection.selected) keys.insert(web_hit_key(named(title)));
    const std::vector<bridge::WebHit> selected = books->choice().selected_results(keys, WebSort::Image);
    EXPECT_EQ(selected.size(), selection.selected.size()) << "a key no longer shown is ignored";
    // The title carries a marker for its keyboard shortcut, which is taken out before the wording
    // is compared.
    EXPECT_EQ(phrases::without_access_key(books->choice().selection_title(selected)), selection.title);
    books->choice().toggle_chosen(selected);
    EXPECT_EQ(titles(books->choice().chosen()), selection.after);
  }
}

TEST_F(WebAddStateTest, AFilmWithoutImageIsCompletedBySecondSourceBeforeItIsAdded) {
  auto films = state("V");
  ASSERT_EQ(films->sources().sources().size(), 2u);
  films->searching().search("Alien");
  scheduler->run_until_idle();
  const auto bnf = std::ranges::find_if(films->searching().results(),
                                        [](const WebResults& entry) { return entry.source.id == "bnf"; });
  ASSERT_NE(bnf, films->searching().results().end());
  ASSERT_FALSE(bnf->hits.empty());
  // A copy of the hit as the BnF gave it. The checks below compare against it to tell the plain
  // result from the completed one.
  const bridge::WebHit film = bnf->hits[0];
  // Completions are kept by the key of the hit and were started by the search itself: nothing here
  // asks for one.
  const auto fill = films->completions().fills().find(web_hit_key(film));
  ASSERT_NE(fill, films->completions().fills().end());
  // The result belongs to the BnF while its missing image comes from TMDB, so the card will draw
  // on two sources.
  EXPECT_EQ(fill->second.by, "tmdb");
  ASSERT_EQ(fill->second.step, WebFill::Step::Done);
  EXPECT_TRUE(films->completions().hit_to_add(film).thumbnail.has_value()) << "the poster comes from TMDB";
  // Removing the completion leads hit_to_add back to the result as found. Restoring it works with
  // no turn of the scheduler in between, so it is taken from what was kept and not asked again.
  films->completions().remove_fill(film);
  EXPECT_EQ(films->completions().hit_to_add(film), film);
  films->completions().restore_fill(film);
  EXPECT_NE(films->completions().hit_to_add(film), film);
}

TEST_F(WebAddStateTest, TheCategoryIsOneUndoStepOfTheFamilysLine) {
  EXPECT_EQ(web_category(*model, "X"), std::nullopt);
  set_web_category(*model, "comics", "X");
  EXPECT_EQ(web_category(*model, "X"), "comics");
  EXPECT_EQ(manager->undo_action_name(), "What it holds");
  manager->undo();
  // The undo is followed by a run of the scheduler before the category is read, so any work it
  // queues has finished.
  scheduler->run_until_idle();
  EXPECT_EQ(web_category(*model, "X"), std::nullopt);
  // A known category has a name to show; one without a name is shown by its id, so an unfamiliar
  // value stays visible instead of turning blank.
  EXPECT_EQ(web_category_name("tcg_card"), "Collectible cards");
  EXPECT_EQ(web_category_name("boardgame"), "boardgame");
}

TEST(WebLabels, RolesAreNamedFromTheCatalogueWithItsImportRolesReadOnce) {
  const auto& catalogue = shipped_roles_with_import();
  ASSERT_GT(catalogue.size(), shipped_roles().size());
  // The larger catalogue starts with the shipped roles in their own order and has the import roles
  // after them. Comparing by index checks the order as well as the presence.
  for (std::size_t i = 0; i < shipped_roles().size(); ++i) EXPECT_EQ(catalogue[i].id, shipped_roles()[i].id);
  // The addresses are compared, not the contents: a second call must hand out the same object.
  EXPECT_EQ(&shipped_roles_with_import(), &catalogue) << "read once";
  const auto publisher = role_label(catalogue, "publisher");
  ASSERT_TRUE(publisher);
  // A label equal to the id would mean that the lookup merely echoed its argument.
  EXPECT_NE(*publisher, "publisher");
  EXPECT_FALSE(role_label(shipped_roles(), "publisher")) << "an import role";

  // The second value is a role to look up and the first is the fallback. An unknown role and a
  // missing one both give the fallback, here editor.
  EXPECT_EQ(not_taken_label({"editor", "publisher", std::nullopt}), *publisher);
  EXPECT_EQ(not_taken_label({"editor", "no-such-role", std::nullopt}), "editor");
  EXPECT_EQ(not_taken_label({"editor", std::nullopt, std::nullopt}), "editor");
  bridge::WebBadge badge;
  badge.kind = "author";
  badge.country = "FR";
  // Roles without a label are skipped and leave no gap: the country and the one known role are
  // joined by a single middle dot. When no role is known the country stands alone, without a
  // trailing separator.
  badge.roles = {"no-such-role", "publisher"};
  EXPECT_EQ(badge_details(badge), "FR \u00B7 " + *publisher);
  badge.roles = {"no-such-role"};
  EXPECT_EQ(badge_details(badge), "FR");
}

TEST_F(WebAddStateTest, ARetriedCompletionDropsTheRequestItReplaces) {
  auto films = state("V");
  films->searching().search("Nostromo");
  scheduler->run_until_idle();
  const auto bnf = std::ranges::find_if(films->searching().results(),
                                        [](const WebResults& entry) { return entry.source.id == "bnf"; });
  ASSERT_NE(bnf, films->searching().results().end());
  const bridge::WebHit film = bnf->hits.at(0);
  const WebFill& fill = films->completions().fills().at(web_hit_key(film));
  // The title matches several films, so the completion stops in doubt and offers three candidates
  // instead of picking one.
  ASSERT_EQ(fill.step, WebFill::Step::Doubt);
  ASSERT_EQ(fill.others.size(), 3u);

  // Counted after the first completion has settled, so requests it may have made are not blamed on
  // the steps below.
  const std::size_t before = asked("/3/movie/").size();
  // Choosing a candidate queues a request for that film, and refill replaces it before the
  // scheduler turns. With a turn between the two calls the request would go out and the count
  // would rise.
  films->completions().choose_candidate(fill.others[1], film);
  films->completions().refill(film);
  EXPECT_EQ(films->completions().fills().at(web_hit_key(film)).step, WebFill::Step::Asking);
  scheduler->run_until_idle();
  EXPECT_EQ(asked("/3/movie/").size(), before) << "the film chosen first is never asked";
  // Looked up again by its key instead of using the earlier reference, as the retry may have put a
  // new entry in its place.
  const WebFill& again = films->completions().fills().at(web_hit_key(film));
  EXPECT_EQ(again.step, WebFill::Step::Doubt) << "the completion asked again from the result as found";
  EXPECT_EQ(again.original, film);
}

// BDGest, reached with a token, offers authors.
class WebBadgeFilterTest : public testing::WebAddTest {
 protected:
  // Gives a state already choosing among authors. The category and the tick are saved first so
  // that family X has a source to ask when the state opens. The query is set before narrow because
  // the choice takes its first text from it, which is why the text reads Dupond until something is
  // typed.
  std::shared_ptr<WebAddState> comics() {
    set_web_category(*model, "comics", "X");
    save_web_source_choice(*defaults, "bdgest", true);
    WebAddServices with_token = services("X");
    // Replaces the reading of keys with an answer that is always there, so the source counts as
    // linked whatever it is called.
    with_token.key = [](const std::string&) -> std::optional<std::string> { return "a-token"; };
    auto made = std::make_shared<WebAddState>(model, std::move(with_token));
    made->searching().set_query("Dupond");
    made->badges().narrow("author");
    scheduler->run_until_idle();
    return made;
  }
  // Counts the requests whose body contains the name. The names used in the test do not contain
  // one another, so one search cannot be counted for another.
  std::size_t asked_authors(const std::string& name) {
    std::size_t count = 0;
    for (const testing::Received& request : asked("/mcp"))
      if (request.body.find(name) != std::string::npos) ++count;
    return count;
  }
};

TEST_F(WebBadgeFilterTest, TypingSearchesOncePerPauseReturnAtOnceAndAnOlderNameIsDropped) {
  auto state = comics();
  ASSERT_TRUE(state->badges().choosing());
  ASSERT_EQ(state->badges().choosing()->all_badges().size(), 2u) << "a collective is no author";
  EXPECT_FALSE(state->badges().choosing()->from_field);

  // The pause is 350 ms. Tin at 0 would be due at 350, but Milou typed at 200 moves that to 550.
  // The clock stands at 549 after the second step, where the old text still holds, and the last
  // millisecond sets off the search.
  state->badges().type_badge_filter("Tin");
  scheduler->advance(Milliseconds(200));
  state->badges().type_badge_filter("Milou ");
  scheduler->advance(Milliseconds(349));
  EXPECT_EQ(state->badges().choosing()->text, "Dupond") << "the pause starts again with each change";
  scheduler->advance(Milliseconds(1));
  // The trailing space typed after Milou is trimmed before the name is kept and searched.
  EXPECT_EQ(state->badges().choosing()->text, "Milou");
  EXPECT_EQ(asked_authors("Tin"), 0u) << "one search per pause";
  EXPECT_EQ(asked_authors("Milou"), 1u);

  // Return takes the name over at once and marks the source as loading, but the request itself
  // still waits for the scheduler. The next name can therefore replace it before it is sent.
  state->badges().submit_badge_filter(" Haddock ");
  EXPECT_EQ(state->badges().choosing()->text, "Haddock") << "Return does not wait";
  EXPECT_TRUE(state->badges().choosing()->results[0].loading);
  state->badges().submit_badge_filter("Tournesol");
  scheduler->run_until_idle();
  EXPECT_EQ(asked_authors("Haddock"), 0u) << "the older name's request is dropped";
  EXPECT_EQ(asked_authors("Tournesol"), 1u);
  EXPECT_EQ(state->badges().choosing()->text, "Tournesol");
  EXPECT_FALSE(state->badges().choosing()->results[0].loading);

  state->badges().submit_badge_filter("Tournesol");
  // Counting the queued background work catches a needless search before it is sent, without
  // turning the scheduler.
  EXPECT_EQ(scheduler->background_count(), 0u) << "the same name searches nothing";
  state->badges().close_choice();
  EXPECT_FALSE(state->badges().choosing());
  EXPECT_EQ(state->badges().narrowing(), std::nullopt);
}

TEST_F(WebAddStateTest, ALineFlashesTwiceOnlyWhenItsCodeHasJustSettled) {
  auto books = state();
  books->scans().add_scan("Not a code", false);
  books->scans().add_scan("9782203001015", false);
  scheduler->run_until_idle();
  const std::vector<WebBasketLine> lines = books->scans().basket_lines();
  ASSERT_EQ(lines.size(), 2u);
  // The time comes from the virtual clock, so how long the test really takes cannot move a line
  // out of the period in which it counts as just settled.
  const std::int64_t now = scheduler->now();
  EXPECT_FALSE(books->scans().settled_lately(lines[0], now)) << "a text that is no code never settles";
  EXPECT_TRUE(books->scans().settled_lately(lines[1], now));
  EXPECT_FALSE(books->scans().settled_lately(lines[1], now + 1000));
  EXPECT_TRUE(web_outcome_warns(WebScanOutcome::Kind::Several));
  EXPECT_FALSE(web_outcome_warns(WebScanOutcome::Kind::Chosen));

  std::vector<bool> seen;
  WebFlash flash(scheduler->scheduling().main, [&](bool lit) { seen.push_back(lit); });
  flash.start();
  // Five steps bring four changes: lit and dark, twice. The long last step shows that no third
  // flash follows.
  for (const int step : {150, 600, 150, 600, 5000}) scheduler->advance(Milliseconds(step));
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  // The same flash can be started again after it has run out. Cancelling must also stop its
  // pending steps, or one of them would light the line during the second that follows.
  flash.start();
  flash.cancel();
  scheduler->advance(Milliseconds(1000));
  EXPECT_FALSE(flash.lit()) << "a cancelled flash ends dark";
}

TEST_F(WebAddStateTest, TheFamilysMenuOpensTheSheetOnceTheFamilyIsShown) {
  ASSERT_FALSE(model->sheets().shown(Sheet::AddingFromWeb));
  // Family V is not the one shown yet, so the request is kept until its cards have been read.
  // Opening at once would put the sheet over another family.
  model->part<SidebarAsks>().ask(SidebarAsk::WebAdd, {SidebarKind::Family, "V"});
  EXPECT_FALSE(model->sheets().shown(Sheet::AddingFromWeb)) << "the family's cards are read first";
  scheduler->run_until_idle();
  ASSERT_TRUE(model->collection().family());
  EXPECT_EQ(model->collection().family()->id, "V");
  EXPECT_TRUE(model->sheets().shown(Sheet::AddingFromWeb));
  // The sheet is closed first, otherwise the check after the second request would pass without
  // that request doing anything. This time V is already shown and no turn of the scheduler is
  // needed.
  model->sheets().show(Sheet::AddingFromWeb, false);
  model->part<SidebarAsks>().ask(SidebarAsk::WebAdd, {SidebarKind::Family, "V"});
  EXPECT_TRUE(model->sheets().shown(Sheet::AddingFromWeb)) << "a family shown opens it at once";
}

}  // namespace
}  // namespace quillex::app
