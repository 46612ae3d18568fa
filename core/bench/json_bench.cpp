/*
 * Measures writing, parsing, decoding and canonicalising JSON over one generated document of card
 * lines, and decoding over a single wide object. Inputs are built before each timed loop from
 * fixed seeds, so runs compare like with like. Throughput is reported in bytes of JSON text,
 * written or read.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace json_bench {
namespace {

using quillex::json::Value;

std::string random_id(std::mt19937_64& random) {
  constexpr char hex[] = "0123456789abcdef";
  std::string id(36, '-');
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Positions 8, 13, 18 and 23 keep the dashes of the fill, giving groups of 8, 4, 4, 4 and 12
    // characters; elsewhere the low four bits of a draw pick a digit.
    if (i != 8 && i != 13 && i != 18 && i != 23) id[i] = hex[random() & 0xF];
  }
  // Overwrites the first digit of the third group, where a UUID carries its version.
  id[14] = '4';
  return id;
}

// A state of 1,000 card lines as a collection holds them: ids, titles with accents, numbers, marks.
Value card_lines() {
  const char* const titles[] = {"Les Misérables — tome 1", "L'Écume des jours", "Der Zauberberg",
                                "Cien años de soledad",    "Ñandú et Çà",       "Astérix le Gaulois"};
  std::mt19937_64 random(7);
  const std::string family = random_id(random);
  const std::string device = "mac-" + random_id(random);
  quillex::json::Object cards;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = random_id(random);
    char stamp[] = "2024-05-01T12:34:56.789Z";
    // Characters 17 and 18 are the seconds. The tens digit stays below 6, so the time remains
    // valid: i = 37 gives 1 and 7, hence 12:34:17.
    stamp[17] = static_cast<char>('0' + i % 6);
    stamp[18] = static_cast<char>('0' + i % 10);
    cards.emplace(id, quillex::json::object({
                          {"familyId", family},
                          {"id", id},
                          {"title", std::string(titles[i % 6]) + " " + random_id(random).substr(0, 4)},
                          {"rank", i + 0.5},
                          {"year", 1900 + i % 120},
                          {"read", i % 3 == 0},
                          {"updatedAt", stamp},
                          {"updatedBy", device},
                      }));
  }
  return quillex::json::object({{"cards", std::move(cards)}, {"tombstones", quillex::json::object()}});
}

void BM_WriteCanonical(benchmark::State& state) {
  const Value lines = card_lines();
  std::string out;
  for (auto _ : state) {
    // Emptying the string normally keeps its storage, so passes after the first measure writing
    // rather than buffer growth.
    out.clear();
    quillex::json::write(lines, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WriteCanonical);

void BM_Parse(benchmark::State& state) {
  const std::string text = quillex::json::canonical(card_lines());
  for (auto _ : state) benchmark::DoNotOptimize(quillex::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse);

void BM_Decode(benchmark::State& state) {
  const std::string text = quillex::json::canonical(card_lines());
  for (auto _ : state) benchmark::DoNotOptimize(quillex::json::decode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Decode);

void BM_CanonicalJson(benchmark::State& state) {
  // The input is already in canonical form, so this times the round trip on text that needs no
  // reordering.
  const std::string text = quillex::json::canonical(card_lines());
  for (auto _ : state) benchmark::DoNotOptimize(quillex::json::canonical_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CanonicalJson);

// Many keys in one object: the duplicate check must stay near linear.
void BM_DecodeWideObject(benchmark::State& state) {
  std::string text = "{";
  std::mt19937_64 random(11);
  for (int i = 0; i < state.range(0); ++i) {
    // The comma goes before each key but the first, which leaves no trailing comma. A member takes
    // 40 bytes, so 64 keys make 2,625 bytes with commas and braces.
    if (i > 0) text += ',';
    text += '"';
    text += random_id(random);
    text += "\":1";
  }
  text += "}";
  for (auto _ : state) benchmark::DoNotOptimize(quillex::json::decode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The key count, not the byte count, is the N that the complexity fit uses across 64, 512, 4,096
  // and 32,768 keys.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeWideObject)->RangeMultiplier(8)->Range(64, 32768)->Complexity();

}  // namespace
}  // namespace json_bench
