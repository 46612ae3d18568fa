/*
 * Checks how `JournalPass::batches` cuts a state into packed batches that keep to a size limit,
 * and which lines it sets aside as too heavy. The states are made of noise, so that packed sizes
 * follow the length of the lines and the limits can be set close to them.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "journal/memory.hpp"
#include "journal/pass.hpp"
#include "sync/batch.hpp"

namespace quillex::journal::pass {
namespace {

using model::lines::LineState;

// Lines whose text does not compress, so that a batch weighs about what its lines weigh.
LineState incompressible(int lines, int bytes, unsigned seed) {
  // The seed is fixed, so each run gets the same noise. The characters run from '!' to 'z' (33 +
  // 89 = 122).
  std::mt19937 random(seed);
  LineState state;
  for (int i = 0; i < lines; ++i) {
    std::string noise;
    for (int c = 0; c < bytes; ++c) noise.push_back(static_cast<char>('!' + random() % 90));
    state.put("lists", "l" + std::to_string(i),
              json::object({{"n", noise}, {"updatedAt", "2026-03-01T10:00:00.000Z"}, {"updatedBy", "d"}}));
  }
  return state;
}

TEST(BatchesTest, CutWithinTheLimitInKeyOrder) {
  auto service = memory::MemoryJournal::create();
  memory::MemorySession session = service->session("d");
  JournalPass pass(session, "d", store::mass_deletion::JournalSettings{}, JournalLimits{10000, 1000});

  const Batches empty = pass.batches(LineState(), sync::batch::kCollectionFormat, "now", 1, 9500);
  // Nothing to send still gives one batch, not none.
  ASSERT_EQ(empty.batches.size(), 1u);

  const LineState state = incompressible(40, 1000, 3);
  const Batches cut = pass.batches(state, sync::batch::kCollectionFormat, "now", 1, 9500);
  EXPECT_TRUE(cut.too_heavy.empty());
  EXPECT_GT(cut.batches.size(), 4u);
  std::vector<std::string> keys;
  for (const std::string& batch : cut.batches) {
    EXPECT_LE(batch.size(), 10000u);
    auto read = sync::batch::unpack(batch, 1 << 20, sync::batch::kCollectionFormat, 1);
    ASSERT_TRUE(read);
    for (const std::string& key : read->state.ordered_keys()) keys.push_back(key);
  }
  // Joined over the batches, the keys must equal the state's own order: no line lost, repeated or
  // moved by a cut.
  EXPECT_EQ(keys, state.ordered_keys());

  // A single line is held to the single-line limit; a run of two to the batch limit.
  LineState heavy = incompressible(1, 9000, 4);
  // The packed size of the heavy line by itself, measured so that the limits below can sit a byte
  // from it.
  const auto alone = static_cast<std::int64_t>(
      sync::batch::pack(heavy, sync::batch::kCollectionFormat, "d", "now", 1).size());
  heavy.put_line("cards", "c", incompressible(1, 2000, 5).line("lists", "l0"));
  JournalPass tight(session, "d", store::mass_deletion::JournalSettings{}, JournalLimits{alone + 100, 1000});
  // One byte short for the heavy line, which is set aside while the small card still goes out.
  // With a limit of exactly `alone`, below, it passes, so the limit is inclusive.
  const Batches sent = tight.batches(heavy, sync::batch::kCollectionFormat, "now", 1, alone - 1);
  EXPECT_EQ(sent.too_heavy, (std::vector<std::string>{"lists/l0"}));
  EXPECT_EQ(sent.batches.size(), 1u);
  EXPECT_TRUE(tight.batches(heavy, sync::batch::kCollectionFormat, "now", 1, alone).too_heavy.empty());
}

}  // namespace
}  // namespace quillex::journal::pass
