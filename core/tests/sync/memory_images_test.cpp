/*
 * Tests how an in-memory journal service stores images in two sizes, refuses them, and drops them
 * again in its daily pass. Each test creates its own service and moves time by hand with advance,
 * so the ages the pass sees depend on the order of the calls. One helper commits a one-part
 * snapshot that cites images; the other finds the snapshots still there by probing part 0 at each
 * seq.
 */
#include <gtest/gtest.h>

#include "images/names.hpp"
#include "journal/content_digest.hpp"
#include "journal/memory.hpp"

namespace quillex::journal::memory {
namespace {

using quillex::images::ImageSize;

std::string large_name(std::string_view bytes) { return quillex::images::name_of(bytes); }

// Appends a batch and commits a snapshot at its seq, with the images it cites.
void snapshot_now(MemoryJournal& service, std::string_view journal, const std::set<std::string>& cites) {
  const auto seq = service.append(journal, "batch", "d");
  ASSERT_TRUE(seq);
  ASSERT_TRUE(service.put_snapshot_part(journal, *seq, 0, "part", "d"));
  service.put_snapshot_images(journal, *seq, cites, "d");
  const auto digest = content_digest::sha256("part");
  // Even with one part, the commit wants the hash of the part's raw digest, not of the part
  // itself. The digest may hold zero bytes, so it is copied by size.
  const std::string joined(reinterpret_cast<const char*>(digest.data()), digest.size());
  ASSERT_TRUE(service.commit_snapshot(journal, *seq, 1, {}, 1, content_digest::sha256_base64(joined), "d"));
}

std::vector<std::int64_t> snapshot_seqs(MemoryJournal& service, std::string_view journal) {
  std::vector<std::int64_t> seqs;
  for (std::int64_t seq = 1; seq <= service.read(journal, 0).head; ++seq) {
    if (service.snapshot_part(journal, seq, 0)) seqs.push_back(seq);
  }
  return seqs;
}

TEST(MemoryImagesTest, TheCapTheDigestAndBusyAnswers) {
  auto service = MemoryJournal::create();
  // With 900 bytes stored and a cap of 1000, 101 more make 1001 and are refused.
  const std::string stored(900, 's'), fits(100, 'f'), too_much(101, 't');
  ASSERT_TRUE(service->put_image(large_name(stored), ImageSize::large, stored));
  service->set_images_limit(1000);
  EXPECT_EQ(service->put_image(large_name(too_much), ImageSize::large, too_much).error().code,
            "storage_full");
  EXPECT_EQ(service->put_image(large_name(too_much), ImageSize::large, too_much).error().status, 507);
  // Thumbnails are not held to the cap: 900 + 500 would pass 1000.
  EXPECT_TRUE(service->put_image(large_name(stored), ImageSize::thumbnail, std::string(500, 't')));
  service->set_images_limit(std::nullopt);
  EXPECT_TRUE(service->put_image(large_name(fits), ImageSize::large, fits));

  // A large image must hash to its name. A thumbnail is filed under the large image's name, so its
  // own bytes need not match.
  EXPECT_EQ(service->put_image(std::string(64, 'a'), ImageSize::large, fits).error().code, "digest_mismatch");
  EXPECT_TRUE(service->put_image(std::string(64, 'a'), ImageSize::thumbnail, fits));

  service->set_busy(true);
  const std::vector<CloudError> refusals{service->put_image(large_name(fits), ImageSize::large, fits).error(),
                                         service->get_image(large_name(fits), ImageSize::large).error()};
  for (const CloudError& refusal : refusals) {
    EXPECT_EQ(refusal.code, "unavailable");
    EXPECT_EQ(refusal.retry_after, 0);
  }
  EXPECT_EQ(service->images_read(), 0);
  MemorySession session = service->session("d");
  // missing still answers while the service is busy. The repeated x counts twice in images_asked
  // (3) but appears once in the answer.
  auto lacking = session.missing({large_name(fits), "x", "x"});
  ASSERT_TRUE(lacking);
  EXPECT_EQ(lacking->large, (std::set<std::string>{"x"}));
  EXPECT_EQ(lacking->thumbnail, (std::set<std::string>{large_name(fits), "x"}));
  EXPECT_EQ(service->images_asked(), 3);
  service->set_busy(false);

  // Absence is an empty success, not an error, and it counts as a read.
  auto absent = service->get_image("x", ImageSize::large);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  EXPECT_EQ(service->images_read(), 1);
  const std::int64_t clock = service->now();
  EXPECT_TRUE(session.missing({}));
  EXPECT_EQ(service->now(), clock + 1);

  service->lose(large_name(stored), ImageSize::large);
  lacking = session.missing({large_name(stored)});
  EXPECT_EQ(lacking->large, (std::set<std::string>{large_name(stored)}));
  EXPECT_TRUE(lacking->thumbnail.empty());
}

TEST(MemoryImagesTest, TheDailyPassKeepsTheLastSnapshotOfADayAndTheLatestOldOne) {
  auto service = MemoryJournal::create();
  service->advance(40);
  for (int n = 0; n < 2; ++n) snapshot_now(*service, "c", {});  // 40 days before the pass
  service->advance(5);
  snapshot_now(*service, "c", {});  // 35 days before
  service->advance(34);
  for (int n = 0; n < 3; ++n) snapshot_now(*service, "c", {});  // yesterday, three times
  for (int n = 0; n < 2; ++n) snapshot_now(*service, "closed", {});
  service->close("closed");
  service->advance(1);

  service->daily_pass();
  // Seqs 1 and 2 share a day, 3 is the latest old one, and 4 to 6 fall on yesterday. The old ones
  // shrink to 3, yesterday's to 6.
  EXPECT_EQ(snapshot_seqs(*service, "c"), (std::vector<std::int64_t>{3, 6}));
  const JournalListing page = service->read("c", 0);
  // Batches go only through the latest old snapshot, not the newest: 6 has a snapshot, yet 4 to 6
  // can still be read.
  EXPECT_EQ(page.trimmed_through, 3);
  EXPECT_EQ(page.batches.front().seq, 4);
  // A closed journal keeps both snapshots, though they fall on one day.
  EXPECT_EQ(snapshot_seqs(*service, "closed"), (std::vector<std::int64_t>{1, 2}));
}

TEST(MemoryImagesTest, TheDailyPassPurgesImagesNothingCitesOrUses) {
  auto service = MemoryJournal::create();
  const std::string cited("cited"), in_meta("in meta"), forgotten("forgotten"), asked("asked");
  for (const std::string& bytes : {cited, in_meta, forgotten, asked}) {
    ASSERT_TRUE(service->put_image(large_name(bytes), ImageSize::large, bytes));
    ASSERT_TRUE(service->put_image(large_name(bytes), ImageSize::thumbnail, "t"));
  }
  service->daily_pass();
  EXPECT_EQ(service->image_names().size(), 4u);  // nothing leaves during the first day

  snapshot_now(*service, "c", {large_name(cited)});
  // A citation from the meta journal does not keep an image: in_meta is gone after the pass.
  snapshot_now(*service, "meta", {large_name(in_meta)});
  service->advance(2);
  // Being asked about counts as use, so this must come after the advance to be recent when the
  // pass runs.
  service->missing_images({large_name(asked)});
  service->daily_pass();
  EXPECT_EQ(service->image_names(), (std::set<std::string>{large_name(cited), large_name(asked)}));
  EXPECT_FALSE(service->image(large_name(forgotten), ImageSize::thumbnail));
}

}  // namespace
}  // namespace quillex::journal::memory
