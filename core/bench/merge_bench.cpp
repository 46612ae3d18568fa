/*
 * Times the merge of a received state into a larger base, and the settling of a local change
 * against the lines already stored. Both work on made-up lines whose ids come from small integers,
 * so two states meet on a line when they use the same numbers. What decides between two versions
 * is set through the instant and the device name in each line. The inputs are built before the
 * timed loops.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "instant/instant.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"
#include "sync/local_write.hpp"
#include "sync/merge.hpp"

namespace merge_bench {
namespace {

using quillex::json::object;
using quillex::json::Value;
using quillex::model::lines::LineState;
using quillex::model::lines::Tombstone;

constexpr std::int64_t kStart = 1'767'225'600'000;  // 2026-01-01

// Offsets are milliseconds after kStart: 5000 is five seconds into 2026, and a larger offset is a
// later mark.
std::string at(std::int64_t offset) { return quillex::instant::text(kStart + offset); }

std::string card_id(int i) { return "card-" + std::to_string(i); }
std::string field_id(int i) { return "field-" + std::to_string(i); }
std::string family_id(int i) { return "family-" + std::to_string(i); }

Value card(int i, std::int64_t offset, const char* by) {
  return object({{"familyId", family_id(i % 20)},
                 {"title", "Card " + std::to_string(i)},
                 {"updatedAt", at(offset)},
                 {"updatedBy", by}});
}

// The text depends on card and field alone (card 12, field 3 gives "Value 123"), so two versions
// of a value differ only in their marks.
Value card_value(int card, int field, std::int64_t offset, const char* by) {
  return object({{"cardId", card_id(card)},
                 {"fieldId", field_id(field)},
                 {"value", "Value " + std::to_string(card * 10 + field)},
                 {"updatedAt", at(offset)},
                 {"updatedBy", by}});
}

// 20 families, 80 fields, 1,000 cards with 9 values each minus a few: 10,000 lines, 100 tombstones.
LineState base_state() {
  LineState state;
  for (int f = 0; f < 20; ++f) {
    state.put("families", family_id(f), object({{"name", "F"}, {"updatedAt", at(f)}, {"updatedBy", "A"}}));
  }
  for (int d = 0; d < 80; ++d) {
    state.put(
        "fields", field_id(d),
        object(
            {{"familyId", family_id(d % 20)}, {"type", "text"}, {"updatedAt", at(d)}, {"updatedBy", "A"}}));
  }
  for (int c = 0; c < 1000; ++c) state.put("cards", card_id(c), card(c, 1000 + c, "A"));
  // Counts the 20 families, 80 fields and 1,000 cards already put. The 8,900 values left fill
  // cards 0 to 987 with nine each and card 988 with eight; the last eleven cards get none.
  int lines = 1100;
  for (int c = 0; c < 1000 && lines < 10000; ++c) {
    for (int d = 0; d < 9 && lines < 10000; ++d, ++lines) {
      state.put("values", card_id(c) + "." + field_id(d), card_value(c, d, 5000 + c, "A"));
    }
  }
  // These ids start at card 2000, beyond the cards of the base, so no tombstone here covers one of
  // its live lines.
  for (int i = 0; i < 100; ++i) {
    state.tombstones.insert("values/" + card_id(2000 + i) + ".field-0", Tombstone{at(10), "A", false});
  }
  return state;
}

// 1,000 lines: newer, older and equally marked versions of base lines, new cards and values, deleted
// values, and the deletion of one family, which takes its 50 cards and their values.
LineState received_state() {
  LineState state;
  for (int c = 0; c < 300; ++c) {
    // The base marks these values 5000 + c by A. Card 3 comes at 9000 by B and is newer, card 4 at
    // 10 by B and is older, card 5 at 5005 by A and is identical.
    const std::int64_t offset = c % 3 == 0 ? 9000 : c % 3 == 1 ? 10 : 5000 + c;
    state.put("values", card_id(c) + ".field-1", card_value(c, 1, offset, c % 3 == 2 ? "A" : "B"));
  }
  for (int c = 1000; c < 1100; ++c) state.put("cards", card_id(c), card(c, 9000, "B"));
  for (int c = 1000; c < 1100; ++c) {
    for (int d = 0; d < 5; ++d)
      state.put("values", card_id(c) + "." + field_id(d), card_value(c, d, 9000, "B"));
  }
  // Field 2 keeps these deletions apart from the field 1 versions above; 9000 is later than the
  // base's marks, at most 5098 here.
  for (int i = 0; i < 99; ++i) {
    state.tombstones.insert("values/" + card_id(i) + ".field-2", Tombstone{at(9000), "B", false});
  }
  // Five of the new cards, 1007 to 1087 in steps of 20, name this family too, with marks at 9000,
  // before this deletion.
  state.tombstones.insert("families/" + family_id(7), Tombstone{at(9500), "B", true});
  return state;
}

void BM_MergeReceivedIntoBase(benchmark::State& bench) {
  const LineState base = base_state();
  const LineState received = received_state();
  for (auto _ : bench) {
    LineState merged = quillex::sync::merge::merge(base, received);
    benchmark::DoNotOptimize(merged);
  }
  bench.SetItemsProcessed(bench.iterations() *
                          static_cast<std::int64_t>(base.line_count() + received.line_count()));
}
BENCHMARK(BM_MergeReceivedIntoBase)->Unit(benchmark::kMillisecond);

// A change of 1,000 lines, half of them behind what the base stores.
void BM_SettleChange(benchmark::State& bench) {
  const std::string write_at = at(5000);
  LineState change;
  LineState stored;
  for (int c = 0; c < 1000; ++c) {
    const std::string id = card_id(c) + ".field-0";
    change.put("values", id, card_value(c, 0, 5000, "B"));
    // Even cards are stored at 7000, after the change's 5000, and odd ones at 10, before it, so
    // neither outcome dominates the timing.
    stored.put("values", id, card_value(c, 0, c % 2 == 0 ? 7000 : 10, "A"));
  }
  for (auto _ : bench) {
    LineState settled = quillex::sync::local_write::settle(change, stored, write_at, "B");
    benchmark::DoNotOptimize(settled);
  }
  // Must follow the number of cards in the loop that fills the change.
  bench.SetItemsProcessed(bench.iterations() * 1000);
}
BENCHMARK(BM_SettleChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merge_bench
