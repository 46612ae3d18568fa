// The library of collections over a real data folder: real SQLite bases, virtual time.
#include "Quillex5/model/library/library.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/adoption.hpp"
#include "Quillex5/model/library/export_scratch.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/library_quit.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/testing/set_clock.hpp"
#include "Quillex5/tests/killed_at_call.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/testing/failing_flush.hpp"
#include "QuillexCore/testing/secret_service.hpp"
#include "instant/instant.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::CollectionStore;
using core_services::JSONObject;
using core_services::JSONValue;
using core_services::LineState;

// A day in milliseconds, 24 × 60 × 60 × 1000 = 86,400,000. The scheduler's now() counts in the
// same unit, so an age such as 29 * day_ms is subtracted from it directly before instant::text
// turns the result into the form the lines store.
constexpr std::int64_t day_ms = 86'400'000;

// A collection window as the library sees it.
class Window final : public LibraryWindow {
 public:
  // select_collection sets it and close_collection clears it, but tests also assign it directly,
  // which stages a window already showing a collection without adding anything to the log of
  // calls.
  std::optional<std::string> showing;
  // The calls received, in order of arrival. Tests compare the whole vector, so an extra or
  // reordered call fails as surely as an absent one. The const questions and store() are not
  // logged.
  std::vector<std::string> calls;
  // One flag answers both questions below, so a test that sets it cannot tell which of the two the
  // library asked.
  bool unkept = false;
  // A base the window holds open itself. It is empty unless a test fills it, and store() then
  // gives nullptr, as for a window with no store to share.
  std::optional<CollectionStore> own_store;

  std::optional<std::string> open_collection_id() const override { return showing; }
  // The id goes into the log before the reset; the other way round the entry would read "close "
  // with no id. The store goes too, so a closed window keeps no base file open.
  void close_collection() override {
    calls.push_back("close " + showing.value_or(""));
    showing.reset();
    own_store.reset();
  }
  // Takes the id without opening a store, so a window that was merely selected still answers
  // nullptr from store().
  void select_collection(const std::string& id) override {
    calls.push_back("select " + id);
    showing = id;
  }
  void bring_to_front() override { calls.push_back("front"); }
  bool holds_unkept_changes() const override { return unkept; }
  bool holds_unwritten_changes() const override { return unkept; }
  void forget_unsaved(const std::string& collection) override { calls.push_back("forget " + collection); }
  // The pointer leads into the optional itself, so it is good until close_collection resets the
  // store or the window goes.
  CollectionStore* store() override { return own_store ? &*own_store : nullptr; }
  void reread_family() override { calls.push_back("reread"); }
  void reopen_store() override { calls.push_back("reopen"); }
  void images_arrived() override { calls.push_back("images"); }
  // Logs just the first id of the ordered set, so it needs a set that is not empty: {"card"} gives
  // "fresh card".
  void mark_fresh(const std::set<std::string>& cards) override { calls.push_back("fresh " + *cards.begin()); }
};

// Counts how often the library says that something changed. Tests read the counter before and
// after an operation to learn whether it was taken for a real change or passed over.
class Cloud final : public LibraryCloud {
 public:
  int changes = 0;
  void note_change() override { ++changes; }
};

// One model, "books", with a family and a sample card whose cover names an image.
const std::string cover(64, 'c');
// A well-formed image name with no file behind it: SetUp writes bytes for the other cover alone.
// Filling a collection with the samples thus has to cope with a card whose image cannot be copied.
const std::string missing_cover(64, 'd');

// Gives each test its own folder, virtual time and a counting cloud. The preferences, scheduler
// and cloud belong to the fixture and not to a Library, so building a second Library within a test
// plays a relaunch: same folder, same preferences, same clock.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Back to the default language, since the expected texts are in English and one test here
    // switches to French for a while.
    phrases::use_locale({});
    // The process id and the test's name keep runs in parallel out of each other's folder. The
    // removal just after clears what an earlier run may have left under the same name, as TearDown
    // does not run in a process that was killed.
    root = fs::temp_directory_path() / ("quillex-library-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "resources/models/en");
    fs::create_directories(root / "resources/models/images");
    write(
        root / "resources/models/en/index.json",
        R"([{"id":"05_MODELE_books","name":"Books","families":["Book"],"samples":1,"illustration":"shelf"}])");
    // One family with one image field, and two sample cards: c1 names the cover that exists, c2
    // the one that does not. A value's key joins card and field, as in "c1.fld". Hence the counts
    // expected later: one family, and 2 cards with the samples or 0 without.
    write(root / "resources/models/en/05_MODELE_books.json", R"({"id":"m","name":"Books","state":{
      "families":{"fam":{"name":"Book"}},
      "fields":{"fld":{"familyId":"fam","label":"Cover","type":"image"}}},
      "samples":{"cards":{"c1":{"familyId":"fam"},"c2":{"familyId":"fam"}},
        "values":{"c1.fld":{"value":")" + cover + R"("},"c2.fld":{"value":")" +
                                                                 missing_cover + R"("}}}})");
    const core_services::ImageFolder images((root / "resources/models/images").string());
    // The path comes from ImageFolder, so the file lies where the library looks for it. The bytes
    // are no real image; the tests check that the file is there and do not decode it.
    write(images.path(cover, core_services::ImageFolder::Size::large), "large bytes");
  }
  void TearDown() override { fs::remove_all(root); }

  // The temporary stream closes at the end of the statement, so the bytes can be read by the next
  // one. A file that cannot be opened is not reported, so the parent folder has to exist
  // beforehand.
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

  // Passing false plays a second process that does not hold the data folder: it may read and list,
  // but the tests expect it to erase, move and recover nothing.
  Library::Setup setup(bool holds_lock = true) {
    Library::Setup setup;
    setup.data_folder = (root / "data").string();
    setup.resources = (root / "resources").string();
    setup.defaults = defaults;
    setup.scheduling = scheduler->scheduling();
    setup.cloud = cloud;
    setup.holds_lock = holds_lock;
    return setup;
  }

  // Runs the queued work as well, so the launch is over when this returns. A test that needs to
  // look between the constructor and that work builds the Library from setup() directly.
  std::shared_ptr<Library> open(bool holds_lock = true) {
    auto library = std::make_shared<Library>(setup(holds_lock));
    scheduler->run_until_idle();
    return library;
  }

  // The answer comes through a callback, so the scheduler has to run before it can be read. The
  // outer optional tells "no answer" from the inner expected's refusal; either one records a
  // failure and gives an empty id, and the calling test goes on.
  std::string create(Library& library, const std::string& name, Library::Filling fill) {
    std::optional<std::expected<std::string, std::string>> created;
    library.list().create(name, std::nullopt, std::move(fill), [&](auto result) { created = result; });
    scheduler->run_until_idle();
    EXPECT_TRUE(created && *created) << (created ? created->error() : "nothing");
    return created && *created ? **created : std::string();
  }

  // Writes a line straight into the list's base, past the library's own operations: nothing checks
  // the name, the cloud is not told, and tests refresh the list or launch again before they read
  // the result. The line is taken by value because it is stamped here.
  void write_line(Library& library, const std::string& id, JSONObject line) {
    LineState change;
    line.set("updatedAt", scheduler->now_text());
    line.set("updatedBy", "pc-test");
    change.tables["collections"].emplace(id, JSONValue(std::move(line)));
    library.list().meta()->write(change, scheduler->now_text(), "pc-test");
  }

  static JSONObject named(const std::string& name) {
    JSONObject line;
    line.set("name", name);
    return line;
  }

  // Keeps the order of the entries, so comparing the result checks the sorting along with the
  // content.
  static std::vector<std::string> names(const std::vector<Library::CollectionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
  }

  fs::path root;
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<Cloud> cloud = std::make_shared<Cloud>();
};

TEST_F(LibraryTest, FirstLaunchMakesTheDataFolderAndKeepsTheDeviceId) {
  // A staging folder left from before, planted ahead of the first launch, which is expected to
  // clear it away.
  fs::create_directories(root / "data/importing/left");
  const auto library = open();
  EXPECT_TRUE(fs::exists(root / "data/meta.sqlite"));
  EXPECT_TRUE(fs::exists(root / "data/drafts.sqlite"));
  EXPECT_TRUE(fs::is_directory(root / "data/collections"));
  EXPECT_FALSE(fs::exists(root / "data/importing"));
  EXPECT_TRUE(library->collections().empty());
  EXPECT_TRUE(library->trashed_collections().empty());
  EXPECT_EQ(library->status(), "");
  EXPECT_TRUE(library->drafts().has_value());
  // 39 characters are the 3 of "pc-" and the 36 of an identifier written as 8-4-4-4-12 with its
  // four hyphens.
  ASSERT_EQ(library->device_id().size(), 39u);
  EXPECT_TRUE(library->device_id().starts_with("pc-"));
  EXPECT_TRUE(is_collection_id(library->device_id().substr(3)));
  // A second library over the same folder and preferences has to answer with the same id, because
  // the lines it writes carry that id in updatedBy.
  EXPECT_EQ(open()->device_id(), library->device_id());
  ASSERT_EQ(library->resources().models().size(), 1u);
  EXPECT_EQ(library->resources().models()[0].illustration, "shelf");
}

TEST_F(LibraryTest, AListThatDoesNotOpenSaysWhyAndListsNothing) {
  // A plain file where the folder should be makes the opening fail whatever the user's rights; a
  // folder with its permissions taken away would not stop a run as root.
  write(root / "data", "a file where the data folder should be");
  const auto library = open();
  EXPECT_TRUE(library->status().starts_with("The list of collections won't open: ")) << library->status();
  // Longer than the bare opening words, so a reason has to follow them.
  EXPECT_GT(library->status().size(), std::string("The list of collections won't open: ").size());
  EXPECT_EQ(library->list().meta(), nullptr);
  EXPECT_TRUE(library->collections().empty());
}

TEST_F(LibraryTest, TheListIsOrderedByNameKeyThenIdAndSkipsWhatIsNoCollection) {
  const auto library = open();
  const std::string a = "00000000-0000-4000-8000-00000000000a";
  const std::string b = "00000000-0000-4000-8000-00000000000b";
  const std::string c = "00000000-0000-4000-8000-00000000000c";
  const std::string d = "00000000-0000-4000-8000-00000000000d";
  // "books" goes in before "Books", yet the list puts "Books" first: the two names are equal but
  // for case, so the id decides, and ...00a comes before ...00b. "Vol 9" comes before "Vol 10"
  // because digits count as a number; compared character by character, '1' would come before '9'.
  write_line(*library, b, named("books"));
  write_line(*library, a, named("Books"));
  write_line(*library, c, named("Vol 10"));
  write_line(*library, d, named("Vol 9"));
  JSONObject numbered;
  // A name that is not text, and just below a line with no name at all, both keep their line out
  // of the list.
  numbered.set("name", 12);
  write_line(*library, "00000000-0000-4000-8000-00000000000e", numbered);
  write_line(*library, "00000000-0000-4000-8000-00000000000f", JSONObject());
  // Lines whose id is not a collection id never become paths.
  write_line(*library, "..", named("Up"));
  // This id differs from the first one by the case of its last letter alone, and that is enough
  // for it not to be a collection id.
  write_line(*library, "00000000-0000-4000-8000-00000000000A", named("Upper"));
  library->list().refresh();
  const auto& listed = library->collections();
  EXPECT_EQ(names(listed), (std::vector<std::string>{"Books", "books", "Vol 9", "Vol 10"}));
  EXPECT_EQ(listed[0].id, a);

  struct Frame {
    std::optional<std::string> text;
    IllustrationFrame frame;
  };
  // An absent frame and a word that is not known, "oval", both give the thumbnail, so an
  // unexpected value in a line does not stop the collection from being listed.
  for (const Frame& f : std::vector<Frame>{{std::nullopt, IllustrationFrame::Thumbnail},
                                           {"thumbnail", IllustrationFrame::Thumbnail},
                                           {"oval", IllustrationFrame::Thumbnail},
                                           {"none", IllustrationFrame::None},
                                           {"print", IllustrationFrame::Print}}) {
    JSONObject line = named("A framed one");
    if (f.text) line.set("frame", *f.text);
    // The same line is rewritten in each round, and a millisecond more gives it a later updatedAt
    // than the round before, so the two writes are not tied in time.
    scheduler->advance(Milliseconds(1));
    write_line(*library, a, line);
    library->list().refresh();
    // Index 0 is the rewritten line: "A framed one" sorts ahead of "books" and the two volumes.
    EXPECT_EQ(library->collections()[0].frame, f.frame) << f.text.value_or("absent");
  }
}

TEST_F(LibraryTest, TrashedCollectionsComeMostRecentFirstThenByGreaterIdAndLeaveTheirWindows) {
  const auto library = open();
  const std::string early = "00000000-0000-4000-8000-000000000001";
  const std::string late_a = "00000000-0000-4000-8000-000000000002";
  const std::string late_b = "00000000-0000-4000-8000-000000000003";
  // Two of the three share the very same instant, so the date cannot order them and the greater id
  // goes first: ...003, then ...002, then the one trashed a day earlier. Each is named by its id,
  // which lets names() be compared with ids.
  for (const auto& [id, at] :
       std::vector<std::pair<std::string, std::int64_t>>{{early, scheduler->now() - 2 * day_ms},
                                                         {late_a, scheduler->now() - day_ms},
                                                         {late_b, scheduler->now() - day_ms}}) {
    JSONObject line = named(id);
    line.set("trashedAt", instant::text(at));
    write_line(*library, id, line);
  }
  auto window = std::make_shared<Window>();
  // The window shows a collection that has just gone to the trash. The refresh has to close it,
  // and the exact log below allows one close and nothing else.
  window->showing = late_a;
  library->windows().register_window(window);
  library->list().refresh();
  EXPECT_EQ(names(library->trashed_collections()), (std::vector<std::string>{late_b, late_a, early}));
  EXPECT_EQ(window->calls, std::vector<std::string>{"close " + late_a});
}

TEST_F(LibraryTest, CollectionsAreCreatedEmptyFromAModelWithOrWithoutSamplesAndAsTheDemo) {
  const auto library = open();
  const std::string empty =
      create(*library, "Empty", Library::fill_from_model(std::nullopt, false, std::nullopt));
  const auto line = library->list().meta()->line("collections", empty);
  ASSERT_TRUE(line && line->as_object());
  // The full list of keys shows that an empty creation leaves illustration and frame out of the
  // line instead of storing nulls. The image folder likewise does not exist yet.
  std::vector<std::string> keys;
  for (const auto& [key, member] : *line->as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "updatedAt", "updatedBy"}));
  EXPECT_FALSE(fs::exists(library->images_path(empty)));
  EXPECT_EQ(cloud->changes, 1);

  const auto model = library->resources().model_path("05_MODELE_books");
  ASSERT_TRUE(model);
  // The refusal comes from the form of the id: joined to the models' folder,
  // "../en/05_MODELE_books" would lead back to a file that exists, so a mere check for existence
  // would let it through.
  EXPECT_FALSE(library->resources().model_path("../en/05_MODELE_books"));
  const std::string bare = create(
      *library, "Bare", Library::fill_from_model(model, false, library->resources().model_images_path()));
  const std::string full = create(
      *library, "Full", Library::fill_from_model(model, true, library->resources().model_images_path()));
  CollectionStore bare_store(library->collection_path(bare), false);
  EXPECT_EQ(bare_store.families().size(), 1u);
  EXPECT_EQ(bare_store.card_count(), 0);
  CollectionStore full_store(library->collection_path(full), false);
  EXPECT_EQ(full_store.card_count(), 2);
  const core_services::ImageFolder images(library->images_path(full));
  EXPECT_TRUE(images.has(cover, core_services::ImageFolder::Size::large));
  // The card whose image has no file still arrives, as the count of 2 shows; its image is left out
  // without failing the creation.
  EXPECT_FALSE(images.has(missing_cover, core_services::ImageFolder::Size::large));

  std::optional<std::expected<std::string, std::string>> demo;
  std::vector<std::int64_t> made;
  library->list().create_demo(
      1200, [&](std::int64_t cards) { made.push_back(cards); }, [&](auto result) { demo = result; });
  scheduler->run_until_idle();
  ASSERT_TRUE(demo && *demo);
  // The progress is a running total and not the size of a step: 1,200 cards are announced as 1,000
  // and then 1,200, the second step having made the last 200.
  EXPECT_EQ(made, (std::vector<std::int64_t>{1000, 1200}));
  EXPECT_EQ(names(library->collections()),
            (std::vector<std::string>{"Bare", "Demo, books: 1,200", "Empty", "Full"}));
  const auto demo_line = library->list().meta()->line("collections", **demo);
  EXPECT_EQ(*demo_line->as_object()->find("illustration"), JSONValue("shelf"));
  EXPECT_EQ(CollectionStore(library->collection_path(**demo), false).card_count(), 1200);
  // The count ran in the background and reached the list.
  EXPECT_EQ(library->collections()[0].cards, 0);
  EXPECT_EQ(library->collections()[3].cards, 2);
}

TEST_F(LibraryTest, AWindowCreatesFromAModelThroughTheLibraryAndOpensTheNewCollection) {
  const auto library = open();
  ASSERT_EQ(library->resources().models().size(), 1u);
  const auto settings = std::make_shared<core_services::AppSettings>(defaults);
  // The window's model reaches the library through a LibraryLink, so the creation takes the path
  // of the window's interface and not the list's own create() used by the tests before.
  auto model = AppModel::make(std::make_shared<LibraryLink>(library, settings), scheduler->scheduling());
  create_collection(*model, "Shelf", 0, creation_from_model(library->resources().models()[0], "Shelf", true));
  scheduler->run_until_idle();
  ASSERT_TRUE(model->collection().id());
  EXPECT_EQ(model->collection_entry()->name, "Shelf");
  EXPECT_EQ(model->rows().shown().size(), 2u);
  EXPECT_EQ(*library->list()
                 .meta()
                 ->line("collections", *model->collection().id())
                 ->as_object()
                 ->find("illustration"),
            JSONValue("shelf"));
  EXPECT_TRUE(core_services::ImageFolder(library->images_path(*model->collection().id()))
                  .has(cover, core_services::ImageFolder::Size::large));

  // Without a model the collection is empty; a window gone before the answer leaves it listed all the same.
  create_collection(*model, "Blank", 0, [&](AppLibrary& link, AppLibrary::Created done) {
    // The creation is started first and the model dropped right after, while the answer still
    // waits in the scheduler. Dropped earlier, there would be nothing to create from; dropped
    // after the scheduler ran, the answer would already have been delivered.
    creation_from_model(std::nullopt, "Blank", true)(link, std::move(done));
    model.reset();
  });
  scheduler->run_until_idle();
  EXPECT_FALSE(model);
  EXPECT_EQ(names(library->collections()), (std::vector<std::string>{"Blank", "Shelf"}));
}

TEST_F(LibraryTest, AFailedFillingListsNothingAndTellsNobody) {
  const auto library = open();
  std::optional<std::expected<std::string, std::string>> created;
  // The model's path names no file, so the failure comes from the filling, once the creation is
  // already under way. The empty folder checked at the end shows that the half-made base went with
  // it.
  library->list().create("Broken", std::nullopt,
                         Library::fill_from_model((root / "nowhere.json").string(), false, std::nullopt),
                         [&](auto result) { created = result; });
  scheduler->run_until_idle();
  ASSERT_TRUE(created);
  EXPECT_FALSE(*created);
  EXPECT_TRUE(library->collections().empty());
  EXPECT_EQ(cloud->changes, 0);
  EXPECT_TRUE(fs::is_empty(root / "data" / "collections"));
}

TEST_F(LibraryTest, TrashedCollectionsPastTheirDelayGoWithTheirFilesAtLaunch) {
  // Gives Keychain a secret service to talk to during the test. It is checked before anything
  // else, since without a keyring the passwords looked for below could be neither saved nor found.
  core_services::testing::SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  using core_services::Keychain;
  std::string old_id, young_id;
  {
    const auto library = open();
    old_id = create(*library, "Old", Library::fill_from_model(std::nullopt, false, std::nullopt));
    young_id = create(*library, "Young", Library::fill_from_model(std::nullopt, false, std::nullopt));
    fs::create_directories(library->images_path(old_id));
    fs::create_directories(root / "data/sites" / old_id);
    // The two ages stand on either side of the limit: 30 days and one second is past it and goes,
    // 29 days is not and stays.
    library->list().meta()->trash_collection(old_id, instant::text(scheduler->now() - 30 * day_ms - 1000),
                                             "pc-test");
    library->list().meta()->trash_collection(young_id, instant::text(scheduler->now() - 29 * day_ms),
                                             "pc-test");
    for (const std::string& id : {old_id, young_id})
      ASSERT_TRUE(Keychain::save("secret of " + id, Library::site_secret_service, "site." + id, "Quillex"));
  }
  // Built without running the scheduler, unlike open(), so the checks before run_until_idle() see
  // what the constructor did alone: the line, the images and the site folder are gone, the
  // password and the base still there.
  const auto library = std::make_shared<Library>(setup());
  EXPECT_EQ(names(library->trashed_collections()), std::vector<std::string>{"Young"});
  EXPECT_FALSE(fs::exists(library->images_path(old_id)));
  EXPECT_FALSE(fs::exists(root / "data/sites" / old_id));
  EXPECT_TRUE(fs::exists(library->collection_path(young_id)));
  // The site's password, then the base, go on the background's turn: a keyring that does not answer holds
  // no window.
  EXPECT_EQ(Keychain::read(Library::site_secret_service, "site." + old_id), "secret of " + old_id);
  EXPECT_TRUE(fs::exists(library->collection_path(old_id)));
  scheduler->run_until_idle();
  EXPECT_EQ(Keychain::read(Library::site_secret_service, "site." + old_id), std::nullopt);
  EXPECT_FALSE(fs::exists(library->collection_path(old_id)));
  EXPECT_EQ(Keychain::read(Library::site_secret_service, "site." + young_id), "secret of " + young_id);
  // Two creations and one erasure make 3. The two trashings were written directly through meta(),
  // which tells the cloud nothing.
  EXPECT_EQ(cloud->changes, 3);
}

TEST_F(LibraryTest, ALaunchThatCleansUpLaterErasesOnTheMainQueuesNextTurnAndNotAfterTheLibraryIsGone) {
  core_services::testing::SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  std::string first_id, second_id;
  {
    const auto library = open();
    first_id = create(*library, "First", Library::fill_from_model(std::nullopt, false, std::nullopt));
    second_id = create(*library, "Second", Library::fill_from_model(std::nullopt, false, std::nullopt));
    for (const std::string& id : {first_id, second_id})
      library->list().meta()->trash_collection(id, instant::text(scheduler->now() - 31 * day_ms), "pc-test");
  }
  Library::Setup later = setup();
  later.clean_up_later = true;
  {
    // This library goes out of scope before the scheduler runs, with its clean-up still queued.
    // The queued work then has to find the library gone and leave the files, although both
    // collections are past their delay.
    const auto gone = std::make_shared<Library>(later);
    EXPECT_TRUE(fs::exists(gone->collection_path(first_id)));
  }
  scheduler->run_until_idle();
  EXPECT_TRUE(fs::exists(root / "data/collections" / (first_id + ".sqlite")));

  const auto library = std::make_shared<Library>(later);
  // Both are still in the trash right after the constructor: with clean_up_later even the removal
  // of the lines waits for the scheduler, whereas the default launch does that part at once.
  EXPECT_EQ(library->trashed_collections().size(), 2u);
  EXPECT_TRUE(fs::exists(library->collection_path(first_id)));
  scheduler->run_until_idle();
  EXPECT_FALSE(fs::exists(library->collection_path(first_id)));
  EXPECT_FALSE(fs::exists(library->collection_path(second_id)));
  EXPECT_TRUE(library->trashed_collections().empty());
}

TEST_F(LibraryTest, OnlyTheLockHolderErasesCollectionsDeletedElsewhereAndPurgesImages) {
  std::string deleted, kept;
  // A well-formed image name that no card uses, so its file is what a purge should remove.
  const std::string stray(64, 'e');
  {
    const auto library = open();
    deleted = create(*library, "Deleted", Library::fill_from_model(std::nullopt, false, std::nullopt));
    // A base with lines: the purge passes over an empty one.
    kept = create(
        *library, "Kept",
        Library::fill_from_model(library->resources().model_path("05_MODELE_books"), false, std::nullopt));
    const core_services::ImageFolder images(library->images_path(kept));
    fs::create_directories(library->images_path(kept));
    write(images.path(stray, core_services::ImageFolder::Size::large), "no line names it");
    LineState elsewhere;
    // A tombstone signed by another device, written straight into the list: the collection no
    // longer stands in it while its base still lies on the disk, as after a deletion made
    // elsewhere.
    elsewhere.tombstones.emplace(LineState::key("collections", deleted),
                                 core_services::Tombstone{scheduler->now_text(), "pc-elsewhere"});
    library->list().meta()->write(elsewhere, scheduler->now_text(), "pc-elsewhere");
  }
  // Builds the path from the root folder because the library that made the collection is closed by
  // the time this is called.
  const auto stray_left = [&] {
    return fs::exists(core_services::ImageFolder((root / "data/collections" / (kept + ".images")).string())
                          .path(stray, core_services::ImageFolder::Size::large));
  };
  // The launch without the lock has to come first: the one that holds it removes the very files
  // whose survival is checked here.
  const auto without_lock = open(false);
  EXPECT_EQ(names(without_lock->collections()), std::vector<std::string>{"Kept"});
  EXPECT_TRUE(fs::exists(without_lock->collection_path(deleted)));
  EXPECT_TRUE(stray_left());
  const auto with_lock = open(true);
  EXPECT_FALSE(fs::exists(with_lock->collection_path(deleted)));
  EXPECT_FALSE(stray_left());
  EXPECT_TRUE(fs::exists(with_lock->collection_path(kept)));
}

// The launch passes over a collection whose image folder holds nothing, but never over one that holds a
// file of any kind: a leftover of a write cut short, or a thumbnail whose image no line names.
TEST_F(LibraryTest, TheLaunchPurgesEveryImageFolderHoldingAFile) {
  using Folder = core_services::ImageFolder;
  const std::string stray(64, 'e');
  // Each case pairs a description, which also names its collection, with the function that says
  // where its file goes. One is the large image's path with ".partial" added; the other is a
  // thumbnail with no large image beside it.
  const std::vector<std::pair<std::string, std::function<fs::path(const Folder&)>>> cases = {
      {"a leftover partial write",
       [&](const Folder& folder) { return fs::path(folder.path(stray, Folder::Size::large) + ".partial"); }},
      {"a thumbnail alone",
       [&](const Folder& folder) { return folder.path(stray, Folder::Size::thumbnail); }},
  };
  // The full paths are noted while the first library is open and looked at after the relaunch,
  // when that library is gone.
  std::vector<std::pair<std::string, fs::path>> left;
  {
    const auto library = open();
    for (const auto& [what, file_in] : cases) {
      const std::string id = create(
          *library, what,
          Library::fill_from_model(library->resources().model_path("05_MODELE_books"), false, std::nullopt));
      fs::create_directories(library->images_path(id));
      const fs::path file = file_in(Folder(library->images_path(id)));
      write(file, "no line names it");
      left.emplace_back(what, file);
    }
  }
  const auto relaunched = open();
  for (const auto& [what, file] : left) EXPECT_FALSE(fs::exists(file)) << what;
}

TEST_F(LibraryTest, OnlyTheLastCardCountStartedWritesItsResult) {
  const auto library = open();
  const std::string id =
      create(*library, "Books", Library::fill_from_model(std::nullopt, false, std::nullopt));
  ASSERT_EQ(library->collections()[0].cards, 0);
  // Three cards written behind the library's back: the base now holds 3 while the list still says
  // 0, so a count started from here on has a result that can be told from the old one.
  core_services::DemoCollection::write(CollectionStore(library->collection_path(id), false), 3, "pc-test", 1,
                                       {});
  library->list().refresh();
  // Runs the background part alone. The first count has read 3, but that result still waits for
  // the main queue.
  scheduler->run_background();
  // A second count starts before the first one's result is applied; its base no longer opens.
  library->list().refresh();
  // With its base gone the second count has no number to give. The list then stays at 0: the 3 of
  // the first count was dropped because a later count had started, and not merely overwritten by
  // it.
  fs::remove(library->collection_path(id));
  scheduler->run_until_idle();
  EXPECT_EQ(library->collections()[0].cards, 0);
}

TEST_F(LibraryTest, ActivationLooksAtTheTrashesAtMostOnceAnHour) {
  const auto library = open();
  const auto launched = library->trash().last_field_check();
  ASSERT_TRUE(launched);
  // 3,599,999 ms is one short of an hour, so the check leaves the time of the last look alone. The
  // one millisecond added next makes 3,600,000, and the look takes place: the limit itself counts
  // as reached.
  scheduler->advance(Milliseconds(3'599'999));
  library->trash().check();
  EXPECT_EQ(library->trash().last_field_check(), launched);
  scheduler->advance(Milliseconds(1));
  library->trash().check();
  EXPECT_EQ(library->trash().last_field_check(), scheduler->now());
  EXPECT_EQ(library->trash().last_collection_check(), scheduler->now());
  // Ten minutes after a look, a further check does nothing, and the recorded time stays ten
  // minutes behind the clock.
  scheduler->advance(Milliseconds(600'000));
  library->trash().check();
  EXPECT_EQ(library->trash().last_collection_check(), scheduler->now() - 600'000);
}

TEST_F(LibraryTest, AClockPutBackStillLooksAtTheTrashesOnceAnHour) {
  const auto clock = std::make_shared<testing::SetClock>(scheduler);
  // The clock starts 365 days ahead, so the look made at launch is dated in the future once the
  // clock is put right. The plain difference "now minus last look" would then be about minus a
  // year and would not reach an hour for that long.
  clock->wrong_by = 365LL * 86'400'000;
  Library::Setup ahead = setup();
  // Replaces the clock alone; the queues remain those of the scheduler, which still decides when
  // the work runs.
  ahead.scheduling.clock = clock;
  const auto library = std::make_shared<Library>(ahead);
  scheduler->run_until_idle();
  ASSERT_EQ(library->trash().last_field_check(), clock->now());
  // Put right by the network's time while the program runs, a year back.
  clock->wrong_by = 0;
  scheduler->advance(Milliseconds(3'600'000));
  library->trash().check();
  EXPECT_EQ(library->trash().last_field_check(), clock->now());
  EXPECT_EQ(library->trash().last_collection_check(), clock->now());
  // The hourly limit has to hold again after the correction: ten minutes later no new look is
  // made, so the remedy is not to look at each check.
  scheduler->advance(Milliseconds(600'000));
  library->trash().check();
  EXPECT_EQ(library->trash().last_field_check(), clock->now() - 600'000);
}

TEST_F(LibraryTest, FieldsTrashedPastTheirDelayGoThroughTheWindowsOwnStore) {
  const auto library = open();
  const std::string id = create(
      *library, "Books",
      Library::fill_from_model(library->resources().model_path("05_MODELE_books"), false, std::nullopt));
  auto window = std::make_shared<Window>();
  window->showing = id;
  // The window holds its own store on the base, separate from anything the library opens. What is
  // asserted below is read through this store, so the erasure has to show there and not just in
  // the file.
  window->own_store.emplace(library->collection_path(id), false);
  library->windows().register_window(window);
  const std::string field = window->own_store->all_fields().at(0).id;
  core_services::LinePatch patch;
  // The trashing is dated 29 days back. An hour later, when a check may look again, the field is
  // 29 days and 1 hour old and stays; two days after that it is 31 days and 1 hour old and goes,
  // and the window is told to reread once.
  patch.set("fields", field, "trashedAt", JSONValue(instant::text(scheduler->now() - 29 * day_ms)));
  window->own_store->write(LineState{}, patch, scheduler->now_text(), "pc-test");

  scheduler->advance(Milliseconds(3'600'000));
  library->trash().check();
  EXPECT_EQ(window->own_store->trashed_fields().size(), 1u);
  EXPECT_TRUE(window->calls.empty());
  scheduler->advance(Milliseconds(2 * day_ms));
  library->trash().check();
  EXPECT_TRUE(window->own_store->trashed_fields().empty());
  EXPECT_EQ(window->calls, std::vector<std::string>{"reread"});
}

TEST(DataFolderTest, TheDataRootPreferenceOrTheUsersDataFolder) {
  core_services::MemoryPreferences defaults;
  // The home folder is kept so that it can be put back at the end: the environment belongs to the
  // whole process, and tests that run later read it too.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
  ::setenv("XDG_DATA_HOME", "/home/me/.data", 1);
  // An absolute XDG_DATA_HOME is used as it is. A relative one is passed over, and the folder
  // falls back to .local/share under the home folder.
  EXPECT_EQ(data_folder_of(defaults), "/home/me/.data/Quillex5");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/me", 1);
  EXPECT_EQ(data_folder_of(defaults), "/home/me/.local/share/Quillex5");
  // The preference comes before both variables and is returned as it was written, the tilde
  // included; no application folder is added to it.
  defaults.set_text("dataRoot", "~/Collections");
  EXPECT_EQ(data_folder_of(defaults), "~/Collections");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", home.c_str(), 1);
}

TEST_F(LibraryTest, DraftsLeftByAKilledProcessComeBackOnceAndOnlyWithTheLock) {
  std::string id;
  {
    const auto library = open();
    id = create(*library, "Books", Library::fill_from_model(std::nullopt, false, std::nullopt));
    // The text of a change with one line, "l", signed by another process. It is kept as a draft
    // twice, for the collection just made and for an id that no line lists, and the library then
    // closes without the change having reached the collection's base.
    const std::string change = R"({"lists":{"l":{"name":"Typed","updatedAt":")" + scheduler->now_text() +
                               R"(","updatedBy":"pc-killed"}}})";
    (*library->drafts())->keep(change, scheduler->now_text(), id, "k");
    (*library->drafts())->keep(change, scheduler->now_text(), "00000000-0000-4000-8000-000000000099", "k");
  }
  // Each call launches without the lock and reads the base, which shows that such a launch leaves
  // the draft where it is and that merely looking does not bring it back.
  const auto line = [&] {
    return CollectionStore(open(false)->collection_path(id), false).line("lists", "l");
  };
  EXPECT_FALSE(line());
  // The library is dropped at once, so the draft has to be brought back by the launch itself and
  // not by something a window would ask for later.
  open(true);
  EXPECT_TRUE(
      CollectionStore((root / "data/collections" / (id + ".sqlite")).string(), false).line("lists", "l"));
  // Nothing is left to come back a second time.
  const auto again = open(true);
  EXPECT_EQ((*again->drafts())->recover(again->device_id(), nullptr), 0u);
}

TEST_F(LibraryTest, RenamingAndIllustratingWriteOnlyWhatChanged) {
  const auto library = open();
  const std::string id =
      create(*library, "Books", Library::fill_from_model(std::nullopt, false, std::nullopt));
  const int before = cloud->changes;
  // Giving the name it already has succeeds and changes nothing. So does renaming an id the list
  // does not hold: both answer true, and the cloud's counter alone tells them from a real rename.
  ASSERT_TRUE(library->list().rename(id, "Books"));
  EXPECT_EQ(cloud->changes, before);
  ASSERT_TRUE(library->list().rename("00000000-0000-4000-8000-000000000099", "Nobody"));
  EXPECT_EQ(cloud->changes, before);
  ASSERT_TRUE(library->list().rename(id, "Comics"));
  EXPECT_EQ(cloud->changes, before + 1);
  EXPECT_EQ(library->collection_name(id), "Comics");

  ASSERT_TRUE(library->list().set_illustration("shelf", IllustrationFrame::Print, id));
  EXPECT_EQ(library->collections()[0].illustration, "shelf");
  // No illustration removes the key from the line instead of storing a null. A frame of none is
  // different: it is written as the word "none", because a line without a frame would be read as
  // the thumbnail.
  ASSERT_TRUE(library->list().set_illustration(std::nullopt, IllustrationFrame::None, id));
  const auto line = library->list().meta()->line("collections", id);
  EXPECT_EQ(line->as_object()->find("illustration"), nullptr);
  EXPECT_EQ(*line->as_object()->find("frame"), JSONValue("none"));
  EXPECT_EQ(library->collections()[0].frame, IllustrationFrame::None);

  library->list().note_card_count(0, id);
  EXPECT_EQ(library->collections()[0].cards, 0);
  int told = 0;
  auto token = library->collections.observe([&] { ++told; });
  // The count is the one already shown, so the observers are not called and the windows are spared
  // a redraw for nothing.
  library->list().note_card_count(0, id);
  EXPECT_EQ(told, 0);
}

// A rename whose commit may have landed (its flush failed) is written once more, and is there at the next
// launch; refused twice, it says so.
TEST_F(LibraryTest, ARenameTheDiskMayHaveTakenIsWrittenAgain) {
  core_services::testing::FailingFlush layer;
  std::string id;
  {
    const auto library = open();
    id = create(*library, "Books", Library::fill_from_model(std::nullopt, false, std::nullopt));
    // One failing flush is absorbed by the second try, so the rename succeeds. With two failing
    // flushes both tries are lost and the rename answers with an error. Zero, set before the
    // library closes, lets later writes through again.
    layer.fail_wal_flushes(1);
    const auto renamed = library->list().rename(id, "Comics");
    EXPECT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(layer.failed(), 1);
    EXPECT_EQ(library->collection_name(id), "Comics");
    layer.fail_wal_flushes(2);
    EXPECT_FALSE(library->list().rename(id, "Films"));
    layer.fail_wal_flushes(0);
  }
  const auto library = open();
  // The refused rename may have landed too: only the one said written must be there or after it.
  const std::string name = library->collection_name(id);
  EXPECT_TRUE(name == "Comics" || name == "Films") << name;
}

TEST_F(LibraryTest, WindowsShowEachCollectionOnceAndNewWindowsOpenTheMostRecentFreeOne) {
  const auto library = open();
  const std::string a = create(*library, "A", Library::fill_from_model(std::nullopt, false, std::nullopt));
  const std::string b = create(*library, "B", Library::fill_from_model(std::nullopt, false, std::nullopt));
  std::vector<std::string> opened;
  // No way to open a window has been installed yet, so the request has no effect instead of
  // failing.
  library->windows().open_collection(a, nullptr, true);
  EXPECT_TRUE(opened.empty());
  library->windows().set_open_window([&](const std::string& id) { opened.push_back(id); });

  auto first = std::make_shared<Window>();
  auto second = std::make_shared<Window>();
  library->windows().register_window(first);
  library->windows().register_window(second);
  // Registering the same window twice is allowed; the exact logs below would show a window served
  // twice.
  library->windows().register_window(first);
  // With no recent collection noted, the first of the list is offered. Once b has been noted as
  // recent, it comes before a despite its name.
  EXPECT_EQ(library->windows().first_collection(), a);
  library->windows().note_recent(b);
  EXPECT_EQ(library->windows().first_collection(), b);

  first->showing = a;
  library->windows().open_collection(a, first, true);
  EXPECT_EQ(first->calls, (std::vector<std::string>{"select " + a, "front"}));
  // The second window asks for a collection that the first one shows. The first comes to the front
  // and the second is left as it was, which keeps a collection in one window at a time.
  library->windows().open_collection(a, second, true);
  EXPECT_EQ(first->calls.back(), "front");
  EXPECT_TRUE(second->calls.empty());
  // With false as the last argument the window selects without coming to the front. Now both
  // collections stand in a window, so none is left to offer to a new one.
  library->windows().open_collection(b, second, false);
  EXPECT_EQ(second->calls, std::vector<std::string>{"select " + b});
  EXPECT_EQ(library->windows().first_collection(), std::nullopt);
  library->windows().open_collection(b, nullptr, false);
  EXPECT_TRUE(opened.empty());
  // The library does not keep a window alive: once the test lets go of it, its collection counts
  // as free again, though no one unregistered it.
  second.reset();
  EXPECT_EQ(library->windows().first_collection(), b);
  // The first window already shows a, so b does not replace it there; the request goes to the
  // installed function instead, which opens another window.
  library->windows().open_collection(b, first, true);
  EXPECT_EQ(opened, std::vector<std::string>{b});

  // 21 ids are noted and 20 are kept, so "id0" and what was noted before it drop off. Noting
  // "id20" once more leaves it in front without a second entry; a duplicate would have pushed
  // "id1" out of the last place.
  for (int i = 0; i < 21; ++i) library->windows().note_recent("id" + std::to_string(i));
  library->windows().note_recent("id20");
  const auto recent = library->windows().recent();
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent.front(), "id20");
  EXPECT_EQ(recent.back(), "id1");

  EXPECT_FALSE(library->windows().has_unwritten_changes());
  first->unkept = true;
  EXPECT_TRUE(library->windows().has_unwritten_changes());

  int measured = 0;
  const auto measure = [&](const std::shared_ptr<LibraryWindow>& window) {
    EXPECT_EQ(window, first);
    ++measured;
  };
  // Without the "measure" preference the call does nothing. With it, two more calls lead to a
  // single measurement, so a launch that opens several windows would measure one.
  library->windows().start_measurement(first, measure);
  defaults->set_boolean("measure", true);
  library->windows().start_measurement(first, measure);
  library->windows().start_measurement(first, measure);
  scheduler->run_until_idle();
  EXPECT_EQ(measured, 1);
}

TEST_F(LibraryTest, APassReportErasesDeletedCollectionsAndReachesTheirWindows) {
  const auto library = open();
  const std::string gone =
      create(*library, "Gone", Library::fill_from_model(std::nullopt, false, std::nullopt));
  const std::string kept =
      create(*library, "Kept", Library::fill_from_model(std::nullopt, false, std::nullopt));
  auto showing_gone = std::make_shared<Window>();
  showing_gone->showing = gone;
  auto showing_kept = std::make_shared<Window>();
  showing_kept->showing = kept;
  library->windows().register_window(showing_gone);
  library->windows().register_window(showing_kept);

  core_services::PassReport report;
  // Ids that are not collection ids reach no file.
  report.deleted = {gone, "..", "../meta"};
  report.changed = {kept};
  report.images_arrived = {kept};
  report.changed_cards[kept] = {"card"};
  library->apply_sync_report(report);
  // The window that shows the deleted collection closes it before it is told to forget its unsaved
  // changes. The other window hears the same "forget", then its own news in a fixed order: the
  // store reopened, the images, the fresh cards.
  EXPECT_EQ(showing_gone->calls, (std::vector<std::string>{"close " + gone, "forget " + gone}));
  EXPECT_EQ(showing_kept->calls,
            (std::vector<std::string>{"forget " + gone, "reopen", "images", "fresh card"}));
  scheduler->run_until_idle();
  EXPECT_FALSE(fs::exists(library->collection_path(gone)));
  // Among the deleted ids "../meta" is the telling one: joined to the collections' folder with the
  // extension of a base, it would name the list of collections itself.
  EXPECT_TRUE(fs::exists(root / "data/meta.sqlite"));
  EXPECT_TRUE(fs::exists(library->collection_path(kept)));

  // The collection standing in a window does not enter the recent ones. The other id, which no
  // window shows, does, even though the list has no line for it yet; its name is then the id
  // itself.
  library->note_cards_arrived(kept);
  EXPECT_TRUE(library->windows().recent().empty());
  library->note_cards_arrived("00000000-0000-4000-8000-000000000099");
  EXPECT_EQ(library->windows().recent(), std::vector<std::string>{"00000000-0000-4000-8000-000000000099"});
  EXPECT_EQ(library->collection_name("00000000-0000-4000-8000-000000000099"),
            "00000000-0000-4000-8000-000000000099");
}

TEST_F(LibraryTest, AdoptionMovesThePreparedFilesInUnderANewId) {
  const auto library = open();
  fs::create_directories(root / "prepared/images");
  { bridge::CollectionBase::open((root / "prepared/base.sqlite").string(), false); }
  JSONObject line = named("Imported");
  // The line comes with another device's signature. The adoption replaces it with this device's
  // own id and keeps the rest, such as the frame.
  line.set("updatedBy", "pc-elsewhere");
  line.set("frame", "print");
  // Nothing is queued here: the files are moved, the line written and the list refreshed by the
  // time adopt() returns, so the checks follow without running the scheduler.
  const auto id = library->list().adopt(
      {(root / "prepared/base.sqlite").string(), (root / "prepared/images").string()}, line);
  ASSERT_TRUE(id) << id.error();
  EXPECT_TRUE(fs::exists(library->collection_path(*id)));
  EXPECT_TRUE(fs::is_directory(library->images_path(*id)));
  const auto written = library->list().meta()->line("collections", *id);
  EXPECT_EQ(*written->as_object()->find("updatedBy"), JSONValue(library->device_id()));
  EXPECT_EQ(library->collections()[0].frame, IllustrationFrame::Print);
}

// An imported collection whose name a listed or trashed one bears, whatever its case, is numbered as a copy:
// the picker tells them apart.
TEST_F(LibraryTest, AnAdoptedCollectionOfANameInUseIsNumberedAsACopy) {
  const auto library = open();
  const auto adopt = [&](const std::string& name) {
    // A folder of its own for each call, because an adoption moves the prepared files out of it.
    const fs::path prepared = root / ("prepared-" + uuid::new_());
    fs::create_directories(prepared / "images");
    { bridge::CollectionBase::open((prepared / "base.sqlite").string(), false); }
    const auto id = library->list().adopt(
        {(prepared / "base.sqlite").string(), (prepared / "images").string()}, named(name));
    EXPECT_TRUE(id) << id.error();
    return library->collection_name(id.value_or(""));
  };
  // The number is the first one free, starting at 2, and the case of the new name is kept: "books"
  // meets "Books" and "Books 2" and becomes "books 3". A number already in the name is not counted
  // up: a second "Books 2" becomes "Books 2 2".
  EXPECT_EQ(adopt("Books"), "Books");
  EXPECT_EQ(adopt("Books"), "Books 2");
  EXPECT_EQ(adopt("books"), "books 3");
  EXPECT_EQ(adopt("Books 2"), "Books 2 2");
  EXPECT_EQ(adopt("Stamps"), "Stamps");
}

// A prepared base whose WAL still holds what its file may lack (its closing checkpoint refused by the disk)
// is refused before anything moves: the collections stay as they were, the prepared files where they lay.
TEST_F(LibraryTest, AdoptionRefusesABaseWhoseWalIsStillBesideIt) {
  const auto library = open();
  create(*library, "Kept", Library::fill_from_model(std::nullopt, false, std::nullopt));
  const fs::path collections = root / "data" / "collections";
  // Lists everything in the folder, hidden files included, so that a scratch or a record left by
  // the refused adoption would show up in the comparison.
  const auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(collections)) names.insert(entry.path().filename());
    return names;
  };
  const auto before = listing();
  fs::create_directories(root / "prepared/images");
  const std::string base = (root / "prepared/base.sqlite").string();
  {
    // Declared before the store, so it is destroyed after it: the store closes while the layer
    // still refuses. The cards are written first and reach the WAL; the flushes of the base then
    // fail, the closing checkpoint cannot finish, and the WAL stays beside the base.
    core_services::testing::FailingFlush layer;
    { bridge::CollectionBase::open(base, false); }
    CollectionStore store(base, false);
    core_services::DemoCollection::write(store, 2, "pc-test", 1, {});
    layer.fail_base_flushes(1000);
  }
  const auto refused = library->list().adopt({base, (root / "prepared/images").string()}, named("Imported"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "the new collection is not whole in its file: the disk has not finished writing it");
  // The message follows the language in use when the refusal is made. Adopting the same files
  // again also shows that the first refusal left them in place. The default language returns just
  // after, for the checks that follow.
  phrases::use_locale({"fr", " ", "-"});
  EXPECT_EQ(library->list().adopt({base, (root / "prepared/images").string()}, named("Imported")).error(),
            "la nouvelle collection n'est pas entière dans son fichier : le disque n'a pas fini de l'écrire");
  phrases::use_locale({});
  EXPECT_EQ(names(library->collections()), std::vector<std::string>{"Kept"});
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(fs::exists(base));

  // Opened again, the base reads its WAL; finished, its file holds it all and is adopted.
  CollectionStore(base, false).finish();
  // The same files as those refused above; the two cards counted at the end are those that lay in
  // the WAL at the time.
  const auto id = library->list().adopt({base, (root / "prepared/images").string()}, named("Imported"));
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(CollectionStore(library->collection_path(*id), false).card_count(), 2);
}

// A prepared collection of two cards with an image, in a folder of its own outside the library.
struct Prepared {
  // Plain paths: the structure owns no files, and after an adoption that succeeds they lead
  // nowhere.
  std::string base;
  std::string images;
};
// The base is made and closed, then filled through a store and finished, which leaves no WAL
// beside it; adopt() refuses a base that still has one. The image is a mere marker, to see whether
// the folder travelled whole.
Prepared prepare(const fs::path& folder) {
  fs::create_directories(folder / "images");
  const std::string base = (folder / "base.sqlite").string();
  { bridge::CollectionBase::open(base, false); }
  {
    CollectionStore store(base, false);
    core_services::DemoCollection::write(store, 2, "pc-test", 1, {});
    store.finish();
  }
  std::ofstream(folder / "images" / "cover.jpg") << "image bytes";
  return {base, (folder / "images").string()};
}

// The names in a folder, but its hidden ones.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code missing;
  for (fs::directory_iterator it(folder, missing), end; !missing && it != end; it.increment(missing))
    if (const std::string name = it->path().filename().string(); !name.starts_with('.')) names.insert(name);
  return names;
}

// The list's write whose flush the disk refuses (the commit may or may not have landed): written once more,
// it lands. Refused outright (a full disk), the adoption fails in words and the prepared files are back where
// they lay, nothing left in the library. A rename that the disk refuses (the image folder on another file
// system) does the same.
TEST_F(LibraryTest, AnAdoptionThatTheDiskRefusesPutsThePreparedFilesBack) {
  core_services::testing::FailingFlush layer;
  const auto library = open();
  const fs::path collections = root / "data" / "collections";

  Prepared once = prepare(root / "once");
  layer.fail_wal_flushes(1);
  const auto adopted = library->list().adopt({once.base, once.images}, named("Written again"));
  ASSERT_TRUE(adopted) << adopted.error();
  EXPECT_EQ(layer.failed(), 1);
  EXPECT_EQ(names(library->collections()), std::vector<std::string>{"Written again"});
  // The record of the adoption is gone once the line is written; while it exists, a launch takes
  // the adoption for unfinished.
  EXPECT_FALSE(fs::exists(Adoption::record_of(collections, *adopted)));
  // The library's files after the adoption that worked. Both refusals below have to bring the
  // folder back to exactly this set.
  const auto listed = files_in(collections);

  Prepared full = prepare(root / "full");
  // Here the write itself is refused, so the line surely did not land. That is what allows the
  // files to be put back, unlike a failed flush, after which the line may be there after all.
  layer.fail_wal_write(0, SQLITE_FULL);
  const auto refused = library->list().adopt({full.base, full.images}, named("Refused"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the new collection could not be added to the list of collections");
  EXPECT_EQ(files_in(collections), listed);
  EXPECT_TRUE(fs::exists(full.base));
  EXPECT_TRUE(fs::exists(fs::path(full.images) / "cover.jpg"));

  // A rename cannot cross from one file system to another, so an image folder in shared memory
  // makes the move fail while the base, under the test's folder, could be moved.
  const fs::path elsewhere = fs::path("/dev/shm") / ("quillex-adoption-" + std::to_string(::getpid()));
  struct stat shm {
  }, here{};
  // Compares the device numbers of the two places. When they are equal the rename would simply
  // succeed, so the rest of the test is skipped instead of failing for a reason of the machine.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "/dev/shm is not another file system here";
  Prepared moved = prepare(root / "moved");
  fs::create_directories(elsewhere / "images");
  std::ofstream(elsewhere / "images" / "cover.jpg") << "image bytes";
  const auto not_moved =
      library->list().adopt({moved.base, (elsewhere / "images").string()}, named("Images elsewhere"));
  ASSERT_FALSE(not_moved);
  EXPECT_EQ(not_moved.error(), "the disk refused to move the new collection into the library");
  EXPECT_EQ(files_in(collections), listed);
  EXPECT_TRUE(fs::exists(moved.base));
  EXPECT_TRUE(fs::exists(elsewhere / "images" / "cover.jpg"));
  // This folder lies outside the test's own, so TearDown would not remove it.
  fs::remove_all(elsewhere);
  EXPECT_EQ(names(library->collections()), std::vector<std::string>{"Written again"});
}

// Written twice and unconfirmed twice, the line may lie in the list after all, found only by its next
// reading (once the machine restarts, as here, or not): put back, its collection would be listed without its
// base. The files stay with their record, and the next launch lists the collection whole either way.
TEST_F(LibraryTest, AnAdoptionTheDiskLeavesUnconfirmedIsListedWholeAtTheNextLaunch) {
  // Both rounds start from an empty data folder and expect the same end. Whether the line turns up
  // when the list is read again or has to be written from the record, the launch shows one entry,
  // neither none nor two.
  for (const bool restarted : {true, false}) {
    SCOPED_TRACE(restarted ? "the machine restarted" : "the same session's base");
    fs::remove_all(root / "data");
    {
      core_services::testing::FailingFlush layer;
      const auto library = open();
      Prepared twice = prepare(root / "twice");
      // Both tries fail at the flush, so the result stays unknown. Hence the message that promises
      // the next launch instead of saying that the collection was not added.
      layer.fail_wal_flushes(2);
      const auto unconfirmed = library->list().adopt({twice.base, twice.images}, named("Unconfirmed"));
      ASSERT_FALSE(unconfirmed);
      EXPECT_EQ(unconfirmed.error(),
                "the disk did not confirm the list of collections: the new collection will be listed at the "
                "next launch");
      if (restarted) core_services::testing::FailingFlush::restart((root / "data/meta.sqlite").string());
    }
    const auto relaunched = open();
    ASSERT_EQ(names(relaunched->collections()), std::vector<std::string>{"Unconfirmed"});
    const std::string id = relaunched->collections()[0].id;
    EXPECT_EQ(CollectionStore(relaunched->collection_path(id), false).card_count(), 2);
    EXPECT_FALSE(fs::exists(Adoption::record_of(root / "data/collections", id)));
  }
}

// `work` run in a child process, killed with SIGKILL once it calls the given `ready`.
void kill_when_ready(const std::function<void(const std::function<void()>& ready)>& work) {
  // The pipe is how the child says it has reached its step: the parent waits in read() until a
  // byte comes, or until the child ends and the pipe closes, which gives 0 bytes and counts as not
  // ready.
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(told[0]);
    work([fd = told[1]] {
      // Leaves by _exit, as the child's other ways out do, so that the forked copy of the test
      // does not go on to its TearDown, which would erase the folder the parent still uses.
      if (::write(fd, "x", 1) != 1) ::_exit(5);
    });
    ::_exit(6);
  }
  ::close(told[1]);
  char byte = 0;
  // The parent has closed its own writing end just above. With it open, this read would wait for
  // good on a child that ended without writing.
  const bool ready = ::read(told[0], &byte, 1) == 1;
  ::close(told[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  // The child is reaped before its readiness is asserted, so a failure leaves no process behind.
  // An assertion that fails here ends this function alone, which is why the caller wraps it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(ready) << "the child ended before its step";
  ASSERT_TRUE(WIFSIGNALED(status));
}

// A process killed at each step of an adoption: the next launch lists the collection once, whole, when its
// files had moved in, and leaves the prepared files alone before that; no record stays, nothing is recovered
// for nothing.
TEST_F(LibraryTest, AKillDuringAnAdoptionLeavesTheCollectionListedOnceOrNotMoved) {
  const fs::path collections = root / "data" / "collections";
  // Step 0 stops with just the record written, step 1 with the files moved in as well, step 2 with
  // the line in the list too. The collection is expected from step 1 on; at step 2 the record
  // finds its line already there and must not add a second one.
  for (const int step : {0, 1, 2}) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    fs::remove_all(root / "data");
    { open(); }
    const Prepared prepared = prepare(root / ("prepared-" + std::to_string(step)));
    const std::string id = uuid::new_();
    ASSERT_NO_FATAL_FAILURE(kill_when_ready([&](const std::function<void()>& ready) {
      const auto library = open();
      const Adoption adoption(collections, id, {prepared.base, prepared.images});
      JSONObject line = named("Imported");
      line.set("updatedAt", scheduler->now_text());
      line.set("updatedBy", library->device_id());
      if (!adoption.note(line)) _exit(2);
      if (step >= 1 && !adoption.move_in()) _exit(3);
      if (step >= 2) write_line(*library, id, line);
      // Once told, the parent kills the child, which waits in pause(). The library is still open
      // then, so neither its destructor nor any closing of the bases tidies up after the step.
      ready();
      ::pause();
    }));
    const auto library = open();
    EXPECT_EQ(names(library->collections()),
              step >= 1 ? std::vector<std::string>{"Imported"} : std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Adoption::record_of(collections, id)));
    // Files that moved in without a line would look like strays; the record is what makes the
    // launch finish the adoption instead of putting them aside.
    EXPECT_FALSE(fs::exists(root / "data" / "recovered"));
    if (step >= 1) {
      EXPECT_EQ(CollectionStore(library->collection_path(id), false).card_count(), 2);
      EXPECT_TRUE(fs::exists(fs::path(library->images_path(id)) / "cover.jpg"));
    } else {
      EXPECT_TRUE(fs::exists(prepared.base));
    }
  }
}

// An adoption from the importing folder killed right after its first rename: a launch whose move of the base
// cannot finish (its place is taken) leaves the prepared base, the images and the record where they lie and
// says so, and a process without the data folder's lock touches none of them; once the place is free, the
// next launch finishes the adoption and lists the collection whole.
TEST_F(LibraryTest, AnAdoptionThatCannotBeFinishedAtLaunchWaitsWholeForTheNext) {
  const fs::path collections = root / "data" / "collections";
  { open(); }
  // The files are prepared inside the importing folder, which a launch normally clears. As long as
  // the record names them, the clearing has to spare them.
  const Prepared prepared = prepare(root / "data" / "importing" / "staged");
  const std::string id = uuid::new_();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Adoption adoption(collections, id, {prepared.base, prepared.images});
    if (!adoption.note(named("Imported"))) ::_exit(2);
    // Armed after note(), whose own rename puts the record in place and would be counted
    // otherwise. The first rename counted is therefore that of the image folder, which the check
    // on cover.jpg confirms, and the base has not moved yet.
    testing::killed_at_call::after_renames(1, [](std::string_view) { return true; });
    (void)adoption.move_in();
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(testing::killed_at_call::was_killed(status)) << status;
  ASSERT_TRUE(fs::exists(collections / (id + ".images") / "cover.jpg"));
  // Something else takes the place where the base should go, so the launch can neither finish the
  // move nor overwrite what it finds there.
  write(collections / (id + ".sqlite"), "not this collection's base");
  {
    const auto library = open();
    EXPECT_TRUE(library->collections().empty());
    EXPECT_EQ(
        library->status(),
        "An imported collection could not be moved into the library yet; it stays where it was prepared, "
        "and the next launch tries again.");
  }
  { open(false); }
  EXPECT_TRUE(fs::exists(prepared.base));
  EXPECT_TRUE(fs::exists(Adoption::record_of(collections, id)));
  EXPECT_FALSE(fs::exists(root / "data" / "recovered"));

  // With the place free, the launch completes what the record describes. The importing folder,
  // spared until now, goes as well, and the status is empty again.
  fs::remove(collections / (id + ".sqlite"));
  const auto library = open();
  EXPECT_EQ(names(library->collections()), std::vector<std::string>{"Imported"});
  EXPECT_EQ(CollectionStore(library->collection_path(id), false).card_count(), 2);
  EXPECT_TRUE(fs::exists(fs::path(library->images_path(id)) / "cover.jpg"));
  EXPECT_FALSE(fs::exists(root / "data" / "importing"));
  EXPECT_FALSE(fs::exists(Adoption::record_of(collections, id)));
  EXPECT_EQ(library->status(), "");
}

// The scratch files of exports in a process killed before their renames: the next launch removes them and
// their notes, and leaves alone a look-alike of the user's, a note naming anything but a scratch, and the
// scratch of an export still under way in this process.
TEST_F(LibraryTest, WhatKilledExportsLeftIsRemovedAtTheNextLaunchAndNothingElse) {
  const fs::path exporting = root / "data" / "exporting";
  const fs::path documents = root / "Documents";
  // One scratch is a folder with a file in it, for the CSV export, and the other a single file, so
  // the clean-up has to manage both kinds.
  fs::create_directories(documents / "Books (CSV).partial");
  write(documents / "Books (CSV).partial" / "Books.csv", "Title\n");
  write(documents / "Books.quillex.partial", "half an archive");
  write(documents / "Mine.quillex.partial", "the user's own");
  write(documents / "Kept.quillex", "a finished archive");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The notes are made in the child so that they belong to a process that no longer lives. The
    // kill that follows leaves them and the scratch files as an export cut short would.
    for (const char* scratch : {"Books (CSV).partial", "Books.quillex.partial"})
      if (!export_scratch::note(exporting.string(), (documents / scratch).string())) ::_exit(2);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(testing::killed_at_call::was_killed(status)) << status;
  // A note that names a finished archive, not a ".partial" file. The launch discards the note but
  // leaves the archive: being named in a note is not enough for a file to be deleted.
  write(exporting / "hand-made.json", R"({"scratch":")" + (documents / "Kept.quillex").string() + R"("}))");
  write(documents / "Running.quillex.partial", "being written");
  // Made by this process, which is still alive, so the launch has to keep both the note and its
  // scratch. The value returned holds the path of the note and is what done() needs at the end to
  // remove it.
  const auto running =
      export_scratch::note(exporting.string(), (documents / "Running.quillex.partial").string());
  ASSERT_TRUE(running);

  { open(false); }
  EXPECT_TRUE(fs::exists(documents / "Books.quillex.partial"));
  { open(); }
  EXPECT_EQ(files_in(documents),
            (std::set<std::string>{"Kept.quillex", "Mine.quillex.partial", "Running.quillex.partial"}));
  EXPECT_EQ(files_in(exporting), std::set<std::string>{fs::path(*running).filename().string()});
  export_scratch::done(running);
  EXPECT_TRUE(files_in(exporting).empty());
}

// A base and an image folder that no line names, with no record of an adoption nor mark of a creation (a
// folder copied in by hand, a line lost), are moved to "recovered" at launch, never erased and never listed;
// a process that does not hold the data folder leaves them alone.
TEST_F(LibraryTest, FilesThatNoLineNamesAreMovedWhereTheyCanBeFound) {
  { open(); }
  const fs::path collections = root / "data" / "collections";
  const std::string id = uuid::new_();
  const Prepared stray = prepare(root / "stray");
  // Renamed straight into the folder, past adopt(), so that neither a line nor a record speaks for
  // the files.
  fs::rename(stray.base, collections / (id + ".sqlite"));
  fs::rename(stray.images, collections / (id + ".images"));
  // Not named like a collection's file, so it is not the launch's business and stays where it is.
  write(collections / "notes.txt", "not a collection");

  { open(false); }
  EXPECT_TRUE(fs::exists(collections / (id + ".sqlite")));
  const auto library = open();
  EXPECT_TRUE(library->collections().empty());
  EXPECT_EQ(files_in(collections), std::set<std::string>{"notes.txt"});
  const fs::path recovered = root / "data" / "recovered";
  EXPECT_EQ(CollectionStore((recovered / (id + ".sqlite")).string(), false).card_count(), 2);
  EXPECT_TRUE(fs::exists(recovered / (id + ".images") / "cover.jpg"));
}

// An adoption killed before its record's rename: the next launch removes the record's scratch, and leaves
// the prepared files and a look-alike of another's name where they lie.
TEST_F(LibraryTest, TheScratchOfARecordAKillLeftIsRemovedAtLaunch) {
  const fs::path collections = root / "data" / "collections";
  { open(); }
  const Prepared prepared = prepare(root / "prepared");
  // Has the ending of a record's scratch, but what stands before it, "notes", is no collection id.
  write(collections / "notes.adopting.0123456789ABCDEF0123456789ABCDEF.partial", "not ours");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The record is first written under a scratch name and then renamed to its own, ending in
    // ".adopting". Killed just before that rename, the child leaves the scratch and no record.
    testing::killed_at_call::before_renames(1, [](std::string_view to) { return to.ends_with(".adopting"); });
    (void)Adoption(collections, uuid::new_(), {prepared.base, prepared.images}).note(named("Imported"));
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(testing::killed_at_call::was_killed(status)) << status;
  // Two files: the look-alike and the scratch. Fewer would mean that the child died too early for
  // the launch to have anything to remove.
  ASSERT_EQ(files_in(collections).size(), 2u);

  const auto library = open();
  EXPECT_EQ(files_in(collections),
            std::set<std::string>{"notes.adopting.0123456789ABCDEF0123456789ABCDEF.partial"});
  EXPECT_TRUE(library->collections().empty());
  EXPECT_TRUE(fs::exists(prepared.base));
}

// A creation killed once its base is filled: just before the record of its line, the next launch leaves
// nothing of it anywhere; just after, it lists the collection once, with its cards and images, and no mark or
// record stays.
TEST_F(LibraryTest, ACreationKilledBeforeItsLineIsListedWholeOrLeavesNothing) {
  const fs::path collections = root / "data" / "collections";
  for (const bool noted : {false, true}) {
    SCOPED_TRACE(noted ? "killed after its record" : "killed before its record");
    fs::remove_all(root / "data");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto library = open();
      // Counts just the renames that put a record in place, so renames made for other files during
      // the launch or the filling do not shift the moment of the kill.
      const auto counts = [](std::string_view to) { return to.ends_with(".adopting"); };
      if (noted)
        testing::killed_at_call::after_renames(1, counts);
      else
        testing::killed_at_call::before_renames(1, counts);
      library->list().create("Shelf", std::nullopt,
                             Library::fill_from_model(library->resources().model_path("05_MODELE_books"),
                                                      true, library->resources().model_images_path()),
                             [](auto) {});
      // The creation runs here, and so does the kill. The exit with 3 just below is reached when
      // no kill came, and the parent's was_killed() then fails the test.
      scheduler->run_until_idle();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(testing::killed_at_call::was_killed(status)) << status;
    // Without this check, a child killed too early would make "leaves nothing" true for the wrong
    // reason.
    ASSERT_TRUE(std::ranges::any_of(files_in(collections), [](const std::string& name) {
      return name.ends_with(".sqlite");
    })) << "the child was killed before its base was made";

    const auto library = open();
    EXPECT_FALSE(fs::exists(root / "data" / "recovered"));
    if (!noted) {
      EXPECT_TRUE(library->collections().empty());
      // Walks the folder directly, since files_in() passes over hidden names, and reports each
      // leftover by its path as a failure of its own.
      for (const auto& entry : fs::directory_iterator(collections)) ADD_FAILURE() << entry.path();
      continue;
    }
    ASSERT_EQ(names(library->collections()), std::vector<std::string>{"Shelf"});
    const std::string id = library->collections()[0].id;
    EXPECT_EQ(files_in(collections), (std::set<std::string>{id + ".images", id + ".sqlite"}));
    EXPECT_EQ(CollectionStore(library->collection_path(id), false).card_count(), 2);
    EXPECT_TRUE(core_services::ImageFolder(library->images_path(id))
                    .has(cover, core_services::ImageFolder::Size::large));
  }
}

// Where the child run of the next test finds its data folder, and after how many removals it is killed.
constexpr const char* erasing_child_variable = "QUILLEX_ERASING_CHILD";

// Not a test of its own: the child run of the next test, a launch that erases a collection past its delay in
// the trash, killed after a number of removals.
TEST_F(LibraryTest, ErasingChild) {
  // Without the variable this is an ordinary run of the suite, and the test skips itself.
  const char* asked = std::getenv(erasing_child_variable);
  if (!asked) GTEST_SKIP() << "run by LibraryTest.AnErasureKilledAfterAnyRemovalIsFinishedAtTheNextLaunch";
  std::istringstream words(asked);
  std::string folder;
  int removals = 0;
  // The first line is the folder and the second the number of removals. Reading a whole line keeps
  // a folder whose path has spaces in one piece.
  std::getline(words, folder, '\n');
  words >> removals;
  // The child's own SetUp made a folder under the child's process id. It is removed before the
  // counter is armed, so these removals do not count, and the parent's folder takes its place.
  fs::remove_all(root);
  root = folder;
  testing::killed_at_call::after_removes(removals, [](std::string_view) { return true; });
  { open(); }
  ::_exit(0);
}

// The launch's erasure of a collection killed after each of its removals in turn, until one run ends whole:
// each next launch leaves nothing of the collection, in the data folder or in the keyring.
TEST_F(LibraryTest, AnErasureKilledAfterAnyRemovalIsFinishedAtTheNextLaunch) {
  core_services::testing::SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  using core_services::Keychain;
  const fs::path collections = root / "data" / "collections";
  // The number of removals an erasure takes is not written down anywhere: the loop raises it by
  // one until a child ends by itself. The limit of 20 turns an erasure that does not end into a
  // failure instead of an endless loop.
  for (int removals = 1;; ++removals) {
    SCOPED_TRACE("killed after removal " + std::to_string(removals));
    ASSERT_LT(removals, 20) << "the erasure never ended";
    fs::remove_all(root / "data");
    std::string id;
    {
      const auto library = open();
      id = create(*library, "Old",
                  Library::fill_from_model(library->resources().model_path("05_MODELE_books"), true,
                                           library->resources().model_images_path()));
      // A folder within the site's folder, with a file in it, gives the kill more places to fall
      // between two removals.
      fs::create_directories(root / "data/sites" / id / "preview");
      write(root / "data/sites" / id / "preview" / "index.html", "<html></html>");
      library->list().meta()->trash_collection(id, instant::text(scheduler->now() - 31 * day_ms), "pc-test");
      ASSERT_TRUE(Keychain::save("secret", Library::site_secret_service, "site." + id, "Quillex"));
    }
    const int status = testing::killed_at_call::run_child(
        "LibraryTest.ErasingChild",
        {{erasing_child_variable, root.string() + "\n" + std::to_string(removals)}});

    const auto library = open();
    EXPECT_TRUE(library->trashed_collections().empty());
    EXPECT_TRUE(files_in(collections).empty());
    EXPECT_FALSE(fs::exists(root / "data/sites" / id));
    EXPECT_EQ(Keychain::read(Library::site_secret_service, "site." + id), std::nullopt);
    // A child that was not killed has erased everything before its count ran out, so later rounds
    // would add nothing. It must have left with 0, since another status would mean that it failed
    // and not that it finished.
    if (!testing::killed_at_call::was_killed(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      break;
    }
  }
}

// The quit decision with the account's side as a test gives it.
class PendingCloud final : public QuitCloud {
 public:
  bool pending = false;
  int pushes = 0;
  // Keeps the callback instead of calling it, so the test decides when the push ends and can ask
  // to quit again in the meantime.
  std::function<void()> finish;
  bool has_pending_changes() const override { return pending; }
  void push_before_quit(Milliseconds limit, std::function<void()> done) override {
    // The quit gives the push five seconds and no more.
    EXPECT_EQ(limit, Milliseconds(5000));
    ++pushes;
    finish = std::move(done);
  }
};

TEST_F(LibraryTest, TheQuitDecision) {
  const auto library = open();
  auto window = std::make_shared<Window>();
  library->windows().register_window(window);
  auto pending = std::make_shared<PendingCloud>();
  std::vector<std::string> did;
  bool quit_anyway = false;
  // Builds a decision whose four actions just log their names. The answer to the question is read
  // through a reference, so changing quit_anyway also changes the reply of a decision already
  // built.
  const auto decision = [&](std::shared_ptr<QuitCloud> cloud) {
    return QuitDecision({[&] { did.push_back("commit"); },
                         [&] {
                           did.push_back("ask");
                           return quit_anyway;
                         },
                         [&] { did.push_back("hide"); }, [&] { did.push_back("terminate"); }},
                        library, std::move(cloud));
  };

  QuitDecision nothing = decision(pending);
  EXPECT_EQ(nothing.should_terminate(false), QuitReply::Now);
  EXPECT_EQ(did, std::vector<std::string>{"commit"});

  did.clear();
  window->unkept = true;
  pending->pending = true;
  QuitDecision waiting = decision(pending);
  // With true the reply is Now despite the unkept changes: they are committed and no question is
  // asked. With false the user is asked, says no, and the quit is cancelled without the decision
  // passing to quitting.
  EXPECT_EQ(waiting.should_terminate(true), QuitReply::Now);
  EXPECT_EQ(waiting.should_terminate(false), QuitReply::Cancel);
  EXPECT_EQ(did, (std::vector<std::string>{"commit", "commit", "ask"}));
  EXPECT_FALSE(waiting.quitting());

  did.clear();
  quit_anyway = true;
  // The user agrees this time, yet the reply is still Cancel: changes are pending, so the windows
  // are hidden and the push starts, and the program has to live until it ends or a second request
  // comes.
  EXPECT_EQ(waiting.should_terminate(false), QuitReply::Cancel);
  EXPECT_TRUE(waiting.quitting());
  EXPECT_EQ(did, (std::vector<std::string>{"commit", "ask", "hide"}));
  // A second request while pushing quits; the push's end asks again and is let go.
  EXPECT_EQ(waiting.should_terminate(false), QuitReply::Now);
  pending->finish();
  EXPECT_EQ(did.back(), "terminate");
  EXPECT_EQ(waiting.should_terminate(false), QuitReply::Now);
  // Three requests came after the user agreed, but the changes were pushed once.
  EXPECT_EQ(pending->pushes, 1);

  did.clear();
  // With no account there is nothing to wait for: the reply is Now after the commit and no
  // question is asked, although the window still reports unkept changes.
  QuitDecision without_account = decision(nullptr);
  EXPECT_EQ(without_account.should_terminate(false), QuitReply::Now);
  EXPECT_EQ(did, std::vector<std::string>{"commit"});
}

// The site publication the application installs, publishing a collection of the library to a folder from a
// window model over it: a quit the user cancels leaves it running, a quit let go stops it.
TEST_F(LibraryTest, LettingTheApplicationQuitStopsTheSitePublicationUnderWay) {
  // The published pages take their texts from the source tree's strings, linked into the test's
  // resources since SetUp writes the models alone.
  fs::create_directory_symlink(fs::path(QUILLEX_SOURCE_DIR) / "shared/strings", root / "resources/strings");
  const auto library = open();
  SitePublication::install(*library);
  SitePublication& publication = SitePublication::of(*library);
  const auto model = AppModel::make(
      std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults)),
      scheduler->scheduling());
  const std::string id = create(
      *library, "Shelf",
      Library::fill_from_model(library->resources().model_path("05_MODELE_books"), true, std::nullopt));
  bridge::SiteSettings settings = bridge::siteDefaultSettings("en");
  settings.destination = bridge::SiteDestination::folder;
  settings.folder = (root / "published").string();
  fs::create_directories(*settings.folder);
  bridge::saveSiteSettings(SitePublication::site_folder(library->data_folder(), id), settings);
  // Starts a publication and checks that it is under way. Its work waits in the scheduler, so it
  // stays so until ended() runs it, which leaves room for a quit request in between.
  const auto publish = [&] {
    publication.publish(model, id, "Shelf", settings, std::nullopt);
    EXPECT_TRUE(publication.running());
  };
  // Runs what is queued and turns the final state into a text to compare: "done", the words of the
  // problem, or "running" when it has come to no end.
  const auto ended = [&] {
    scheduler->run_until_idle();
    if (std::holds_alternative<SitePublication::Done>(publication.state())) return std::string("done");
    const auto* failed = std::get_if<SitePublication::Failed>(&publication.state());
    return failed ? site_texts::problem_text(failed->problem, settings) : std::string("running");
  };

  auto window = std::make_shared<Window>();
  window->unkept = true;
  library->windows().register_window(window);
  // The question is answered no, so the unkept changes of the window cancel the quit. The first
  // action, the commit, is left empty, which the decision accepts.
  QuitDecision decision({{}, [] { return false; }, [] {}, [] {}}, library, std::make_shared<PendingCloud>());
  publish();
  EXPECT_EQ(decision.should_terminate(false), QuitReply::Cancel);
  EXPECT_EQ(ended(), "done");
  publish();
  window->unkept = false;
  EXPECT_EQ(decision.should_terminate(false), QuitReply::Now);
  // A publication stopped by the quit ends as a failure whose words tell the user that the old
  // site was not touched, not as a success nor as one still running.
  EXPECT_EQ(ended(), "Publishing stopped. The old site stayed as it was.");
}

}  // namespace
}  // namespace quillex::app
