#include "csv/distinct.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_text/keyed.hpp"

namespace quillex::csv {
namespace {

using Texts = std::vector<std::string>;

// The texts the set takes, with room announced for `announced` of them.
std::vector<bool> taken_by_cell_set(const Texts& texts, std::size_t announced) {
  DistinctTexts set(announced);
  std::vector<bool> taken;
  for (const std::string& text : texts) taken.push_back(set.insert(text));
  return taken;
}

std::vector<bool> taken_by_keyed_set(const Texts& texts) {
  quillex::platform_text::KeyedSet<quillex::platform_text::Canonical> set;
  std::vector<bool> taken;
  for (const std::string& text : texts) taken.push_back(set.insert(text));
  return taken;
}

// A cell's few texts are compared one by one, many go through an index, and more than announced switch to
// the index midway: each way takes exactly the texts an indexed set takes.
TEST(CsvDistinctTexts, TakesWhatACanonicalKeyedSetTakes) {
  const std::string nfc = "\xC3\xA9t\xC3\xA9";    // été, composed
  const std::string nfd = "e\xCC\x81te\xCC\x81";  // été, decomposed
  const std::string angstrom = "\xE2\x84\xAB";    // U+212B, canonically Å
  const std::string ring = "\xC3\x85";            // U+00C5
  const std::vector<Texts> cases = {
      {},
      {"a"},
      {"a", "a"},
      {"", "", "a"},
      {nfc, nfd, "ete"},
      {nfd, nfc, nfd},
      {angstrom, ring, "A"},
      {"Rock", "rock", "ROCK", "Rock"},
      {"1", "2", "3", "4", "5", "6", "7", "8"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "1"},
      {"1", "2", "3", "4", "5", "6", "7", nfc, "9", nfd, "8", "9"},
      {nfd, "2", "3", "4", "5", "6", "7", "8", "9", "10", nfc, angstrom, ring},
  };
  for (const Texts& texts : cases) {
    const std::vector<bool> expected = taken_by_keyed_set(texts);
    EXPECT_EQ(taken_by_cell_set(texts, texts.size()), expected) << texts.size() << " texts";
    EXPECT_EQ(taken_by_cell_set(texts, 1), expected) << texts.size() << " texts, fewer announced";
    EXPECT_EQ(taken_by_cell_set(texts, 100), expected) << texts.size() << " texts, indexed";
  }
}

}  // namespace
}  // namespace quillex::csv
