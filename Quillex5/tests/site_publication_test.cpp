// The publication of a collection's site from the application: to a folder on virtual time, and to an SFTP
// server started by the test, with its first-connection question and a wrong password; and the site sheet's
// rules over real settings files and a real keyring.
#include "Quillex5/model/site/site_publication.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/site/site_sheet_model.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/site_peers.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using testing::Shelf;

// Whether any file under the folder holds the text.
class SitePublicationTest : public testing::WindowTest {
 protected:
  // Sets up a publication that runs on the fixture's virtual scheduler, so nothing moves until a
  // test runs it. The target folder is made beforehand inside the library's data folder. `ask`
  // stays empty because a folder has no server key or certificate to ask about, and `ended` only
  // counts its calls.
  SitePublicationTest() {
    out = fs::path(library->data_folder()) / "published";
    fs::create_directories(out);
    publication = SitePublication::make({.scheduling = scheduler->scheduling(),
                                         .strings = std::string(QUILLEX_SOURCE_DIR) + "/shared/strings",
                                         .generator = "Quillex test",
                                         .ask = {},
                                         .ended = [this](const SitePublication&) { ++ended; },
                                         .check = {}});
  }

  // Builds equal settings on every call, which lets tests compare a fresh value with the one the
  // publication kept.
  bridge::SiteSettings to_folder() const {
    bridge::SiteSettings settings = bridge::siteDefaultSettings("en");
    settings.destination = bridge::SiteDestination::folder;
    settings.folder = out.string();
    return settings;
  }

  // Saves the settings where the core reads them, as the sheet does, then starts the publication.
  void start(const bridge::SiteSettings& settings, const std::string& collection = "c1") {
    bridge::saveSiteSettings(SitePublication::site_folder(library->data_folder(), collection), settings);
    publication->publish(model, collection, "Shelf", settings, std::nullopt);
  }
  // Publishes and lets the run end; the state it ended in.
  const SitePublication::State& publish(const bridge::SiteSettings& settings) {
    // The reference returned is to the publication's live state. A pointer taken into it with
    // `get_if` must be read before the next run starts, because that run replaces the state.
    start(settings);
    scheduler->run_until_idle();
    return publication->state();
  }

  fs::path out;
  std::shared_ptr<SitePublication> publication;
  // How many times the publication reported its end through the callback; it stays 0 when the open
  // site sheet shows the outcome instead.
  int ended = 0;
};

TEST_F(SitePublicationTest, AFolderPublicationRunsInTheBackgroundAndEndsWithItsReport) {
  demo("c1", 12);
  testing::Told<SitePublicationChange> told(*publication);
  start(to_folder());
  // The scheduler has not run yet, so the state is already Running but carries no progress. That
  // empty progress is what the "Preparing" sentence stands for.
  EXPECT_EQ(publication->state(), SitePublication::State(SitePublication::Running{}));
  EXPECT_EQ(site_texts::step_text(std::nullopt, true), "Preparing the site…");
  // A second request while it runs changes nothing.
  bridge::SiteSettings other = to_folder();
  // Both the folder and the collection differ from the first request, so taking over either one
  // would show in the two checks below.
  other.folder = "/elsewhere";
  start(other, "c2");
  EXPECT_EQ(publication->collection_id(), "c1");
  EXPECT_EQ(publication->settings(), to_folder());

  scheduler->run_until_idle();
  const auto* done = std::get_if<SitePublication::Done>(&publication->state());
  // The message after `<<` is evaluated only when the assertion fails, so reading the Failed state
  // there cannot throw on a successful run.
  ASSERT_TRUE(done) << site_texts::problem_text(
      std::get<SitePublication::Failed>(publication->state()).problem, to_folder());
  EXPECT_TRUE(fs::exists(out / "index.html"));
  EXPECT_GT(done->report.sentFiles, 0u);
  // The large images only the account holds were asked for first, once.
  EXPECT_EQ(library->images.fetched_all, std::vector<std::string>{"c1"});
  // Files were sent, so the report is this single sentence. The second run below sends none and
  // gains the sentence about nothing having changed.
  EXPECT_EQ(site_texts::report_text(done->report, to_folder()).text, "The site is in the folder.");
  EXPECT_EQ(site_texts::place(done->report, to_folder()), out.string());
  EXPECT_EQ(site_texts::place_button(to_folder()), "Show the folder");
  // No site sheet was open: the end is told by the alert. Progress went through the running state.
  EXPECT_EQ(ended, 1);
  // A lower bound, not an exact count, so the number of progress steps may change without breaking
  // the test.
  EXPECT_GE(told.notices.size(), 3u);

  // Nothing changed since: the second run sends nothing.
  const auto* again = std::get_if<SitePublication::Done>(&publish(to_folder()));
  // `done` points into the state the second run has replaced, so from here on only `again` may be
  // read.
  ASSERT_TRUE(again);
  EXPECT_EQ(site_texts::report_text(again->report, to_folder()).text,
            "The site is in the folder. Nothing had changed since the last publication.");
}

TEST_F(SitePublicationTest, AStoppedPublicationEndsAsCancelledAndTheNextStartsWithAFreshFlag) {
  demo("c1", 5);
  start(to_folder());
  // Stopped before the scheduler has run at all: the request must be remembered and found when the
  // background work gets its turn.
  publication->stop();
  scheduler->run_until_idle();
  const auto* failed = std::get_if<SitePublication::Failed>(&publication->state());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->problem, bridge::PublishProblem(bridge::PublishProblem::Cancelled{}));
  EXPECT_EQ(site_texts::problem_text(failed->problem, to_folder()),
            "Publishing stopped. The old site stayed as it was.");
  // Would end as Cancelled again if the first run's stop carried over into this one.
  EXPECT_TRUE(std::holds_alternative<SitePublication::Done>(publish(to_folder())));
}

TEST_F(SitePublicationTest, WithItsSiteSheetOpenTheEndIsShownInTheSheetNotByAnAlert) {
  demo("c1", 3);
  // The sheet only has to be marked as shown in the window; no sheet model is built here.
  model->sheets().show(Sheet::EditingSite, true);
  EXPECT_TRUE(std::holds_alternative<SitePublication::Done>(publish(to_folder())));
  EXPECT_EQ(ended, 0);
  // A progress told after the end leaves the outcome as it is.
  bridge::PublishProgress late{bridge::PublishStep::sending, 1, 2, 3, 4};
  // Of the four numbers only the first two reach the sentence, as "1 of 2". The flag chooses
  // between sending to a server and copying to a folder.
  EXPECT_EQ(site_texts::step_text(late, false), "Sending the files: 1 of 2");
  EXPECT_EQ(site_texts::step_text(late, true), "Copying the files: 1 of 2");
}

TEST(SiteTextsTest, ProblemsAndReportsReadAsTheUserIsTold) {
  // The locale set here lasts until the next call, so each part of the test sets the one its
  // sentences need.
  phrases::use_locale({});
  bridge::SiteSettings server = bridge::siteDefaultSettings("en");
  bridge::SiteSettings folder = server;
  folder.destination = bridge::SiteDestination::folder;
  using P = bridge::PublishProblem;
  // The settings matter as much as the problem: the same FolderMissing reads differently for a
  // folder and for a server. When several settings are wrong, only the first is told, so noHost
  // and noUser together give the sentence about the server.
  const std::vector<std::tuple<P, const bridge::SiteSettings*, std::string>> cases = {
      {P::FolderMissing{"www"}, &folder, "The chosen folder is no longer there. Choose it again."},
      {P::FolderMissing{"www"}, &server,
       "The folder “www” does not exist on the server. Check its name, often www or public_html."},
      {P::Settings{{bridge::SiteSettingsProblem::noHost, bridge::SiteSettingsProblem::noUser}}, &server,
       "Enter your host's server."},
      {P::LoginRefused{}, &server, "The server refuses the user name or the password."},
  };
  for (const auto& [problem, settings, text] : cases)
    EXPECT_EQ(site_texts::problem_text(problem, *settings), text);

  // The sentence is in the interface's language; the core's and the system's words stay out, and the
  // server's or the encryption's own words follow as a detail.
  const std::vector<std::tuple<P, std::string, std::string>> worded = {
      {P::Settings{{}}, "Publishing failed: an unexpected error",
       "La publication a échoué : une erreur inattendue"},
      {P::Io{"/home/me/site: Permission denied"},
       "Publishing failed: the disk could not read or write a file",
       "La publication a échoué : le disque n'a pas pu lire ou écrire un fichier"},
      {P::Folder{"rename: No space left on device"},
       "Publishing failed: the disk could not read or write a file",
       "La publication a échoué : le disque n'a pas pu lire ou écrire un fichier"},
      {P::Base{"values: no such table"}, "Publishing failed: the collection could not be read",
       "La publication a échoué : la collection n'a pas pu être lue"},
      {P::Refused{"a.html", "550 no"}, "The server refuses the file “a.html”.\nDetail: 550 no",
       "Le serveur refuse le fichier «\u00A0a.html\u00A0».\nDétail : 550 no"},
      {P::Tls{"certificate verify failed"},
       "The encrypted connection with the server failed.\nDetail: certificate verify failed",
       "La connexion chiffrée avec le serveur a échoué.\nDétail : certificate verify failed"},
  };
  // Each problem is worded twice, once per locale. The path in Io and the system's words in Folder
  // must be in neither sentence, while the replies in Refused and Tls appear untranslated after
  // the detail label.
  for (const auto& [problem, english, french] : worded) {
    phrases::use_locale({});
    EXPECT_EQ(site_texts::problem_text(problem, server), english);
    phrases::use_locale({"fr", " ", "-"});
    EXPECT_EQ(site_texts::problem_text(problem, server), french);
  }
  // Back to English, since the sentences compared below are English.
  phrases::use_locale({});

  // An empty server folder is shown to the user as “/” in the question about the address.
  server.server.folder = "";
  // A zeroed report has no sent files, which is why the text also says that nothing had changed.
  bridge::PublishReport report{};
  report.check.value = bridge::SiteCheck::NotShown{"https://example.com/c"};
  // Only the number of missing images is told, here 3, not their names.
  report.missingImages = {"a", "b", "c"};
  const auto read = site_texts::report_text(report, server);
  EXPECT_FALSE(read.informational);
  EXPECT_EQ(
      read.text,
      "The files are sent, but https://example.com/c does not show them. Is the folder “/” the one of this "
      "address? Nothing had changed since the last publication. Images missing from this computer, not "
      "published: 3");
  // With an address checked, the place is that address; for a folder publication it was the
  // folder's path.
  EXPECT_EQ(site_texts::place(report, server), "https://example.com/c");

  // The reason chooses the sentence, and the names in the certificate are joined with a comma and
  // a space.
  const auto asked = site_texts::trust_alert(bridge::CertificateQuestion{
      "ftp.example.com", 21, {"a.example", "b.example"}, "AB:CD", bridge::CertificateReason::otherName});
  EXPECT_EQ(
      asked.text,
      "The server “ftp.example.com” shows a certificate made for “a.example, b.example”. This is common "
      "with shared hosts.\n\nIf you are sure it is your host, Quillex will trust this certificate for this "
      "server.\n\nFingerprint: AB:CD");
  EXPECT_EQ(asked.accept, "Trust");
  // Languages are named in their own tongue, whatever the interface speaks: the locale is English
  // here.
  EXPECT_EQ(site_texts::language_name("fr"), "Français");
  EXPECT_EQ(site_texts::language_name("en"), "English");
}

// The sheet's rules over the window of a collection with two families, lists in folders and private fields.
class SiteSheetTest : public SitePublicationTest {
 protected:
  // Builds the shelf before opening it. The tables are filled by id with the parts the tests lean
  // on: a price field, a folder inside a folder, a list at the bottom of that chain and a list
  // whose folder does not exist. The base constructor has already made the target folder and the
  // publication.
  SiteSheetTest() {
    Shelf shelf;
    shelf.family("books", "Books", 1)
        .field("title", "books", "Title", "text", 1)
        .field("note", "books", "Secret note", "text", 2)
        .family("films", "Films", 2)
        .field("ftitle", "films", "Title", "text", 1)
        .card("k1", "books", "2026-01-01T00:00:00.000Z",
              {{"title", core_services::JSONValue("Dune")},
               {"note", core_services::JSONValue("hidden-note-xyz")}});
    // The one field that is hidden before the user ticks anything; the text fields beside it start
    // out shown.
    shelf.lines.tables["fields"]["paid"] = shelf.line({{"familyId", "books"},
                                                       {"label", "Price"},
                                                       {"type", "price"},
                                                       {"rank", 3},
                                                       {"role", "purchasePrice"}});
    shelf.lines.tables["folders"]["outer"] = shelf.line({{"name", "Outer"}, {"rank", 1}});
    shelf.lines.tables["folders"]["inner"] =
        shelf.line({{"name", "Inner"}, {"rank", 1}, {"folderId", "outer"}});
    shelf.lines.tables["lists"]["deep"] =
        shelf.line({{"name", "Deep"}, {"kind", "simple"}, {"rank", 1}, {"folderId", "inner"}});
    // No folder has the id "gone", so this list must turn up at the top level instead of
    // disappearing.
    shelf.lines.tables["lists"]["lost"] =
        shelf.line({{"name", "Lost"}, {"kind", "simple"}, {"rank", 2}, {"folderId", "gone"}});
    this->shelf("c1", shelf);
    open("c1");
  }

  // As a member it is built before the constructor's body opens the collection.
  core_services::testing::SecretServicePeer keyring;
};

TEST_F(SiteSheetTest, TheContentPaneShowsTheListTreeAndTheHiddenFields) {
  SiteSheetModel sheet(model, *publication);
  sheet.load();
  // Each line holds the id, the name, the depth and whether it is a folder. Children follow their
  // parent, so outer, inner and deep stand at depths 0, 1 and 2, and the list with the unknown
  // folder comes last at depth 0.
  EXPECT_EQ(sheet.list_lines(), (std::vector<SiteListLine>{{"outer", "Outer", 0, true},
                                                           {"inner", "Inner", 1, true},
                                                           {"deep", "Deep", 2, false},
                                                           {"lost", "Lost", 0, false}}));
  // The price is private until ticked; the text fields are shown until unticked.
  EXPECT_EQ(sheet.hidden_summary(), "Hidden: Price");
  // Fields are reached by position: title, note and price stand in the order of their ranks 1, 2
  // and 3. The references stay in use across the `show_field` calls, so those calls must not
  // rebuild the families.
  const auto& note = sheet.families()[0].fields[1];
  const auto& price = sheet.families()[0].fields[2];
  sheet.show_field(note, false);
  sheet.show_field(price, true);
  // The settings keep only departures from the default: `excluded` names a normally shown field
  // that was unticked, `included` a private one that was ticked.
  EXPECT_EQ(sheet.settings().excluded, std::vector<std::string>{"note"});
  EXPECT_EQ(sheet.settings().included, std::vector<std::string>{"paid"});
  EXPECT_EQ(sheet.hidden_summary(), "Hidden: Secret note");
  // Unticking the price only takes it out of `included`. It is not added to `excluded`, since it
  // is hidden by default.
  sheet.show_field(price, false);
  EXPECT_TRUE(sheet.settings().included.empty());
  EXPECT_TRUE(sheet.settings().excluded == std::vector<std::string>{"note"});

  // Some lists, none ticked: the content tab is marked, the preview refused, Publish shows the content pane;
  // with no host as well, the online problem comes first.
  sheet.edit([](bridge::SiteSettings& s) { s.everything = false; });
  sheet.publish();
  EXPECT_EQ(sheet.pane(), SitePane::Online);
  // Choosing a folder removes the need for a host, which leaves the empty choice of lists as the
  // only problem.
  sheet.edit([&](bridge::SiteSettings& s) {
    s.destination = bridge::SiteDestination::folder;
    s.folder = out.string();
  });
  // Moves away from the content pane first, so that finding it shown later proves `publish` went
  // there.
  sheet.set_pane(SitePane::Options);
  EXPECT_EQ(sheet.pane_title(SitePane::Content), "\u26A0\uFE0E Content");
  EXPECT_FALSE(sheet.preview_enabled());
  sheet.publish();
  EXPECT_EQ(sheet.pane(), SitePane::Content);
  sheet.tick_list("deep", true);
  sheet.tick_list("lost", true);
  // Unticking removes the id and ticking again appends it: deep, lost becomes lost, then lost,
  // deep. The order kept is the order of ticking, not that of the tree.
  sheet.tick_list("deep", false);
  sheet.tick_list("deep", true);
  EXPECT_EQ(sheet.settings().lists, (std::vector<std::string>{"lost", "deep"}));
}

TEST_F(SiteSheetTest, SavedSettingsAndTheSecretComeBackTrimmedAndAPrivateFieldIsPublishedNowhere) {
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  {
    SiteSheetModel sheet(model, *publication);
    sheet.load();
    // Settings that were never saved are not damaged settings, so a first opening gives no notice.
    EXPECT_FALSE(sheet.notice());
    sheet.edit([&](bridge::SiteSettings& s) {
      s.destination = bridge::SiteDestination::folder;
      s.folder = out.string();
      // The host ends in a no-break space, so trimming has to go beyond plain spaces and tabs.
      s.server.host = "  ftp.example.com \u00A0";
      s.server.user = "me\t";
      s.address = "   ";
    });
    sheet.show_field(sheet.families()[0].fields[1], false);
    // The spaces around the secret are part of it: unlike the host and the user, it must come back
    // untrimmed.
    sheet.set_secret(" pass word ");
    sheet.publish();
    // The trimmed value is in the sheet as soon as `publish` returns, before any background work
    // has run.
    EXPECT_EQ(sheet.settings().server.host, "ftp.example.com");
    EXPECT_TRUE(sheet.saving()) << "the keyring is written in the background";
    EXPECT_FALSE(publication->running()) << "the publication waits for the password to be saved";
    scheduler->run_until_idle();
    ASSERT_TRUE(std::holds_alternative<SitePublication::Done>(publication->state()));
    EXPECT_TRUE(sheet.shows_our_publication());
  }
  // Another opening of the sheet reads what was saved.
  SiteSheetModel again(model, *publication);
  again.load();
  EXPECT_EQ(again.secret(), "") << "the keyring is read in the background";
  scheduler->run_until_idle();
  EXPECT_EQ(again.settings().server.host, "ftp.example.com");
  EXPECT_EQ(again.settings().server.user, "me");
  // An address of spaces alone is saved as no address, not as an empty one.
  EXPECT_FALSE(again.settings().address);
  EXPECT_EQ(again.settings().excluded, std::vector<std::string>{"note"});
  EXPECT_EQ(again.secret(), " pass word ");
  // One item under the collection's own account name: publishing stored the secret without leaving
  // a duplicate.
  EXPECT_EQ(keyring.items(Library::site_secret_service, "site.c1").size(), 1u);
  // The unticked field and the private price are in no published file; the title is.
  EXPECT_TRUE(testing::anywhere_in(out, "Dune"));
  EXPECT_FALSE(testing::anywhere_in(out, "hidden-note-xyz"));
  EXPECT_FALSE(testing::anywhere_in(out, "Secret note"));
  EXPECT_FALSE(testing::anywhere_in(out, "Price"));

  // An emptied secret removes the keyring's item, and saving again without one does not fail.
  again.set_secret("");
  std::vector<bool> saved;
  again.save([&](bool stored) { saved.push_back(stored); });
  // Asked before the first save has run. Both callbacks must still come, and the second must
  // report success although no item is left to remove.
  again.save([&](bool stored) { saved.push_back(stored); });
  scheduler->run_until_idle();
  EXPECT_EQ(saved, (std::vector<bool>{true, true}));
  EXPECT_TRUE(keyring.items(Library::site_secret_service, "site.c1").empty());
}

TEST_F(SiteSheetTest, ThePreviewIsWrittenInTheBackgroundWithTheSettingsAsTheyStand) {
  const fs::path site = SitePublication::site_folder(library->data_folder(), "c1");
  {
    SiteSheetModel sheet(model, *publication);
    sheet.load();
    // Declared after the sheet it listens to, so it is destroyed before it.
    testing::Told<SiteSheetChange> told(sheet);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sheet.preview()));
    // Changed in the sheet but never saved, which lets the end of this block check that a preview
    // leaves no settings file behind.
    sheet.edit([](bridge::SiteSettings& s) { s.language = "fr"; });
    // Asked twice, the first writing is dropped.
    sheet.write_preview();
    sheet.write_preview();
    EXPECT_TRUE(std::holds_alternative<SitePreviewWriting>(sheet.preview()));
    scheduler->run_until_idle();
    // The preview holds one of four things: nothing yet, the mark that it is being written, the
    // finished preview, or a failure's phrase as a string. The message below reads that string
    // only if the preview is missing.
    const auto* written = std::get_if<bridge::SitePreview>(&sheet.preview());
    ASSERT_TRUE(written) << std::get<std::string>(sheet.preview());
    EXPECT_EQ(written->cards, 1u);
    EXPECT_TRUE(written->index.starts_with((site / "preview").string())) << written->index;
    EXPECT_TRUE(testing::anywhere_in(site / "preview", "Dune"));
    // Two requests and one outcome make three notices; a dropped writing that still reported its
    // end would make a fourth.
    EXPECT_EQ(told.count(SiteSheetChange::Preview), 3u);
    // Nothing was saved.
    EXPECT_FALSE(fs::exists(site / "settings.json"));
    // Writing a preview never goes through the publication, so it still has no collection.
    EXPECT_FALSE(publication->collection_id());
  }
  // A sheet gone before its preview is written: the writing ends, its outcome lands nowhere.
  {
    SiteSheetModel sheet(model, *publication);
    // The sheet is destroyed with the writing still queued, and the scheduler runs it only
    // afterwards. The task must therefore not depend on the sheet being alive.
    sheet.write_preview();
  }
  scheduler->run_until_idle();

  // A site folder that cannot be made is a failure told in a phrase.
  fs::remove_all(site);
  fs::create_directories(site.parent_path());
  std::ofstream(site) << "not a folder";
  SiteSheetModel sheet(model, *publication);
  sheet.write_preview();
  scheduler->run_until_idle();
  const auto* failure = std::get_if<std::string>(&sheet.preview());
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "the disk could not read or write a file");
}

TEST_F(SiteSheetTest, DamagedSettingsStartOverWithANotice) {
  const fs::path folder = SitePublication::site_folder(library->data_folder(), "c1");
  fs::create_directories(folder);
  // A JSON array cut short. The temporary stream closes at the end of the statement, so the text
  // is on disk before `load` reads it.
  std::ofstream(folder / "settings.json") << "[1,";
  SiteSheetModel sheet(model, *publication);
  sheet.load();
  ASSERT_TRUE(sheet.notice());
  EXPECT_EQ(*sheet.notice(),
            "The site settings could not be read: they start over. Cause: the file of the site settings is "
            "damaged");
  // The damaged file contributes nothing: the sheet holds exactly the default settings.
  EXPECT_EQ(sheet.settings(), bridge::siteDefaultSettings("en"));
}

// The SFTP server of the publication tests, on the real event loop: the first connection asks about the
// server's key, a wrong password is refused, and a stop mid-way is resumed by the next publication.
class SitePublicationPeerTest : public testing::WindowTest {
 protected:
  // Runs the publication on Qt's event loop instead of virtual time, because real servers answer
  // in their own time. Each trust question is kept as the alert the user would read and answered
  // at once with `trust`, so a test decides the answer by setting that flag before it starts.
  SitePublicationPeerTest() {
    application();
    publication = SitePublication::make({.scheduling = qt->scheduling(),
                                         .strings = std::string(QUILLEX_SOURCE_DIR) + "/shared/strings",
                                         .generator = "Quillex test",
                                         .ask =
                                             [this](const SitePublication::Question& question, auto answer) {
                                               asked.push_back(site_texts::trust_alert(question));
                                               answer(trust);
                                             },
                                         .ended = {},
                                         .check = {}});
  }
  bridge::SiteSettings to_server(bridge::SiteTransfer transfer = bridge::SiteTransfer::sftp) const {
    bridge::SiteSettings settings = bridge::siteDefaultSettings("en");
    settings.server.transfer = transfer;
    settings.server.host = "127.0.0.1";
    // Each server writes its own port when it starts, so the port must follow the transfer chosen.
    settings.server.port = transfer == bridge::SiteTransfer::sftp ? sftp.port : ftps.port;
    settings.server.user = "site";
    settings.server.folder = "www";
    return settings;
  }
  // Also true before the first start, so it tells something only after `start` has been called.
  bool finished() const { return !publication->running(); }
  // Hands the secret straight to the publication, so these tests need no keyring.
  void start(const std::string& secret, bridge::SiteTransfer transfer = bridge::SiteTransfer::sftp) {
    bridge::saveSiteSettings(SitePublication::site_folder(library->data_folder(), "c1"), to_server(transfer));
    publication->publish(model, "c1", "Shelf", to_server(transfer), secret);
  }

  std::shared_ptr<QtScheduler> qt = std::make_shared<QtScheduler>();
  // The servers are members, so both are started anew for each test, each with its own folder
  // under the library's data.
  testing::SftpPeer sftp{fs::path(library->data_folder()) / "sftp"};
  testing::FtpsPeer ftps{fs::path(library->data_folder()) / "ftps"};
  std::shared_ptr<SitePublication> publication;
  std::vector<site_texts::Alert> asked;
  bool trust = true;
};

TEST_F(SitePublicationPeerTest, AnUnknownKeyIsAskedAboutAndAWrongPasswordIsRefused) {
  // The port stays 0 when the server could not be prepared or never wrote one; stopping here gives
  // a clearer failure than a refused connection.
  ASSERT_NE(sftp.port, 0);
  demo("c1", 20);
  trust = false;
  start("secret");
  WAIT_FOR(finished(), 20000);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "First connection to this server");
  EXPECT_TRUE(asked[0].text.starts_with("Quillex does not know the server “127.0.0.1” yet."))
      << asked[0].text;
  EXPECT_EQ(asked[0].accept, "Continue");
  // Refusing the key ends the run before the password counts, although the password given was
  // right.
  EXPECT_EQ(publication->state(),
            SitePublication::State(SitePublication::Failed{bridge::PublishProblem::HostKeyRefused{}}));

  trust = true;
  start("wrong");
  WAIT_FOR(finished(), 20000);
  // The second question shows that a refused key is not remembered. This time it is accepted, and
  // only then does the wrong password come into play.
  EXPECT_EQ(asked.size(), 2u);
  const auto* failed = std::get_if<SitePublication::Failed>(&publication->state());
  ASSERT_TRUE(failed);
  EXPECT_EQ(site_texts::problem_text(failed->problem, to_server()),
            "The server refuses the user name or the password.");

  // The key is remembered: the right password publishes without a question.
  start("secret");
  WAIT_FOR(finished(), 20000);
  // Still two questions: the key accepted in the run before was kept even though that run failed
  // at the login.
  EXPECT_EQ(asked.size(), 2u);
  const auto* done = std::get_if<SitePublication::Done>(&publication->state());
  ASSERT_TRUE(done);
  EXPECT_EQ(site_texts::report_text(done->report, to_server()).text, "The files are sent.");
  // The "www" in the settings is the folder under the server's root, so the page must be found
  // there on disk.
  EXPECT_TRUE(fs::exists(sftp.root / "www" / "index.html"));
}

// Over FTPS each file goes on a connection of its own: the stop lands while files are sent (the server stores
// them slowly until then, so that it lands however fast the machine is). The certificate the server signed
// itself is asked about once, then trusted.
TEST_F(SitePublicationPeerTest, AStopWhileSendingIsResumedByTheNextPublication) {
  ASSERT_NE(ftps.port, 0);
  demo("c1", 300);
  // Created before the start, so that the server is slow from the first file on.
  std::ofstream(ftps.hold).put('\n');
  bool stopped = false;
  const auto token = publication->observe([&](Changes<SitePublicationChange>) {
    const auto* running = std::get_if<SitePublication::Running>(&publication->state());
    // A running publication may have no progress yet, so that is checked before the step is read.
    // Waiting for at least one finished file guarantees the next run something to resume.
    if (!stopped && running && running->progress && running->progress->step == bridge::PublishStep::sending &&
        running->progress->filesDone >= 1) {
      // Set before the stop, so that a notice raised by the stop itself cannot ask for it again.
      stopped = true;
      publication->stop();
    }
  });
  start("secret", bridge::SiteTransfer::ftps);
  WAIT_FOR(finished(), 30000);
  // Removed before the second run, which then sends its files at full speed.
  fs::remove(ftps.hold);
  // Without this the run might have ended before the observer acted, and the checks below would
  // say nothing about a stop.
  ASSERT_TRUE(stopped);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].text.starts_with("The server “127.0.0.1” shows a certificate it signed itself."))
      << asked[0].text;
  EXPECT_EQ(asked[0].accept, "Trust");
  const auto* failed = std::get_if<SitePublication::Failed>(&publication->state());
  ASSERT_TRUE(failed);
  EXPECT_EQ(site_texts::problem_text(failed->problem, to_server()),
            "Publishing stopped. The old site stayed as it was.");
  start("secret", bridge::SiteTransfer::ftps);
  WAIT_FOR(finished(), 30000);
  // The certificate accepted during the stopped run is remembered, so the second run asks nothing.
  EXPECT_EQ(asked.size(), 1u);
  const auto* done = std::get_if<SitePublication::Done>(&publication->state());
  ASSERT_TRUE(done) << site_texts::problem_text(
      std::get<SitePublication::Failed>(publication->state()).problem, to_server());
  // A run that started over from nothing would also end as Done; only this count shows that files
  // from the stopped run were used again.
  EXPECT_GT(done->report.resumedFiles, 0u) << "sent " << done->report.sentFiles;
  EXPECT_TRUE(fs::exists(ftps.root / "www" / "index.html"));
}

}  // namespace
}  // namespace quillex::app
