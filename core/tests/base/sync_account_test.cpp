/*
 * Runs whole account passes between simulated devices in one process: DataFolder gives a device
 * its own temporary bases and image folders, while one MemoryJournal plays the account that the
 * devices reach through their transports. fill writes a device's starting state, asked describes
 * the pass, and sync_account does the work. Events keeps what was told on the way, so its order
 * can be checked beside the returned report. A scripted transport replaces the journal where a
 * refusal is needed. Two tests run no pass: one converts a hand-built report, the other picks and
 * removes large cached files under a size limit.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/account_images.hpp"
#include "base/meta.hpp"
#include "base/pass.hpp"
#include "journal/memory.hpp"
#include "store/fixture_base.hpp"
#include "support/memory_transport.hpp"
#include "support/temp_dir.hpp"
#include "sync/fake_transport.hpp"
#include "sync/image_support.hpp"

namespace quillex::base::pass {
namespace {

using journal::memory::MemoryJournal;
using quillex::testing::Photo;
using store::testing::FixtureBase;

// A device's data folder: the meta base, and for each collection its base and its image folder.
class DataFolder final : public boundary::SyncPlaces {
 public:
  explicit DataFolder(std::string device) : device_(std::move(device)) {}

  // The id becomes the file name, so "c1" gives "c1.quillex". A collection with the id "meta"
  // would share its path with meta().
  std::string base(std::string_view collection) override {
    return (dir_ / (std::string(collection) + ".quillex")).string();
  }
  std::string images(std::string_view collection) override {
    return (dir_ / (std::string(collection) + "-images")).string();
  }
  std::string meta() const { return (dir_ / "meta.quillex").string(); }
  images::CollectionImages folder(std::string_view collection) {
    return images::CollectionImages::open(images(collection), codec);
  }

  store::CollectionStore open(const std::string& path) {
    auto opened = store::CollectionStore::open(path, false);
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(*opened);
  }
  // Gives the lines as canonical text, so that two devices' bases can be compared as plain
  // strings. A failed read marks the test as failed and gives an empty string.
  std::string lines(const std::string& path) {
    auto all = open(path).all_lines();
    EXPECT_TRUE(all);
    return all ? all->canonical() : std::string();
  }
  // Passing an error code makes a missing folder give an empty list instead of throwing. The names
  // are sorted because a directory iterator has no fixed order, and two devices' lists are
  // compared element by element.
  std::vector<std::string> files(std::string_view collection) {
    std::vector<std::string> names;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(images(collection), none)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::shared_ptr<boundary::ImageCodec> codec = std::make_shared<quillex::testing::SameBytesCodec>();
  std::string device_;

 private:
  quillex::testing::TempDir dir_;
};

class Events final : public SyncObserver {
 public:
  std::vector<SyncEvent> told;
  void event(const SyncEvent& event) override { told.push_back(event); }

  // Ids come in the order the events were told, with repeats kept, so a test can check the order
  // as well as the set.
  std::vector<std::string> finished() const {
    std::vector<std::string> ids;
    for (const SyncEvent& one : told) {
      if (const auto* done = std::get_if<Finished>(&one)) ids.push_back(done->collection);
    }
    return ids;
  }
};

// Every device passes at the same fixed instant; what differs is the meta path and the device's
// name.
SyncPass asked(const DataFolder& folder) {
  return SyncPass{folder.meta(), folder.device_, "account", "2026-03-01T10:00:00.000Z", {}, {}};
}

// Two collections with a photo each, written on the first device.
void fill(DataFolder& folder, const std::vector<Photo>& photos) {
  // Needs at least two photos, as photos[0] goes to "c1" and photos[1] to "c2". It returns void
  // because the ASSERT macros leave the function with a bare return.
  FixtureBase list;
  list.line("collections", "c1", {{"name", json::Value("Books")}})
      .line("collections", "c2", {{"name", json::Value("Films")}, {"trashedAt", json::Value(3)}});
  auto meta = folder.open(folder.meta());
  ASSERT_TRUE(list.write(meta));
  for (std::size_t at = 0; at < 2; ++at) {
    const std::string id = "c" + std::to_string(at + 1);
    auto base = folder.open(folder.base(id));
    FixtureBase lines;
    // Both collections use the same family, field and card ids, since each has a base of its own.
    // A value is given as JSON text, hence the quotes put around the photo's name.
    lines.family("F", "Things")
        .field("img", "F", "Cover", "image")
        .card("k", "F")
        .value("k", "img", '"' + photos[at].name + '"');
    ASSERT_TRUE(lines.write(base));
    ASSERT_TRUE(folder.folder(id).folder().write_one(photos[at].bytes, photos[at].name, false));
  }
}

TEST(SyncAccountTest, ASecondDeviceEndsWithTheSameLinesAndImages) {
  auto service = MemoryJournal::create();
  const std::vector<Photo> photos{Photo("first photo"), Photo("second photo")};
  DataFolder mac("mac"), pc("pc");
  fill(mac, photos);

  quillex::testing::MemoryTransport mac_transport(service->session("mac"));
  Events mac_events;
  auto sent = sync_account(asked(mac), mac_transport, mac, mac.codec, mac_events);
  ASSERT_TRUE(sent) << sent.error().display();
  EXPECT_TRUE(sent->meta_passed);
  EXPECT_EQ(sent->passed, (std::vector<std::string>{"c1", "c2"}));
  // fill stores one photo in each collection, yet each count is 2: this counter does not count
  // photos.
  EXPECT_EQ(sent->images_sent, (std::map<std::string, std::int64_t>{{"c1", 2}, {"c2", 2}}));
  EXPECT_TRUE(sent->failed.empty());
  ASSERT_FALSE(mac_events.told.empty());
  // std::get throws if the first event is of another kind, so this also checks that the plan is
  // told before anything else.
  EXPECT_EQ(std::get<Planned>(mac_events.told.front()).collections, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(mac_events.finished(), (std::vector<std::string>{"c1", "c2"}));
  // The new collections' lines waited for their journals, then went with the second meta pass.
  EXPECT_EQ(service->reference("meta").table("collections")->size(), 2u);

  quillex::testing::MemoryTransport pc_transport(service->session("pc"));
  Events pc_events;
  auto received = sync_account(asked(pc), pc_transport, pc, pc.codec, pc_events);
  ASSERT_TRUE(received) << received.error().display();
  EXPECT_EQ(received->changed, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(received->images_arrived, (std::vector<std::string>{"c1", "c2"}));
  // at() throws on a missing key, so "c1" must be present with an empty list; being left out would
  // not do.
  EXPECT_EQ(received->images_compared.at("c1"), std::vector<std::string>{});
  EXPECT_TRUE(received->mass_deletions.empty());

  // The large sizes come when someone wants them all.
  const account_images::AccountImages account(
      std::make_shared<quillex::testing::MemoryTransport>(service->session("pc")));
  struct Quiet final : boundary::LargeImagesObserver {
    void progress(std::int64_t, std::int64_t) override {}
    bool cancelled() override { return false; }
  } quiet;
  for (const std::string id : {"c1", "c2"}) {
    // The answer is the number of large files fetched, one per collection here. It must run before
    // the folders are compared, because the pass alone does not bring the large files.
    EXPECT_EQ(account.fetch_all_large(pc.base(id), pc.folder(id), quiet), 1);
    EXPECT_EQ(pc.lines(pc.base(id)), mac.lines(mac.base(id)));
    EXPECT_EQ(pc.files(id), mac.files(id));
  }
  EXPECT_EQ(pc.lines(pc.meta()), mac.lines(mac.meta()));

  // Nothing left to do: no journal is read again.
  Events idle;
  // The second device has passed in between, so an empty plan also shows that its receiving gave
  // the first device nothing new to read.
  auto again = sync_account(asked(mac), mac_transport, mac, mac.codec, idle);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->meta_passed);
  EXPECT_TRUE(again->passed.empty());
  // A pass with nothing to do still tells its plan, with an empty list.
  EXPECT_EQ(std::get<Planned>(idle.told.front()).collections, std::vector<std::string>{});

  // What a third device would see before its first pass.
  DataFolder apart("new");
  quillex::testing::MemoryTransport new_transport(service->session("new"));
  auto preview = preview_account(new_transport, apart.meta(), "new", "account");
  ASSERT_TRUE(preview) << preview.error().display();
  ASSERT_EQ(preview->collections.size(), 2u);
  EXPECT_EQ(preview->collections[0].name, "Books");
  EXPECT_TRUE(preview->collections[0].changed_at);
  // fill wrote "trashedAt" of "c2" as the number 3. The preview still lists the collection but
  // leaves the time unset.
  EXPECT_FALSE(preview->collections[1].trashed_at);  // not a text
  EXPECT_TRUE(preview->deleted.empty());
}

TEST(SyncAccountTest, ACollectionThatFailsIsReportedAndTheOthersPass) {
  auto service = MemoryJournal::create();
  const std::vector<Photo> photos{Photo("one"), Photo("two")};
  DataFolder mac("mac");
  fill(mac, photos);
  // The second collection's base cannot be opened: its path is a folder.
  std::filesystem::remove(mac.base("c2"));
  // The base file written by fill has to be removed first: create_directories fails where a
  // regular file already holds the path.
  std::filesystem::create_directories(mac.base("c2"));
  quillex::testing::MemoryTransport transport(service->session("mac"));
  Events events;
  auto report = sync_account(asked(mac), transport, mac, mac.codec, events);
  // One collection's failure does not fail the pass: the call succeeds and the problem is carried
  // inside the report.
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->passed, std::vector<std::string>{"c1"});
  ASSERT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->failed[0].collection, "c2");
  EXPECT_TRUE(std::holds_alternative<BaseProblem>(report->failed[0].problem.variant()));
  // Finished is told for the failed collection too, so the event alone does not mean success;
  // report->failed tells which ones failed.
  EXPECT_EQ(events.finished(), (std::vector<std::string>{"c1", "c2"}));
  // The failed collection's line still waits; the other's went.
  EXPECT_EQ(service->reference("meta").table("collections")->size(), 1u);
}

TEST(SyncAccountTest, ARefusedListingEndsThePassBeforeAnyEvent) {
  quillex::testing::FakeTransport transport;
  transport.answer(401, R"({"error":{"code":"unauthenticated","message":"signed out"}})");
  DataFolder mac("mac");
  Events events;
  auto report = sync_account(asked(mac), transport, mac, mac.codec, events);
  ASSERT_FALSE(report);
  const auto* cloud = std::get_if<CloudProblem>(&report.error().variant());
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->code, "unauthenticated");
  EXPECT_EQ(cloud->status, 401);
  // Not even the plan is told, since the refusal comes before there is one.
  EXPECT_TRUE(events.told.empty());
  EXPECT_EQ(meta::meta_journal(), "meta");
}

TEST(SyncReportTest, FromAnAccountReport) {
  EXPECT_FALSE(SyncReport::from({}).meta_passed);

  journal::account::AccountReport report;
  journal::pass::JournalReport changed;
  changed.changed = true;
  changed.too_heavy.insert("cards/big");
  journal::pass::JournalReport held;
  // An empty MassDeletion is enough: the report lists a journal because the value is present,
  // whatever it holds.
  held.held = store::mass_deletion::MassDeletion{};
  held.needs_update = true;
  report.passed.emplace("b", changed);
  // "a" goes in after "b", and the lists made from the report are expected in id order.
  report.passed.emplace("a", held);
  report.meta = held;
  // A count of zero must not make a collection appear among those whose images arrived, so "a" is
  // left out and "b" with 3 stays.
  report.thumbnails_read = {{"a", 0}, {"b", 3}};
  report.images_waiting["b"] = {"y", "x"};
  report.failed.emplace("c", journal::PassError(store::sqlite::StoreError{"database is locked", 5}));

  const SyncReport made = SyncReport::from(std::move(report));
  EXPECT_TRUE(made.meta_passed);
  EXPECT_TRUE(made.needs_update);
  EXPECT_EQ(made.passed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(made.changed, std::vector<std::string>{"b"});
  EXPECT_EQ(made.images_arrived, std::vector<std::string>{"b"});
  EXPECT_EQ(made.too_heavy, (std::map<std::string, std::vector<std::string>>{{"b", {"cards/big"}}}));
  EXPECT_EQ(made.images_waiting.at("b"), (std::vector<std::string>{"x", "y"}));
  // The same held report was given to "a" and to the meta journal, which appears under the key
  // "meta"; "b" held nothing back.
  EXPECT_EQ(made.mass_deletions.size(), 2u);
  EXPECT_TRUE(made.mass_deletions.contains("meta") && made.mass_deletions.contains("a"));
  ASSERT_EQ(made.failed.size(), 1u);
  EXPECT_EQ(made.failed[0].problem, SyncProblem(BaseProblem{"database is locked"}));
}

// Large files leave the cache oldest first, and only those the account confirmed, from collections with
// nothing left to send.
TEST(LargeCacheTest, OldestConfirmedLargeFilesLeaveUnderTheLimit) {
  DataFolder mac("mac");
  const std::vector<Photo> photos{Photo(std::string(4000, 'a')), Photo(std::string(3000, 'b')),
                                  Photo(std::string(2000, 'c'))};
  std::vector<account_images::CachedCollection> collections;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (std::size_t at = 0; at < photos.size(); ++at) {
    const std::string id = "c" + std::to_string(at);
    auto base = mac.open(mac.base(id));
    FixtureBase lines;
    lines.field("img", "F", "Cover", "image").card("k", "F").value("k", "img", '"' + photos[at].name + '"');
    ASSERT_TRUE(lines.write(base));
    ASSERT_TRUE(base.attach_journal(id, "account"));
    // Emptied so that the collection counts as having nothing left to send, without which its
    // files could not be chosen.
    ASSERT_TRUE(base.db().execute("DELETE FROM copy"));
    images::CollectionImages folder = mac.folder(id);
    quillex::testing::keep(folder.folder(), photos[at]);
    // Set after the file is written, because writing would renew the time. The ages are 10, 9 and
    // 8 hours, so the photo of "c0" is the oldest.
    std::filesystem::last_write_time(folder.folder().path(photos[at].name, false),
                                     now - std::chrono::hours(10 - static_cast<int>(at)));
    collections.push_back({mac.base(id), folder});
  }
  // An uncited large file never leaves.
  const Photo stray("stray");
  ASSERT_TRUE(collections[0].images.folder().write_one(stray.bytes, stray.name, false));

  // The cited files hold 4000 + 3000 + 2000 = 9000 bytes, oldest first. A limit of 9000 already
  // fits; 5000 is met exactly once the first leaves; 4000 needs the second gone too, leaving 2000.
  // Zero and a negative limit choose three, not four, so the stray file stays out.
  const struct {
    std::int64_t limit;
    std::size_t chosen;
  } cases[] = {{9000, 0}, {5000, 1}, {4000, 2}, {0, 3}, {-1, 3}};
  for (const auto& one : cases) {
    auto chosen = account_images::large_cache_candidates(collections, one.limit);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size(), one.chosen) << one.limit;
  }
  auto chosen = account_images::large_cache_candidates(collections, 4000);
  ASSERT_TRUE(chosen);
  // A candidate names its collection by position in the vector, so the same vector, in the same
  // order, must be given to large_cache_remove.
  EXPECT_EQ((*chosen)[0], (account_images::CacheCandidate{0, photos[0].name}));

  // With no confirmed names nothing is removed, even though two candidates were chosen.
  EXPECT_EQ(account_images::large_cache_remove(*chosen, {}, collections), 0u);
  // The first is confirmed, the second not.
  EXPECT_EQ(account_images::large_cache_remove(*chosen, {photos[0].name}, collections), 1u);
  EXPECT_FALSE(collections[0].images.has_large(photos[0].name));
  EXPECT_TRUE(collections[0].images.has_thumbnail(photos[0].name));
  EXPECT_TRUE(collections[1].images.has_large(photos[1].name));

  // A collection that came to hold unsent lines keeps its files.
  {
    // Ids start at "c0" in this test, so "c1" is collections[1]. The block closes this store
    // before the calls below work on the collection.
    auto base = mac.open(mac.base("c1"));
    FixtureBase more;
    more.card("new", "F");
    ASSERT_TRUE(more.write(base));
  }
  // The file is confirmed and was a candidate earlier, yet it stays: removal checks for unsent
  // lines again instead of relying on the earlier choice.
  EXPECT_EQ(account_images::large_cache_remove({{1, photos[1].name}}, {photos[1].name}, collections), 0u);
  EXPECT_TRUE(collections[1].images.has_large(photos[1].name));
  auto after = account_images::large_cache_candidates(collections, 0);
  ASSERT_TRUE(after);
  // The first photo's large file is gone and "c1" has unsent lines, which leaves the photo of "c2"
  // even at a limit of zero.
  EXPECT_EQ(after->size(), 1u);
}

}  // namespace
}  // namespace quillex::base::pass
