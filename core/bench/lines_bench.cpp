/*
 * Times three operations on one collection of cards: writing its canonical text, ordering its keys
 * and packing it as a batch. The sample is built once, by whichever benchmark asks first, and the
 * others borrow it by const reference. Each benchmark fetches it before its timed loop, so
 * building it stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "model/lines.hpp"
#include "sync/batch.hpp"

namespace lines_bench {
namespace {

using quillex::json::object;
using quillex::model::lines::LineState;

// Spends one draw of the generator per hexadecimal digit, keeping the low four bits, and gives 36
// characters grouped 8-4-4-4-12. No version bits are set, so the result only has the shape of a
// UUID.
std::string uuid(std::mt19937_64& random) {
  static const char* const digits = "0123456789ABCDEF";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back('-');
    id.push_back(digits[random() & 15]);
  }
  return id;
}

// 1,000 cards of a comics family: the card line and four values each, about eight members a line.
const LineState& sample() {
  // The fixed seed gives the same ids in every run, as long as the order of the uuid calls below
  // is kept.
  static const LineState state = [] {
    std::mt19937_64 random(42);
    const char* const titles[] = {"L'\xC3\x89toile myst\xC3\xA9rieuse",
                                  "Le Secret de La Licorne",
                                  "Objectif Lune",
                                  "Ast\xC3\xA9rix le Gaulois",
                                  "Les Bijoux de la Castafiore",
                                  "Le Sceptre d'Ottokar",
                                  "La Serpe d'or",
                                  "Tintin au pays de l'or noir"};
    const char* const authors[] = {"Herg\xC3\xA9", "Goscinny, Uderzo", "Franquin", "Morris", "Peyo"};
    const std::string family = uuid(random);
    const std::string device = uuid(random);
    const std::string fields[] = {uuid(random), uuid(random), uuid(random), uuid(random)};
    LineState lines;
    for (int n = 0; n < 1000; ++n) {
      const std::string card = uuid(random);
      // The remainders stay single digits, so the text keeps its width and a valid date: n = 25
      // gives month 8, day 15 and minute 25, hence "2025-08-15T10:25:00.123Z".
      const std::string at = "2025-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10) + "T10:2" +
                             std::to_string(n % 10) + ":00.123Z";
      lines.put("cards", card,
                object({{"familyId", family},
                        {"createdAt", at},
                        {"updatedAt", at},
                        {"updatedBy", device},
                        {"rank", static_cast<double>(n) * 1.5},
                        {"webSource", object({{"source", "bdgest"}, {"id", std::to_string(100000 + n)}})},
                        {"note", "Achet\xC3\xA9 en brocante, bon \xC3\xA9tat"},
                        {"wish", n % 7 == 0}}));
      // Entry f goes with fields[f]. Two texts and two numbers make the lines mixed: n = 25 takes
      // the second title, the first author, 1965 and 37.5.
      const quillex::json::Value values[] = {titles[n % 8], authors[n % 5], 1940 + n % 60, 12.5 + n % 30};
      for (int f = 0; f < 4; ++f) {
        lines.put("values", card + "." + fields[f],
                  object({{"cardId", card},
                          {"fieldId", fields[f]},
                          {"value", values[f]},
                          {"updatedAt", at},
                          {"updatedBy", device},
                          {"source", "bdgest"},
                          {"checked", true},
                          {"rank", f}}));
      }
    }
    return lines;
  }();
  return state;
}

void BM_LineStateCanonical(benchmark::State& state) {
  const LineState& lines = sample();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = lines.canonical();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // The loop has already summed the bytes over its iterations, so they are not multiplied again,
  // unlike the line count below.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.line_count()));
}
BENCHMARK(BM_LineStateCanonical);

void BM_LineStateOrderedKeys(benchmark::State& state) {
  const LineState& lines = sample();
  for (auto _ : state) benchmark::DoNotOptimize(lines.ordered_keys());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.line_count()));
}
BENCHMARK(BM_LineStateOrderedKeys);

void BM_BatchPack(benchmark::State& state) {
  const LineState& lines = sample();
  // The rate of packing is given in bytes of the JSON text, not of what pack returns. The text is
  // made once, untimed, and its arguments must stay equal to those of pack below for the rate to
  // hold.
  const std::int64_t text_bytes =
      static_cast<std::int64_t>(quillex::sync::batch::json(lines, quillex::sync::batch::kCollectionFormat,
                                                           "DEVICE", "2026-01-01T00:00:00.000Z", 1)
                                    .size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillex::sync::batch::pack(lines, quillex::sync::batch::kCollectionFormat,
                                                        "DEVICE", "2026-01-01T00:00:00.000Z", 1));
  }
  state.SetBytesProcessed(state.iterations() * text_bytes);
}
BENCHMARK(BM_BatchPack);

}  // namespace
}  // namespace lines_bench
