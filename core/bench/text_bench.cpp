// platform_text on a mixed corpus of catalogue texts: ASCII titles, accented French (precomposed, and a
// share decomposed as some file systems write it) and CJK. Reports MB/s of input.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/normalization.hpp"

namespace text_bench {
namespace {

using namespace quillex::platform_text;

// These ten titles are pure ASCII, so NFC leaves them as they are. The corpus adds the round
// number to each, which makes them the only group whose texts never repeat.
const char* const kAscii[] = {
    "The Adventures of Tintin: The Secret of the Unicorn",
    "Watchmen",
    "The Lord of the Rings",
    "Dune Messiah (1969), first edition",
    "Blade Runner 2049 - Director's Cut",
    "Abbey Road [Remastered]",
    "Spider-Man #129",
    "Magic: The Gathering - Black Lotus",
    "LEGO Technic 42115",
    "A Tale of Two Cities",
};

// The accented letters are precomposed here. A letter with an accent that the pair table of
// decompose_french lacks would stay precomposed in the decomposed rounds too, so a new title may
// need a new pair.
const char* const kFrench[] = {
    "Les Mis\u00e9rables, tome premier",
    "L'\u00c9tranger",
    "\u00c0 la recherche du temps perdu",
    "Le Petit Prince \u2014 \u00e9dition illustr\u00e9e",
    "Ast\u00e9rix et Cl\u00e9op\u00e2tre",
    "\u00c7a ne se fait pas",
    "Notre-Dame de Paris",
    "\u0152uvres compl\u00e8tes de Moli\u00e8re",
    "Les Aventures de Gaston Lagaffe \u2014 no\u00ebl",
    "La B\u00eate humaine",
};

// These go into the corpus unchanged in each round, so each one occurs 40 times.
const char* const kCjk[] = {
    "\u30ef\u30f3\u30d4\u30fc\u30b9 \u7b2c1\u5dfb",
    "\u9b3c\u6ec5\u306e\u5203",
    "\u4e09\u4f53",
    "\ub098 \ud63c\uc790\ub9cc \ub808\ubca8\uc5c5",
    "\u7d05\u6a13\u5922",
    "\u9032\u6483\u306e\u5de8\u4eba 34",
};

// The byte total is kept beside the texts because the benchmarks multiply it by their iterations
// to report throughput. It must match the texts as stored, after any decomposition.
struct Corpus {
  std::vector<std::string> texts;
  std::int64_t bytes = 0;
};

// NFD by hand for the French share that arrives decomposed: each precomposed letter of the list above
// becomes its base and a combining mark.
std::string decompose_french(const std::string& text) {
  struct Pair {
    const char* composed;
    const char* decomposed;
  };
  static const Pair pairs[] = {
      {"\u00e9", "e\u0301"}, {"\u00c9", "E\u0301"}, {"\u00e0", "a\u0300"},
      {"\u00c0", "A\u0300"}, {"\u00e8", "e\u0300"}, {"\u00e2", "a\u0302"},
      {"\u00ea", "e\u0302"}, {"\u00eb", "e\u0308"}, {"\u00c7", "C\u0327"},
  };
  std::string out = text;
  for (const auto& p : pairs) {
    const std::string from = p.composed, to = p.decomposed;
    // The search resumes after the inserted text, so a replacement is never scanned again. In
    // UTF-8, the ê of "La Bête humaine" starts at byte 4, its two bytes become three, and the
    // search goes on from byte 7.
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  }
  return out;
}

const Corpus& mixed_corpus() {
  // Built on the first call and shared from then on. The benchmarks call this before their timing
  // loop, so the building is not measured.
  static const Corpus corpus = [] {
    Corpus c;
    for (int round = 0; round < 40; ++round) {
      for (const char* t : kAscii) c.texts.push_back(std::string(t) + " " + std::to_string(round));
      for (const char* t : kFrench) {
        // Rounds 3, 7, up to 39 take the decomposed form, which is 10 rounds of 40. With 26 texts
        // a round, the corpus holds 1,040 texts.
        c.texts.push_back(round % 4 == 3 ? decompose_french(t) : std::string(t));
      }
      for (const char* t : kCjk) c.texts.push_back(t);
    }
    for (const auto& t : c.texts) c.bytes += static_cast<std::int64_t>(t.size());
    return c;
  }();
  return corpus;
}

void BM_Nfc(benchmark::State& state) {
  const auto& corpus = mixed_corpus();
  for (auto _ : state) {
    for (const auto& t : corpus.texts) benchmark::DoNotOptimize(nfc(t));
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_Nfc);

// Unlike the mixed corpus, this list has only decomposed titles, so composition weighs far more in
// the result. The bytes are counted after decomposition, since that is the input nfc reads.
void BM_NfcDecomposedFrench(benchmark::State& state) {
  std::vector<std::string> texts;
  std::int64_t bytes = 0;
  for (const char* t : kFrench) {
    texts.push_back(decompose_french(t));
    bytes += static_cast<std::int64_t>(texts.back().size());
  }
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(nfc(t));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_NfcDecomposedFrench);

void BM_Compare(benchmark::State& state) {
  const auto& corpus = mixed_corpus();
  const auto& texts = corpus.texts;
  for (auto _ : state) {
    // Starting at 1 gives each text a predecessor: 1,039 comparisons of neighbours in corpus
    // order.
    for (std::size_t i = 1; i < texts.size(); ++i) benchmark::DoNotOptimize(compare(texts[i - 1], texts[i]));
  }
  // Doubled because a text serves once as the right side and once as the left side of a
  // comparison.
  state.SetBytesProcessed(state.iterations() * corpus.bytes * 2);
}
BENCHMARK(BM_Compare);

void BM_Lowercased(benchmark::State& state) {
  const auto& corpus = mixed_corpus();
  for (auto _ : state) {
    for (const auto& t : corpus.texts) benchmark::DoNotOptimize(lowercased(t));
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_Lowercased);

void BM_Count(benchmark::State& state) {
  const auto& corpus = mixed_corpus();
  for (auto _ : state) {
    for (const auto& t : corpus.texts) benchmark::DoNotOptimize(count(t));
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_Count);

void BM_CanonicalMapGet(benchmark::State& state) {
  const auto& corpus = mixed_corpus();
  KeyedMap<int> map;
  // Filled before the loop, so only the lookups are timed. French and CJK texts recur between
  // rounds, so insert meets the same key again with another index. Each later get asks for a key
  // that was inserted.
  for (std::size_t i = 0; i < corpus.texts.size(); ++i) map.insert(corpus.texts[i], static_cast<int>(i));
  for (auto _ : state) {
    for (const auto& t : corpus.texts) benchmark::DoNotOptimize(map.get(t));
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_CanonicalMapGet);

}  // namespace
}  // namespace text_bench
