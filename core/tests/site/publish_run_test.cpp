/*
 * Runs whole publications from the fixture's collection into a temporary folder and judges them by
 * the report, the steps told to the observer and the files left. The destination's
 * quillex-site.json is the reference for many checks, while sent.json and a record in the site
 * folder carry state from one run to the next. Tests that publish several times therefore depend
 * on the order of their runs, each starting from what the last one left. Some observers also act
 * at a given step, cancelling or deleting a file when sending begins. The closing tests call
 * check_address and place_of directly.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <tuple>

#include "publish/engine.hpp"
#include "publish/inputs.hpp"
#include "publish/note.hpp"
#include "publish/published.hpp"
#include "publish/run.hpp"
#include "publish/trust.hpp"
#include "publish/written.hpp"
#include "site/files.hpp"
#include "site/manifest.hpp"
#include "site/publish_fixture.hpp"

namespace quillex::publish::testing {
namespace {

using namespace std::chrono_literals;
using engine::publish_with;

// Runs one publication to its end with the settings stored in the request's site folder. A caller
// that wants to inspect the steps passes its own observer; otherwise a new one is made, so no
// progress or cancellation passes from one run to another.
std::expected<PublishReport, PublishProblem> publish(const PublishRequest& request,
                                                     std::shared_ptr<Observer> observer = nullptr) {
  if (!observer) observer = std::make_shared<Observer>();
  return publish_with(request, observer, nullptr, 4, 10ms);
}

// Reads the manifest from the destination itself, not from the report. A missing file makes at()
// throw, which fails the test; an unreadable one is recorded as a failure and replaced by an empty
// manifest, so the caller never dereferences an error.
site::manifest::Manifest manifest_at(const fs::path& folder) {
  const auto files = tree(folder);
  auto manifest = site::manifest::Manifest::read(files.at("quillex-site.json"));
  EXPECT_TRUE(manifest);
  return manifest ? *manifest : site::manifest::Manifest{};
}

// The destination holds the site of its manifest and nothing else: no old file, no temporary name.
void expect_exactly_its_site(const fs::path& folder) {
  const auto manifest = manifest_at(folder);
  EXPECT_TRUE(manifest.erase.empty());
  for (const auto& [path, bytes] : tree(folder)) {
    if (path != "quillex-site.json") {
      EXPECT_TRUE(manifest.files.contains(path)) << path;
    }
  }
  // The one extra file is the manifest, which does not list itself. The loop proved every other
  // file is listed, so equal counts prove that every listed file is there as well.
  EXPECT_EQ(tree(folder).size(), manifest.files.size() + 1);
}

TEST_F(PublishTest, SendsEverythingOnceThenNothingThenOnlyWhatChanged) {
  make_collection(200, 20);
  auto observer = std::make_shared<Observer>();
  auto first = publish(request(), observer);
  ASSERT_TRUE(first);
  // The manifest read back gives the expected count, so the test does not depend on how many files
  // 200 cards are split into.
  const std::size_t files = manifest_at(destination).files.size();
  EXPECT_EQ(first->sent_files, files);
  EXPECT_EQ(first->cards, 200u);
  EXPECT_EQ(first->images, 20u);
  EXPECT_EQ(first->erased_files, 0u);
  EXPECT_EQ(first->check, SiteCheck{SiteCheck::Unchecked{}});
  EXPECT_EQ(observer->steps(),
            (std::vector{PublishStep::writing, PublishStep::connecting, PublishStep::sending,
                         PublishStep::replacing, PublishStep::erasing, PublishStep::checking}));
  expect_exactly_its_site(destination);
  // The note serves an unfinished publication only, so a complete one must leave none behind.
  EXPECT_FALSE(fs::exists(site / "sent.json"));

  auto quiet = std::make_shared<Observer>();
  auto second = publish(request(), quiet);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->sent_files, 0u);
  EXPECT_EQ(second->sent_bytes, 0u);
  EXPECT_EQ(second->erased_files, 0u);
  // With nothing to send, the sending, replacing and erasing steps are not told at all, but the
  // destination is still connected to.
  EXPECT_EQ(quiet->steps(),
            (std::vector{PublishStep::writing, PublishStep::connecting, PublishStep::checking}));

  // Taken before the edit, so that the third publication can be compared with it file by file.
  const auto before = tree(destination);
  retitle(3, "A title nobody had before");
  auto third = publish(request());
  ASSERT_TRUE(third);
  EXPECT_GT(third->sent_files, 0u);
  // One new title may touch only a small part of the site; the quarter is a loose bound that still
  // catches a publication sending everything again.
  EXPECT_LT(third->sent_files, files / 4);
  EXPECT_GT(third->erased_files, 0u);
  expect_exactly_its_site(destination);
  std::size_t changed = 0;
  for (const auto& [path, bytes] : tree(destination)) {
    const auto old = before.find(path);
    // A file counts once if it is new or its bytes differ. Files that only disappeared are not
    // counted here, as the loop goes over the new tree.
    changed += old == before.end() || old->second != bytes;
  }
  // The sent files, and the manifest rewritten.
  EXPECT_EQ(changed, third->sent_files + 1);
  // Retitling a card changes no picture, so every image path of the older site must still exist.
  for (const auto& [path, bytes] : before) {
    if (path.starts_with("img/")) {
      EXPECT_TRUE(fs::exists(destination / path)) << path;
    }
  }
}

TEST_F(PublishTest, ResendAllSendsEveryFileAgain) {
  make_collection(20, 2);
  ASSERT_TRUE(publish(request()));
  PublishRequest again = request();
  again.resend_all = true;
  auto resent = publish(again);
  ASSERT_TRUE(resent);
  EXPECT_EQ(resent->sent_files, manifest_at(destination).files.size());
  // Files sent anew on demand must not be counted as resumed, even though the destination already
  // holds them all.
  EXPECT_EQ(resent->resumed_files, 0u);
}

// A publication killed while sending resumes without sending again what arrived, and ends with the folder
// that an uninterrupted publication makes.
TEST_F(PublishTest, KilledPublicationResumesWhereItStopped) {
  make_collection(300, 30);
  // A file at the destination that no writing ever gets through holds the publication in its sending step.
  const fs::path stuck = destination / site::files::image_path(covers.front(), false);
  fs::create_directories(stuck.parent_path());
  ASSERT_EQ(::mkfifo(stuck.c_str(), 0600), 0);

  // A separate process is needed because the publication has to be killed in the middle, with no
  // destructor or cleanup of its own running.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)publish(request());
    // _exit leaves without unwinding or exit handlers, so the child neither removes the fixture's
    // folders nor runs the remaining tests.
    _exit(0);
  }
  const std::string key = "folder:" + destination.string();
  std::size_t noted = 0;
  // Polls for at most 200 rounds of 100 ms, about 20 seconds, and stops as soon as ten files are
  // noted as arrived.
  for (int wait = 0; wait < 200 && noted < 10; ++wait) {
    std::this_thread::sleep_for(100ms);
    // Each round reads the whole note again, so the count restarts; without this the same files
    // would be added up round after round.
    noted = 0;
    const note::Note note = note::Note::read(site, key, std::nullopt);
    // An empty mark belongs to a file that was begun but not finished, so only entries with a mark
    // count as arrived.
    for (const auto& [path, mark] : note.sent()) noted += !mark.empty();
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  // Waiting for the child makes sure it is gone before its folders are inspected and before a
  // second publication works on them.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_GE(noted, 10u) << "the killed publication noted nothing";
  // The manifest must not appear before the files it lists, so a destination cut short while
  // sending has none.
  EXPECT_FALSE(fs::exists(destination / "quillex-site.json"));

  // The FIFO has to go first, or the resumed publication would block on it just as the killed one
  // did.
  fs::remove(stuck);
  auto resumed = publish(request());
  ASSERT_TRUE(resumed) << resumed.error().value.index();
  // The child may have noted more files between the last poll and the kill, hence at least and not
  // exactly.
  EXPECT_GE(resumed->resumed_files, noted);
  // Every file of the site is either resumed or sent, so the two counts add up to the whole
  // manifest with no file in both.
  EXPECT_EQ(resumed->sent_files + resumed->resumed_files, manifest_at(destination).files.size());
  EXPECT_FALSE(fs::exists(site / "sent.json"));

  // The reference run gets a site folder and a destination of its own, so no note or record of the
  // killed run can influence it. The trees are then compared byte for byte, manifest included.
  const fs::path whole = dir / "whole";
  fs::create_directories(whole);
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Folder;
  settings.folder = whole.string();
  ASSERT_TRUE(site::settings::save_site_settings((dir / "site2").string(), settings));
  PublishRequest uninterrupted = request();
  uninterrupted.folder = (dir / "site2").string();
  ASSERT_TRUE(publish(uninterrupted));
  EXPECT_EQ(tree(destination), tree(whole));
}

TEST_F(PublishTest, HostileManifestOrNoteErasesNothingOutside) {
  make_collection(10, 1);
  const fs::path outside = dir / "outside";
  std::ofstream(outside) << "keep me";
  // The entry to erase climbs out of the destination. The manifest is refused as a whole: the
  // publication stops with ManifestUnreadable and the destination still holds that one file.
  std::ofstream(destination / "quillex-site.json")
      << R"({"erase":["../outside"],"files":{},"format":1,"generator":"x","writtenAt":"x"})";
  auto refused = publish(request());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PublishProblem{PublishProblem::ManifestUnreadable{}});
  EXPECT_EQ(tree(destination).size(), 1u);

  fs::remove(destination / "quillex-site.json");
  // This note matches the destination and the absent manifest, so it is not set aside as foreign.
  // Its names have empty marks, like files begun and not finished, which a later publication
  // erases as strays; these lead outside or are not in plain form, and the file outside must
  // survive.
  std::ofstream(site / "sent.json")
      << R"({"destination":"folder:)" << destination.string()
      << R"(","format":1,"manifest":null,"sent":{"../outside":"","/tmp/x":"","a/./b":""}})";
  ASSERT_TRUE(publish(request()));
  EXPECT_TRUE(fs::exists(outside));
  expect_exactly_its_site(destination);
}

TEST_F(PublishTest, NewerManifestStopsBeforeAnythingIsSent) {
  make_collection(10, 1);
  // Format 3 is reported with its number. The single file left in the destination shows that the
  // check comes before the first file is sent.
  std::ofstream(destination / "quillex-site.json") << R"({"format":3,"files":{}})";
  auto refused = publish(request());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PublishProblem{PublishProblem::ManifestNewer{3}});
  EXPECT_EQ(tree(destination).size(), 1u);
}

TEST_F(PublishTest, UnusableSettingsTellNothing) {
  make_collection(5, 0);
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Folder;
  // Neither a folder nor any list is chosen, and both problems are told together, in this order,
  // rather than one per attempt.
  settings.everything = false;
  ASSERT_TRUE(site::settings::save_site_settings(site.string(), settings));
  auto observer = std::make_shared<Observer>();
  auto refused = publish(request(), observer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (PublishProblem{PublishProblem::Settings{{site::settings::SiteSettingsProblem::NoFolder,
                                                      site::settings::SiteSettingsProblem::NoList}}}));
  // Settings are checked before the first step begins, so the observer hears nothing.
  EXPECT_TRUE(observer->told().empty());
}

TEST_F(PublishTest, CancelledOnceWrittenSendsNothing) {
  make_collection(5, 0);
  auto observer = std::make_shared<Observer>();
  // The flag is set before the start, yet the writing step is still told: the cancellation takes
  // effect before connecting.
  observer->cancelled = true;
  auto refused = publish(request(), observer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PublishProblem{PublishProblem::Cancelled{}});
  EXPECT_EQ(observer->steps(), std::vector{PublishStep::writing});
  EXPECT_TRUE(tree(destination).empty());
}

// Cancels the publication when its sending begins.
class CancelsWhenSending : public Observer {
 public:
  void progress(const PublishProgress& progress) override {
    // The flag is set before the call is passed on, so it already stands when the publication
    // continues after this report.
    if (progress.step == PublishStep::sending) cancelled = true;
    Observer::progress(progress);
  }
};

TEST_F(PublishTest, CancelledAsTheFilesAreSentSendsNoFurtherFile) {
  make_collection(300, 0);
  auto refused = publish(request(), std::make_shared<CancelsWhenSending>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PublishProblem{PublishProblem::Cancelled{}});
  // Even a file under a temporary name would fail this, so the cancelled sending must not leave
  // partial files either.
  EXPECT_TRUE(tree(destination).empty());
}

// Removes a file when the sending begins: after the site was written, before the file's turn.
class Vanishing : public Observer {
 public:
  explicit Vanishing(fs::path file) : file_(std::move(file)) {}
  void progress(const PublishProgress& progress) override {
    // Progress can be told many times during sending; fs::remove just returns false once the file
    // is gone, so the repeats do no harm.
    if (progress.step == PublishStep::sending) fs::remove(file_);
    Observer::progress(progress);
  }

 private:
  fs::path file_;
};

TEST_F(PublishTest, ImageGoneBeforeItsTurnIsReportedAndLeftOutOfTheManifest) {
  make_collection(10, 2);
  // Only the large size is deleted. The publication still succeeds and names the one path it could
  // not send, while the manifest leaves it out so that it does not promise a file that is not
  // there.
  auto report = publish(request(), std::make_shared<Vanishing>(images / (covers.front() + ".jpg")));
  ASSERT_TRUE(report);
  ASSERT_EQ(report->missing_images.size(), 1u);
  EXPECT_TRUE(report->missing_images.front().ends_with(covers.front() + ".jpg"))
      << report->missing_images.front();
  EXPECT_FALSE(manifest_at(destination).files.contains(report->missing_images.front()));
  EXPECT_FALSE(fs::exists(destination / report->missing_images.front()));
}

// The destination a whole site leaves when its files are written before anything is sent: the reference
// for a publication that sends the images while it writes the files.
struct WholeRun {
  // The outcome is kept as returned, error included, so the caller decides how to fail; the erased
  // count is copied from the publication because that object ends with the function.
  engine::Result<engine::Outcome> outcome;
  std::uint64_t erased = 0;
};
// Does by hand, one after the other, what the first half of a publication does at the same time:
// it writes every file, builds the manifest, maps each path to its source and only then transfers.
// The destination is passed in directly and not taken from the settings.
WholeRun publish_whole(const PublishRequest& request, const fs::path& destination, bool resend_all) {
  auto settings = site::settings::site_settings(request.folder, request.language);
  EXPECT_TRUE(settings);
  auto written =
      write_site(request.base, request.images, request.strings, request.collection, request.today, *settings);
  EXPECT_TRUE(written);
  // Built while the written files are still in place, as they are moved into the Publication
  // further down.
  const site::manifest::Manifest manifest =
      site::manifest::Manifest::of(written->site, request.generator, request.now);
  std::map<std::string, engine::Source> sources;
  // A written file is referred to by its position, so the vector must reach the Publication in the
  // same order. Images are referred to by their path on this device instead.
  for (std::size_t i = 0; i < written->site.files.size(); ++i) {
    sources.emplace(written->site.files[i].path, engine::Source{engine::Source::Written{i}});
  }
  for (const site::files::SiteImage& image : written->site.images) {
    sources.emplace(image.path, engine::Source{engine::Source::Local{image.source}});
  }
  auto publication =
      std::make_shared<engine::Publication>(std::move(written->site.files), std::move(sources), manifest,
                                            link::Place{link::Place::Folder{destination.string()}},
                                            request.folder, std::make_shared<Observer>(), 4, 10ms);
  engine::Watcher watcher(publication);
  auto outcome = engine::transfer(*publication, resend_all);
  return {std::move(outcome), publication->erased};
}

TEST_F(PublishTest, ImagesSentWhileTheFilesAreWrittenLeaveWhatAWholeSiteLeaves) {
  make_collection(60, 8);
  const fs::path older = dir / "older";
  ASSERT_TRUE(publish(request()));
  fs::copy(destination, older, fs::copy_options::recursive);
  // The edit comes after the copy, so "older" holds the site before it and both ways of publishing
  // have to produce the site after it.
  retitle(2, "Another title");

  // The destination as each case finds it: empty, with the older site, or holding what a first publication
  // cut short left: one image and one data file the new site keeps sent and noted, and a file begun that no
  // manifest names.
  const site::manifest::Manifest older_manifest = manifest_at(older);
  // The style sheet does not depend on the card's title, so the older copy is also a file of the
  // new site. Its hash is needed below as its mark in the note.
  const auto kept =
      std::find_if(older_manifest.files.begin(), older_manifest.files.end(), [](const auto& file) {
        return file.first.starts_with("assets/site.") && file.first.ends_with(".css");
      });
  ASSERT_NE(kept, older_manifest.files.end());
  ASSERT_TRUE(kept->second.sha256);
  enum class Start { empty, older, noted };
  const std::vector<std::tuple<std::string, Start, bool>> cases = {
      {"first", Start::empty, false},
      {"changed", Start::older, false},
      {"all again", Start::older, true},
      {"resumed", Start::noted, false},
  };
  for (const auto& [name, start, resend_all] : cases) {
    SCOPED_TRACE(name);
    std::map<std::string, std::string> trees[2];
    PublishReport report;
    WholeRun whole;
    // Round 0 makes the reference with publish_whole, round 1 uses the ordinary publication. Each
    // gets its own destination and its own copy of the site folder, built anew for every case.
    for (int apart = 0; apart < 2; ++apart) {
      const fs::path into = dir / ("into-" + std::to_string(apart));
      const fs::path folder = dir / ("site-" + std::to_string(apart));
      fs::remove_all(into);
      fs::remove_all(folder);
      fs::copy(site, folder, fs::copy_options::recursive);
      // The copied site folder brings the record of the first publication, which could answer for
      // the site instead of the run under test.
      published::Published::forget(folder);
      if (start == Start::older) fs::copy(older, into, fs::copy_options::recursive);
      fs::create_directories(into);
      // The note has no manifest because the destination has none, as after a first publication
      // cut short. It matches only if its key spells the path exactly as the place does.
      if (start == Start::noted) {
        note::Note note("folder:" + into.string(), std::nullopt);
        const std::string image = site::files::image_path(covers.back(), true);
        fs::create_directories((into / image).parent_path());
        fs::copy_file(images / (covers.back() + "-256.jpg"), into / image);
        // The manifest keeps no hash for an image, so its mark is its size. It must equal the size
        // of the small picture, or the image would be sent again and the count of 2 below would
        // fail.
        note.add(image, "size:500");
        fs::create_directories((into / kept->first).parent_path());
        fs::copy_file(older / kept->first, into / kept->first);
        note.add(kept->first, *kept->second.sha256);
        // Only begun, as the empty mark says, and named by no manifest: it has to be treated as a
        // stray and not as a resumed file.
        note.add("data/stray.0123456789abcdef.js", "");
        ASSERT_TRUE(note.write(folder));
      }
      PublishRequest given = request();
      given.folder = folder.string();
      given.resend_all = resend_all;
      // The copied settings still point to the fixture's destination, so the ordinary publication
      // needs them rewritten for its own folder. The reference run is given the folder directly.
      if (apart == 1) {
        site::settings::SiteSettings settings = site::settings::default_settings("en");
        settings.destination = site::settings::SiteDestination::Folder;
        settings.folder = into.string();
        ASSERT_TRUE(site::settings::save_site_settings(folder.string(), settings));
        auto published = publish(given);
        ASSERT_TRUE(published);
        report = *published;
      } else {
        whole = publish_whole(given, into, resend_all);
        ASSERT_TRUE(whole.outcome);
      }
      trees[apart] = tree(into);
    }
    // Sending early may change the timing but not the result: the same bytes in the destination
    // and the same counts in the report.
    EXPECT_EQ(trees[1], trees[0]);
    EXPECT_EQ(report.sent_files, whole.outcome->sent_files);
    EXPECT_EQ(report.resumed_files, whole.outcome->resumed_files);
    EXPECT_EQ(report.erased_files, whole.erased);
    EXPECT_EQ(report.left_to_erase, whole.outcome->left_to_erase.size());
    if (start == Start::noted) {
      // The image and the style sheet are resumed; the begun stray is not counted.
      EXPECT_EQ(report.resumed_files, 2u);
    }
  }
}

TEST_F(PublishTest, MissingDestinationFolder) {
  make_collection(5, 0);
  // The folder is gone although the settings name it, and the publication must report that rather
  // than create it.
  fs::remove_all(destination);
  auto refused = publish(request());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PublishProblem{PublishProblem::FolderMissing{destination.string()}});
}

// A publication stopped while it replaces the page, its script and the manifest shows none of them: the old
// site stays whole until all three are on the disk, and the next publication ends the work.
TEST_F(PublishTest, RootsStoppedBeforeAllAreWrittenLeaveTheOldSite) {
  make_collection(20, 2);
  ASSERT_TRUE(publish(request()));
  const auto old = tree(destination);
  retitle(3, "A title nobody had before");
  // A folder holds the manifest's temporary name: its writing fails once the page and script are written.
  const fs::path blocker = destination / "quillex-site.json.quillex-partial";
  // The inner folder keeps the blocker from being empty, so it can be neither opened as a file nor
  // removed like an empty directory.
  fs::create_directories(blocker / "held");
  ASSERT_FALSE(publish(request()));
  const auto stopped = tree(destination);
  // All three must be the old ones together: a new page beside an old script would show a site
  // that belongs to neither publication.
  for (const char* root : {"index.html", "quillex-site.js", "quillex-site.json"}) {
    EXPECT_EQ(stopped.at(root), old.at(root)) << root;
  }
  // Once the way is free, an ordinary publication finishes, and the strict check shows that
  // nothing of the stopped one remains.
  fs::remove_all(blocker);
  ASSERT_TRUE(publish(request()));
  EXPECT_NE(tree(destination).at("index.html"), old.at("index.html"));
  expect_exactly_its_site(destination);
}

// The identity of a file, which a replacement through another name changes.
ino_t inode_of(const fs::path& path) {
  // A path that cannot be examined gives 0, so callers check first that the file exists.
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A publication whose inputs did not change since the last one left its site whole is answered from the
// site folder's record, leaving the record as it is; anything else that changed the site, the destination or
// what is left to do there goes the whole way.
TEST_F(PublishTest, UnchangedSiteIsNeitherWrittenNorSentAgain) {
  make_collection(100, 10);
  // A base changed within the file system's clock tick of its reading is never taken as unchanged.
  std::this_thread::sleep_for(inputs::racy_window + 100ms);
  const fs::path record = site / published::record_file;
  auto first = publish(request());
  ASSERT_TRUE(first);
  ASSERT_TRUE(fs::exists(record));

  auto observer = std::make_shared<Observer>();
  auto same = publish(request(), observer);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->sent_files, 0u);
  EXPECT_EQ(std::tie(same->lists, same->cards, same->images, same->cut, same->missing_images),
            std::tie(first->lists, first->cards, first->images, first->cut, first->missing_images));
  // The destination is still connected to, since its manifest has to be compared with the record
  // before the site can be called unchanged.
  EXPECT_EQ(observer->steps(),
            (std::vector{PublishStep::writing, PublishStep::connecting, PublishStep::checking}));
  // An equal inode after another publication shows that the record was not replaced, even by
  // identical content.
  const ino_t kept = inode_of(record);
  ASSERT_TRUE(publish(request()));
  EXPECT_EQ(inode_of(record), kept);

  // A destination manifest that lost an entry gets the file sent again.
  const fs::path manifest = destination / "quillex-site.json";
  auto shown = site::manifest::Manifest::read(tree(destination).at("quillex-site.json"));
  ASSERT_TRUE(shown);
  // The image is taken out of both the manifest and the folder, so the record no longer describes
  // the destination. Exactly this one file has to be sent, with nothing else rewritten along the
  // way.
  const std::string lost = site::files::image_path(covers.back(), true);
  ASSERT_EQ(shown->files.erase(lost), 1u);
  fs::remove(destination / lost);
  std::ofstream(manifest, std::ios::trunc) << shown->bytes();
  auto resent = publish(request());
  ASSERT_TRUE(resent);
  EXPECT_EQ(resent->sent_files, 1u);
  EXPECT_TRUE(fs::exists(destination / lost));
  expect_exactly_its_site(destination);

  // A note of a publication cut short against the same manifest still has its strays erased.
  const std::string stray = "data/stray.0000000000000000.js";
  std::ofstream(destination / stray) << "stray";
  // The note carries the digest of the manifest as it is now, so it has to be made after the
  // previous publication ended. With any other digest it would be ignored and the stray would
  // stay.
  std::ofstream(site / "sent.json") << R"({"destination":"folder:)" << destination.string()
                                    << R"(","format":1,"manifest":")"
                                    << site::manifest::hexadecimal(tree(destination).at("quillex-site.json"))
                                    << R"(","sent":{")" << stray << R"(":""}})";
  ASSERT_TRUE(publish(request()));
  EXPECT_FALSE(fs::exists(destination / stray));
  expect_exactly_its_site(destination);

  // An image that lost a size drops out of the site.
  fs::remove(images / (covers.front() + "-256.jpg"));
  auto dropped = publish(request());
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->images, first->images - 1);
  EXPECT_FALSE(fs::exists(destination / site::files::image_path(covers.front(), false)));
  expect_exactly_its_site(destination);

  // Other choices write another site.
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Folder;
  settings.folder = destination.string();
  settings.indexable = true;
  ASSERT_TRUE(site::settings::save_site_settings(site.string(), settings));
  auto indexable = publish(request());
  ASSERT_TRUE(indexable);
  // Only the page carries this choice, so one file is sent. The rewritten manifest is not part of
  // the count.
  EXPECT_EQ(indexable->sent_files, 1u);
  EXPECT_NE(tree(destination).at("index.html").find("index, follow"), std::string::npos);

  // A changed card sends its files and the indexes citing it.
  const auto before = tree(destination);
  retitle(3, "A title nobody had before");
  auto changed = publish(request());
  ASSERT_TRUE(changed);
  EXPECT_GT(changed->sent_files, 0u);
  EXPECT_LT(changed->sent_files, before.size() / 4);
  EXPECT_GT(changed->erased_files, 0u);
  expect_exactly_its_site(destination);
}

// A small republication after an edit, once the file system's clock has moved on from the edit, leaves a
// record of its inputs: the publication after it is answered from the record, as after a first one.
TEST_F(PublishTest, ASmallRepublicationLeavesTheRecordFresh) {
  make_collection(100, 10);
  // The wait lets the file system's clock pass the last change; inputs read too soon after it
  // cannot be told from ones changed again in the same tick.
  std::this_thread::sleep_for(inputs::fine_racy_window() + 100ms);
  ASSERT_TRUE(publish(request()));
  const fs::path record = site / published::record_file;
  ASSERT_TRUE(fs::exists(record));

  retitle(3, "A title nobody had before");
  // Waiting again after the edit is what allows the second publication to leave a usable record.
  std::this_thread::sleep_for(inputs::fine_racy_window() + 100ms);
  auto edited = publish(request());
  ASSERT_TRUE(edited);
  EXPECT_GT(edited->sent_files, 0u);
  EXPECT_TRUE(fs::exists(record));

  auto observer = std::make_shared<Observer>();
  auto same = publish(request(), observer);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->sent_files, 0u);
  // The short list of steps, with no file sent, shows that the record written after the edit
  // answered for the site.
  EXPECT_EQ(observer->steps(),
            (std::vector{PublishStep::writing, PublishStep::connecting, PublishStep::checking}));
}

// Stands in for the network: returns the prepared answer, or none for a failed read, and keeps the
// last address it was asked for.
class Reader : public PublicCheck {
 public:
  std::optional<std::string> answer;
  std::string asked;
  std::optional<std::string> read(std::string_view address) override {
    asked = address;
    return answer;
  }
};

TEST(CheckAddress, ReadsTheScriptBackAtTheAddress) {
  Reader reader;
  const std::string now = "2026-05-03T10:00:00.000Z";
  // No address, no reader and an address of blanks each leave the site unchecked, which is not the
  // same as a check that failed.
  EXPECT_EQ(engine::check_address(std::nullopt, &reader, "js", now), SiteCheck{SiteCheck::Unchecked{}});
  EXPECT_EQ(engine::check_address("https://ex.org", nullptr, "js", now), SiteCheck{SiteCheck::Unchecked{}});
  EXPECT_EQ(engine::check_address("  ", &reader, "js", now), SiteCheck{SiteCheck::Unchecked{}});
  reader.answer = "js";
  // The spaces are trimmed from both the reported and the requested address, but the closing
  // slashes only from the requested one. The time goes into the query without its colons, so
  // 10:00:00 becomes 100000 and each publication asks for a different address.
  EXPECT_EQ(engine::check_address(" https://ex.org/a// ", &reader, "js", now),
            SiteCheck{SiteCheck::Online{"https://ex.org/a//"}});
  EXPECT_EQ(reader.asked, "https://ex.org/a/quillex-site.js?quillex=2026-05-03T100000.000Z");
  reader.answer = "<html>another site</html>";
  EXPECT_EQ(engine::check_address("https://ex.org", &reader, "js", now),
            SiteCheck{SiteCheck::NotShown{"https://ex.org"}});
  // No answer at all is told like a wrong one: the site is not shown at its address.
  reader.answer.reset();
  EXPECT_EQ(engine::check_address("https://ex.org", &reader, "js", now),
            SiteCheck{SiteCheck::NotShown{"https://ex.org"}});
}

TEST(PlaceOf, ServerDefaultsAndTrustedKeyOfTheSameHost) {
  quillex::testing::TempDir dir;
  // Stored in lower case, while the settings below write the host in capitals with spaces around
  // it; the key is found only if the host is trimmed and matched without regard to case.
  ASSERT_TRUE(trust::Trusted::set_host_key(dir.path(), "example.org", 22, "SHA256:abc"));
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.server = {site::settings::SiteTransfer::Sftp,           " EXAMPLE.org ", std::nullopt, " me ",
                     site::settings::SiteAuthentication::Password, std::nullopt,    " www "};
  const link::Place place = engine::place_of(settings, "secret", dir.path());
  const auto& server = std::get<link::Place::Server>(place.value);
  EXPECT_EQ(server.port, 22);
  EXPECT_EQ(server.host_key, "SHA256:abc");
  // User, host and folder are trimmed, but the host keeps the case it was typed in, so another
  // spelling gives another key.
  EXPECT_EQ(place.key(), "Sftp://me@EXAMPLE.org:22/www");
  // With no port given, the default follows the kind of transfer: 22 for Sftp above, 21 for Ftps.
  settings.server.transfer = site::settings::SiteTransfer::Ftps;
  EXPECT_EQ(std::get<link::Place::Server>(engine::place_of(settings, std::nullopt, dir.path()).value).port,
            21);
}

}  // namespace
}  // namespace quillex::publish::testing
