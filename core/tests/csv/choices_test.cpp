#include "csv/choices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_text/keyed.hpp"

namespace quillex::csv::import {
namespace {

using Texts = std::vector<std::string>;

// The compact set keeps, finds and lists exactly what a canonical keyed set does, whatever the length of a
// choice (one, two and three bytes of length before its text) and its form.
TEST(CsvChoices, KeepWhatACanonicalKeyedSetKeeps) {
  const std::string nfc = "\xC3\xA9t\xC3\xA9";    // été, composed
  const std::string nfd = "e\xCC\x81te\xCC\x81";  // été, decomposed
  const std::string angstrom = "\xE2\x84\xAB";    // U+212B, canonically Å
  const std::string ring = "\xC3\x85";            // U+00C5
  const std::string long_choice(127, 'x'), longer(128, 'x'), longest(20'000, 'y');
  const std::vector<Texts> cases = {
      {},
      {"a", "a"},
      {"", "", "a"},
      {nfd, nfc, "ete", nfd},
      {angstrom, ring, "A"},
      {"Rock", "rock", "ROCK", "Rock"},
      {long_choice, longer, long_choice + "x", longest, "z", longest},
      {"\"quoted\"", "back\\slash", "line\nend", "tab\t", "\x01"},
  };
  for (const Texts& texts : cases) {
    platform_text::KeyedSet<platform_text::Canonical> expected;
    ChoiceSet set;
    for (const std::string& text : texts) EXPECT_EQ(set.insert(text), expected.insert(text)) << text.size();
    for (const std::string& text : texts) EXPECT_TRUE(set.contains(text));
    EXPECT_FALSE(set.contains("never given"));
    EXPECT_EQ(set.size(), expected.size());
    const ChoiceList list = std::move(set).list();
    EXPECT_EQ(list.texts(), expected.members());
    EXPECT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.empty(), expected.empty());
    EXPECT_EQ(set.size(), 0u);
    ChoiceList appended;
    for (const std::string& member : expected.members()) appended.push_back(member);
    EXPECT_EQ(appended, list);
  }
}

}  // namespace
}  // namespace quillex::csv::import
