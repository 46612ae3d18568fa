/*
 * Drives the in-memory journal service through appends, paged reads, closing, snapshot commits,
 * damage and restore. The tests call either the service, naming the device each time, or a session
 * bound to one device; sessions made from one service work on the same journals. Time is a counter
 * that an accepted append moves on by one minute, so the tests can expect exact times.
 */
#include <gtest/gtest.h>

#include <string>

#include "journal/content_digest.hpp"
#include "journal/memory.hpp"
#include "sync/batch.hpp"
#include "sync/line_texts.hpp"

namespace quillex::journal::memory {
namespace {

using testing::state;

std::string batch_of(std::string_view lines, std::string_view device = "d1") {
  // The time and the number are fixed, so packing one text twice gives equal sizes, which the
  // damage test relies on.
  return sync::batch::pack(state(lines), sync::batch::kCollectionFormat, device, "now", 1);
}

// The digest a commit carries: the base64 SHA-256 of the parts' digests end to end.
std::string digest_of(const std::vector<std::string>& parts) {
  std::string digests;
  for (const std::string& part : parts) {
    const auto d = content_digest::sha256(part);
    digests.append(reinterpret_cast<const char*>(d.data()), d.size());
  }
  return content_digest::sha256_base64(digests);
}

TEST(MemoryJournalTest, AppendAndReadPages) {
  auto service = MemoryJournal::create();
  service->set_limits({10, 1000});
  EXPECT_EQ(service->append("c", std::string(11, 'x'), "d1").error(), CloudError::of("batch_too_large", 413));
  // A refused append does not move the clock, and the read of an unknown journal below does not
  // create it.
  EXPECT_EQ(service->now(), 0);
  const JournalListing unknown = service->read("c", 0);
  EXPECT_EQ(unknown.head, 0);
  EXPECT_EQ(unknown.epoch, 1);
  EXPECT_TRUE(service->states().empty());

  EXPECT_EQ(service->append("c", std::string(10, 'a'), "d1"), 1);
  EXPECT_EQ(service->append("c", std::string(6, 'b'), "d2"), 2);
  EXPECT_EQ(service->append("c", std::string(4, 'c'), "d2"), 3);
  // A page is never empty while batches follow, and stops before the limit is passed.
  const JournalListing first = service->read("c", 0);
  ASSERT_EQ(first.batches.size(), 1u);
  EXPECT_EQ(first.bytes_since_snapshot, 20);
  // The batches hold 10, 6 and 4 bytes: 10 + 6 would pass a page of 10, while 6 + 4 just fits.
  // Reading after 1 starts at seq 2.
  const JournalListing second = service->read("c", 1);
  ASSERT_EQ(second.batches.size(), 2u);
  EXPECT_EQ(second.batches[1], (JournalBatch{3, "d2", "cccc"}));
  EXPECT_EQ(service->states()[0].changed_at, "1970-01-01T00:03:00.000Z");
}

TEST(MemoryJournalTest, CloseStatesAndSessionDay) {
  auto service = MemoryJournal::create();
  auto session = service->session("d1");
  // Closing a journal that has no batches creates it closed, with head 0.
  ASSERT_TRUE(session.close("b"));
  ASSERT_TRUE(session.append("meta", batch_of("{}")));
  ASSERT_TRUE(session.append("a", batch_of("{}")));
  EXPECT_EQ(session.append("b", "x").error(), CloudError::of("journal_closed", 409));
  const auto states = *session.journals();
  ASSERT_EQ(states.size(), 3u);
  // States come sorted by id, not by first write: b, meta and a were touched in that order, and a,
  // b, meta come back.
  EXPECT_EQ(states[2].id, "meta");
  EXPECT_TRUE(states[1].closed);
  EXPECT_EQ(states[1].head, 0);
  EXPECT_EQ(session.day("a", "2026-01-01").error(), CloudError::of("not_found", 404));
  // Having no snapshot is a success that holds nothing, unlike the missing day above.
  EXPECT_EQ(*session.snapshot("a"), std::nullopt);
}

TEST(MemoryJournalTest, SnapshotCommitRules) {
  auto service = MemoryJournal::create();
  auto one = service->session("d1");
  auto two = service->session("d2");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(one.append("c", batch_of("{}")));
  service->damage("c", 2);
  const std::vector<std::string> parts = {"p0", "p1", "p2"};
  ASSERT_TRUE(one.put_snapshot_part("c", 3, 0, parts[0]));
  ASSERT_TRUE(one.put_snapshot_part("c", 3, 2, parts[2]));
  // Uploads are kept per device: this part does not complete the set of d1, which has to send it
  // itself below.
  ASSERT_TRUE(two.put_snapshot_part("c", 3, 1, parts[1]));
  const std::string digest = digest_of(parts);
  // A void batch in range must be skipped; a missing part of this device's uploads is incomplete.
  EXPECT_EQ(one.commit_snapshot("c", 3, 1, {}, 3, digest).error(), CloudError::of("snapshot_stale", 409));
  EXPECT_EQ(one.commit_snapshot("c", 3, 1, {2}, 3, digest).error(),
            CloudError::of("snapshot_incomplete", 409));
  // Seq 4 lies past the head, which is 3.
  EXPECT_EQ(one.commit_snapshot("c", 4, 1, {2}, 3, digest).error(), CloudError::of("snapshot_stale", 409));
  ASSERT_TRUE(one.put_snapshot_part("c", 3, 1, parts[1]));
  EXPECT_EQ(one.commit_snapshot("c", 3, 1, {2}, 3, "wrong").error(),
            CloudError::of("snapshot_incomplete", 409));
  ASSERT_TRUE(one.commit_snapshot("c", 3, 1, {2}, 3, digest));
  EXPECT_EQ(*one.snapshot("c"), (journal::Snapshot{3, 1, 3}));
  EXPECT_EQ(one.snapshot_part("c", 3, 1), "p1");
  // Parts run from 0 to 2, and the failed read leaves parts_read at 1.
  EXPECT_EQ(one.snapshot_part("c", 3, 3).error(), CloudError::of("not_found", 404));
  EXPECT_EQ(service->parts_read(), 1);
  // Repeating an accepted commit is refused as stale, not taken as already done.
  EXPECT_EQ(one.commit_snapshot("c", 3, 1, {2}, 3, digest).error(), CloudError::of("snapshot_stale", 409));
  service->trim("c");
  EXPECT_EQ(service->read("c", 0).trimmed_through, 3);
  EXPECT_TRUE(service->read("c", 0).batches.empty());
}

TEST(MemoryJournalTest, DamageRestoreAndReference) {
  auto service = MemoryJournal::create();
  auto one = service->session("d1");
  ASSERT_TRUE(one.append("c", batch_of(R"({"lists":{"a":{"updatedAt":"@1","updatedBy":"d1"}}})")));
  ASSERT_TRUE(one.append("c", batch_of(R"({"lists":{"b":{"updatedAt":"@1","updatedBy":"d1"}}})")));
  ASSERT_TRUE(one.append("c", batch_of(R"({"lists":{"c":{"updatedAt":"@1","updatedBy":"d1"}}})")));
  service->damage("c", 2);
  const JournalListing page = service->read("c", 0);
  EXPECT_EQ(page.voided, (std::set<std::int64_t>{2}));
  // A damaged batch stays in the page, cut to half its size rounded down, while reference leaves
  // out its lines.
  EXPECT_EQ(page.batches[1].data.size(),
            batch_of(R"({"lists":{"b":{"updatedAt":"@1","updatedBy":"d1"}}})").size() / 2);
  EXPECT_EQ(service->reference("c").ordered_keys(), (std::vector<std::string>{"lists/a", "lists/c"}));

  service->restore("c", 1);
  // Going back to seq 1 drops batches 2 and 3 along with the void mark on 2, and raises the epoch.
  const JournalListing restored = service->read("c", 0);
  EXPECT_EQ(restored.head, 1);
  EXPECT_EQ(restored.epoch, 2);
  EXPECT_TRUE(restored.voided.empty());
  EXPECT_EQ(service->reference("c").ordered_keys(), (std::vector<std::string>{"lists/a"}));
}

TEST(MemoryJournalTest, SnapshotWantedAfterAWeek) {
  auto service = MemoryJournal::create();
  ASSERT_TRUE(service->append("c", "x", "d1"));  // at minute 1
  service->advance(7);                           // minute 10081: the batch waited exactly a week
  // Exactly a week is not enough. The append to meta adds the minute that passes it, since reads
  // leave the clock alone.
  EXPECT_FALSE(service->read("c", 0).snapshot_wanted);
  ASSERT_TRUE(service->append("meta", "x", "d1"));
  EXPECT_TRUE(service->read("c", 0).snapshot_wanted);
  EXPECT_FALSE(service->read("meta", 0).snapshot_wanted);
  service->want_snapshot("meta");
  EXPECT_TRUE(service->read("meta", 0).snapshot_wanted);
}

}  // namespace
}  // namespace quillex::journal::memory
