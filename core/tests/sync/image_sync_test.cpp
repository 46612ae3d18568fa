/*
 * Runs ImageSync between an image folder on disk and an in-memory account, then the helpers that
 * find image names in a window of lines and hold back lines whose images cannot go yet. Requests
 * of the sync pass through CountingImages and the session to the service, while what a test puts
 * straight into the service is not counted. The sync tests therefore set up folder and service
 * first, run an operation, and compare its outcome with the folder, the service or the counters.
 */
#include "journal/image_sync.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "journal/images.hpp"
#include "journal/memory.hpp"
#include "journal/window_sender.hpp"
#include "store/fixture_base.hpp"
#include "support/temp_dir.hpp"
#include "sync/image_support.hpp"
#include "sync/line_texts.hpp"

namespace quillex::journal::images {
namespace {

using quillex::testing::CountingImages;
using quillex::testing::Photo;

class ImageSyncTest : public ::testing::Test {
 protected:
  // Members are built from ones above them, so their order matters: the session comes from the
  // service, counted wraps the session, and sync works through counted.
  std::shared_ptr<memory::MemoryJournal> service = memory::MemoryJournal::create();
  memory::MemorySession session = service->session("mac");
  CountingImages counted{session};
  quillex::testing::TempDir dir;
  ImageFolder folder = quillex::testing::image_folder(dir / "images");
  ImageSync sync{counted, JournalLimits{}};

  store::CollectionStore base() {
    auto opened = store::CollectionStore::open((dir / "b.quillex").string(), false);
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(*opened);
  }
  // A base whose cards cite the photos through an image field.
  store::CollectionStore citing(const std::vector<Photo>& photos) {
    store::CollectionStore store = base();
    store::testing::FixtureBase lines;
    lines.field("img", "F", "Cover", "image");
    for (std::size_t at = 0; at < photos.size(); ++at) {
      // Photo 0 is cited by card c0, photo 1 by c1 and so on; the added quotes make the name a
      // JSON text.
      lines.value("c" + std::to_string(at), "img", '"' + photos[at].name + '"');
    }
    EXPECT_TRUE(lines.cards_of_lines("F").write(store));
    return store;
  }
};

TEST_F(ImageSyncTest, SendsWhatTheAccountLacksAndReportsWhatNobodyHas) {
  const Photo whole("whole"), only_small("only small"), damaged("damaged");
  quillex::testing::keep(folder, whole);
  // A thumbnail's bytes need not match the name, but a large file's must, and those of the file
  // written next do not.
  ASSERT_TRUE(folder.write_one("small", only_small.name, true));
  ASSERT_TRUE(folder.write_one("not what the name says", damaged.name, false));
  const Photo held("already there");
  quillex::testing::keep(folder, held);
  ASSERT_TRUE(service->put_image(held.name, ImageSize::large, held.bytes));
  ASSERT_TRUE(service->put_image(held.name, ImageSize::thumbnail, "t"));

  auto sent = sync.send({whole.name, only_small.name, damaged.name, held.name}, folder, {});
  ASSERT_TRUE(sent) << sent.error().display();
  // Both sizes of the whole photo, the lone thumbnail, and the damaged photo's thumbnail made from its file.
  EXPECT_EQ(sent->sent, 4u);
  // Both lack good large bytes: one never had them, the other's file fails the check against its
  // name and is removed from the folder.
  EXPECT_EQ(sent->gone, (std::set<std::string>{only_small.name, damaged.name}));
  EXPECT_TRUE(sent->waiting.empty() && sent->busy.empty() && !sent->busy_seconds);
  EXPECT_FALSE(folder.has(damaged.name, false));
  EXPECT_EQ(service->image(whole.name, ImageSize::large), whole.bytes);
  EXPECT_EQ(service->image(only_small.name, ImageSize::thumbnail), "small");
  EXPECT_FALSE(service->image(damaged.name, ImageSize::large));
  // The held photo caused no put; its two sizes went into the service directly and are not
  // counted.
  EXPECT_EQ(counted.puts, 4);
}

TEST_F(ImageSyncTest, AFullAccountHoldsTheRestAndLaterSendsOnlyAdd) {
  std::vector<Photo> photos{Photo("aaaa"), Photo("bbbbbbbb"), Photo("cccc")};
  for (const Photo& photo : photos) quillex::testing::keep(folder, photo);
  // The account has the first image's large size and no room for a new image; the thumbnail of an image
  // it has always passes.
  ASSERT_TRUE(service->put_image(photos[0].name, ImageSize::large, photos[0].bytes));
  // Four is the length of "aaaa", which is already stored, so neither new photo fits.
  service->set_images_limit(4);
  std::vector<std::string> names{photos[0].name, photos[1].name, photos[2].name};

  auto sent = sync.send(names, folder, {});
  ASSERT_TRUE(sent) << sent.error().display();
  EXPECT_EQ(sent->sent, 1u);
  EXPECT_EQ(sent->waiting, (std::set<std::string>{photos[1].name, photos[2].name}));
  EXPECT_TRUE(sent->busy.empty());

  const Photo later("dddd");
  quillex::testing::keep(folder, later);
  const int puts = counted.puts;
  // The earlier outcome is handed back in, so the sync knows that the account is full: the new
  // name is still asked about but joins waiting without a put.
  auto again = sync.send({later.name}, folder, std::move(*sent));
  ASSERT_TRUE(again);
  EXPECT_EQ(counted.puts, puts);
  EXPECT_TRUE(again->waiting.contains(later.name));
  EXPECT_EQ(service->images_asked(), 4);
}

TEST_F(ImageSyncTest, ABusyAccountHoldsEverythingWithItsWait) {
  const Photo photo("busy");
  quillex::testing::keep(folder, photo);
  service->set_busy(true);
  auto sent = sync.send({photo.name}, folder, {});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->busy, (std::set<std::string>{photo.name}));
  // A wait of 0 seconds is a value, different from an empty busy_seconds, which stands for a
  // service that was not busy.
  EXPECT_EQ(sent->busy_seconds, 0u);
  EXPECT_EQ(sent->sent, 0u);
}

TEST_F(ImageSyncTest, AWorkerThatFailsComesBackAsAFailure) {
  std::vector<std::string> names;
  for (int n = 0; n < 12; ++n) {
    const Photo photo("photo " + std::to_string(n));
    quillex::testing::keep(folder, photo);
    names.push_back(photo.name);
  }
  // A put of this name throws for either size. The exception must not escape from its worker; it
  // comes back as the cloud error "unexpected".
  counted.throws_on = names[9];
  auto sent = sync.send(names, folder, {});
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().is_cloud("unexpected")) << sent.error().display();
  // The groups before the failing one went whole.
  EXPECT_GE(service->image_names().size(), 8u);
}

TEST_F(ImageSyncTest, FetchesTheCitedThumbnailsTheFolderLacks) {
  std::vector<Photo> photos{Photo("one"), Photo("two"), Photo("three")};
  store::CollectionStore store = citing(photos);
  quillex::testing::keep(folder, photos[0]);
  ASSERT_TRUE(service->put_image(photos[1].name, ImageSize::thumbnail, "small two"));

  std::vector<std::pair<std::int64_t, std::int64_t>> received;
  auto fetched = sync.fetch_thumbnails(
      store, folder, [&](std::int64_t done, std::int64_t total) { received.emplace_back(done, total); });
  ASSERT_TRUE(fetched) << fetched.error().display();
  EXPECT_EQ(fetched->arrived, 1u);
  EXPECT_FALSE(fetched->busy_seconds);
  // The total is what the account can deliver, not what the folder lacks: two thumbnails are
  // missing, but the account has only the one of "two".
  EXPECT_EQ(received, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {1, 1}}));
  EXPECT_TRUE(folder.has(photos[1].name, true));

  // Everything here: one question at most, no read at all.
  const int gets = counted.gets;
  ASSERT_TRUE(folder.write_one("x", photos[2].name, true));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  auto again = sync.fetch_all_large(
      store, folder, [&](std::int64_t here, std::int64_t cited) { progress.emplace_back(here, cited); },
      [] { return false; });
  ASSERT_TRUE(again);
  EXPECT_EQ(counted.gets, gets);
  // One large image of the three cited was already in the folder before the first read.
  EXPECT_EQ(progress.front(), (std::pair<std::int64_t, std::int64_t>{1, 3}));
}

TEST_F(ImageSyncTest, AThumbnailFetchStopsOnABusyServiceAndACancelledOneKeepsWhatCame) {
  std::vector<Photo> photos;
  for (int n = 0; n < 10; ++n) photos.emplace_back("photo " + std::to_string(n));
  store::CollectionStore store = citing(photos);
  for (const Photo& photo : photos) {
    ASSERT_TRUE(service->put_image(photo.name, ImageSize::large, photo.bytes));
    ASSERT_TRUE(service->put_image(photo.name, ImageSize::thumbnail, "t"));
  }

  service->set_busy(true);
  auto busy = sync.fetch_thumbnails(store, folder, nullptr);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->busy_seconds, 0u);
  service->set_busy(false);

  int asked = 0;
  // The first question answers false and the second true, so one group of kWorkers images is
  // fetched and kept before the cancellation ends the call with an error.
  auto cancelled = sync.fetch_all_large(store, folder, nullptr, [&] { return ++asked > 1; });
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(std::holds_alternative<Cancelled>(cancelled.error().variant()));
  EXPECT_EQ(folder.held_large().size(), ImageSync::kWorkers);
}

TEST_F(ImageSyncTest, OneImageIsBroughtBackFromWhatTheAccountHas) {
  const Photo large("large"), small("small"), none("none");
  ASSERT_TRUE(service->put_image(large.name, ImageSize::large, large.bytes));
  ASSERT_TRUE(service->put_image(small.name, ImageSize::thumbnail, "t"));

  EXPECT_EQ(sync.bring_back(large.name, folder), BroughtBack::Large);
  EXPECT_EQ(sync.bring_back(small.name, folder), BroughtBack::OnlySmall);
  int gets = counted.gets;
  EXPECT_EQ(sync.bring_back(none.name, folder), BroughtBack::Nowhere);
  // Both sizes are asked for before giving up, hence two reads.
  EXPECT_EQ(counted.gets, gets + 2);
  gets = counted.gets;
  EXPECT_EQ(sync.bring_back(large.name, folder), BroughtBack::Large);
  EXPECT_EQ(counted.gets, gets);
  // A text that is no image name asks nothing and names no file.
  auto outside = sync.fetch_large("../../etc/passwd", folder);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(*outside);
  EXPECT_EQ(counted.gets, gets);

  service->set_busy(true);
  auto busy = sync.fetch_large(none.name, folder);
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().is_cloud("unavailable"));
  // A busy answer is asked again: one name costs four reads before the error is returned.
  EXPECT_EQ(counted.gets, gets + 4);
  // Refused reads are not counted by the service.
  EXPECT_EQ(service->images_read(), 5);
}

TEST_F(ImageSyncTest, ConfirmedNamesAreAskedInChunksOfTheLimit) {
  const Photo kept("kept"), lost("lost");
  ASSERT_TRUE(service->put_image(kept.name, ImageSize::large, kept.bytes));
  // A limit of 0 names per request still lets one name through at a time, so two names take two
  // questions.
  const ImageSync one_at_a_time(counted, JournalLimits{1048576, 0});
  auto confirmed = one_at_a_time.confirmed_on_account({lost.name, kept.name});
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(*confirmed, std::vector<std::string>{kept.name});
  EXPECT_EQ(counted.asked, 2);
}

// Zero and negative seconds both return at once.
TEST(WaitForTest, NoWaitForNothing) {
  const auto start = std::chrono::steady_clock::now();
  wait_for(0);
  wait_for(-5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// The lines a window cites, and the window without those that wait.
TEST(WindowImagesTest, CitedNamesFollowTheWindowsOwnFieldTypes) {
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  // The window's own field types come before these: was is an image in the base but text in the
  // window, so c is not cited, and gal is known only from the window.
  FieldTypes base;
  base.insert("img", "image");
  base.insert("was", "image");
  const auto window = quillex::testing::state(R"({
    "fields":{"gal":{"type":"gallery"},"was":{"type":"text"}},
    "values":{"1.img":{"fieldId":"img","value":")" +
                                              a + R"("},
              "2.img":{"fieldId":"img","value":")" +
                                              std::string(64, 'A') + R"("},
              "3.img":{"fieldId":"img","value":")" +
                                              std::string(63, 'd') + R"("},
              "4.was":{"fieldId":"was","value":")" +
                                              c + R"("}},
    "items":{"1.gal.x":{"fieldId":"gal","text":")" +
                                              b + R"("},
             "1.gal.y":{"fieldId":"gal","text":")" +
                                              a + R"("}},
    "tombstones":{"values/9.img":{"deletedAt":"@1","deletedBy":"d"}}})");
  // Name a stands in a value and in an item yet is listed once; 64 capitals and 63 digits are no
  // names.
  EXPECT_EQ(cited(window, base), (std::vector<std::string>{a, b}));

  const model::lines::LineState kept = without({a}, window, base);
  // Leaving out a drops 1.img and 1.gal.y, so three of four values and one of two items stay; the
  // tombstone is untouched.
  EXPECT_EQ(kept.table("values")->size(), 3u);
  EXPECT_EQ(kept.table("items")->size(), 1u);
  EXPECT_EQ(kept.tombstones.size(), 1u);
  EXPECT_EQ(without({}, window, base).line_count(), window.line_count());
  // Every name written anywhere counts, however deep, but never a member name.
  EXPECT_EQ(mentioned(window), (std::set<std::string>{a, b, c}));
}

TEST(WindowImagesTest, NamesInAValue) {
  const std::string a(64, 'a'), b(64, 'b');
  // A name is a run of exactly 64 lower-case hexadecimal digits: with one more a the run is 65
  // long and counts as none, while a comma or a space ends a run.
  const struct {
    std::string json;
    std::set<std::string> names;
  } cases[] = {
      {'"' + a + '"', {a}},
      {'"' + a + "a\"", {}},
      {'"' + a + "," + b + '"', {a, b}},
      {'"' + std::string(64, 'A') + '"', {}},
      {"{\"" + a + "\":1}", {}},
      {"{\"k\":[[[\"x " + b + "\"]]],\"l\":\"" + b + "\"}", {b}},
      {"[12,true,null]", {}},
  };
  for (const auto& one : cases) {
    auto value = json::decode(one.json);
    ASSERT_TRUE(value) << one.json;
    std::set<std::string> names;
    names_in_value(*value, names);
    EXPECT_EQ(names, one.names) << one.json;
  }
}

TEST_F(ImageSyncTest, AWindowSenderHoldsTheLinesOfWaitingImages) {
  std::vector<Photo> photos{Photo("fits"), Photo("too large for the account")};
  // No value cites a photo here; the base only tells the sender that img is an image field.
  store::CollectionStore store = citing({});
  for (const Photo& photo : photos) quillex::testing::keep(folder, photo);
  ASSERT_TRUE(service->put_image(photos[0].name, ImageSize::large, photos[0].bytes));
  ASSERT_TRUE(service->put_image(photos[0].name, ImageSize::thumbnail, "t"));
  // With no room at all, the first photo still passes because both its sizes are already on the
  // account.
  service->set_images_limit(0);
  auto sender = WindowImageSender::make(sync, store, folder);
  ASSERT_TRUE(sender);
  const auto window = quillex::testing::state(R"({
    "values":{"1.img":{"fieldId":"img","value":")" +
                                              photos[0].name + R"("},
              "2.img":{"fieldId":"img","value":")" +
                                              photos[1].name + R"("},
              "3.img":{"fieldId":"img","value":")" +
                                              photos[1].name + R"("}},
    "cards":{"1":{"familyId":"F"}}})");
  auto cleared = sender->clear(window);
  ASSERT_TRUE(cleared) << cleared.error().display();
  // 2.img and 3.img cite the photo that waits and are both held back; the card cites no image and
  // goes on.
  EXPECT_EQ(cleared->table("values")->size(), 1u);
  EXPECT_TRUE(cleared->table("values")->get("1.img"));
  EXPECT_EQ(cleared->table("cards")->size(), 1u);
  EXPECT_EQ(sender->outcome().waiting, (std::set<std::string>{photos[1].name}));

  const int asked = counted.asked;
  const auto plain = quillex::testing::state(R"({"cards":{"2":{"familyId":"F"}}})");
  ASSERT_TRUE(sender->clear(plain));
  // A window that cites no image asks the account nothing.
  EXPECT_EQ(counted.asked, asked);
}

}  // namespace
}  // namespace quillex::journal::images
