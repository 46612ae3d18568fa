/*
 * Checks how cards are gathered into groups by the folded key of their texts. texts_of turns
 * literal lists into the CardTexts that groups reads, and shown strips the result to the names and
 * cards a test compares. From there the tests follow one path: Text trims and folds, groups places
 * each card under the keys of its texts, and cards_once flattens the groups back into one list of
 * cards. One test works the groups out by hand and holds them against the real ones in both card
 * orders.
 */
#include "model/grouping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/ordering.hpp"

namespace quillex::model::grouping {
namespace {

CardTexts texts_of(std::initializer_list<std::pair<const char*, std::vector<std::string>>> cards) {
  CardTexts out;
  for (const auto& [card, texts] : cards) {
    std::vector<Text> own;
    for (const std::string& t : texts) own.emplace_back(t);
    out.insert(card, std::move(own));
  }
  return out;
}

struct Shown {
  std::string shown;
  std::vector<std::string> cards;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const std::vector<Group>& groups) {
  std::vector<Shown> out;
  for (const Group& g : groups) out.push_back({g.shown, g.cards});
  return out;
}

TEST(GroupingText, TrimsAndFolds) {
  const Text summer(" \u00c9T\u00c9\n");
  EXPECT_EQ(summer.shown, "\u00c9T\u00c9");
  EXPECT_EQ(summer.key, "ete");
  // The no-break space is trimmed like the tab and the blank. Nothing is left, and a text with
  // nothing left takes kNoValue as its key.
  EXPECT_EQ(Text(" \t\u00a0").key, std::string(kNoValue));
  EXPECT_EQ(Text("").shown, "");
}

TEST(Groups, OneGroupPerValueInKeyOrderWithoutValueLast) {
  EXPECT_TRUE(groups({}, {}, {}, "none").empty());
  const CardTexts texts = texts_of({
      {"c1", {"\u00c9t\u00e9"}},
      {"c2", {"ete"}},
      {"c3", {" \u00c9T\u00c9 "}},
      {"c4", {"   "}},
      {"c5", {""}},
      {"c6", {}},
      {"c7", {"b", "a"}},
      {"c8", {"Item 7", "Item 7"}},
      {"c9", {"item 07"}},
      {"c10", {"Autumn"}},
  });
  // c1, c2 and c3 fold to "ete", and c1 comes first in this order, so the group shows its "Été".
  // "Item 7" and "item 07" have different keys but sort alike, so c8's group stands before c9's
  // because c8 is met first. A blank text, an empty one, an empty list and a card with no entry
  // lead to the same last group.
  const auto result = groups({"c4", "c1", "c2", "c8", "c3", "c5", "c6", "c7", "c9", "absent", "c10"}, texts,
                             {}, "(no value)");
  EXPECT_EQ(shown(result), (std::vector<Shown>{
                               {"a", {"c7"}},
                               {"Autumn", {"c10"}},
                               {"b", {"c7"}},
                               {"\u00c9t\u00e9", {"c1", "c2", "c3"}},
                               {"Item 7", {"c8"}},
                               {"item 07", {"c9"}},
                               {"(no value)", {"c4", "c5", "c6", "absent"}},
                           }));
  EXPECT_EQ(result.back().key, std::string(kNoValue));
  EXPECT_EQ(cards_once(result), (std::vector<std::string>{"c7", "c10", "c1", "c2", "c3", "c8", "c9", "c4",
                                                          "c5", "c6", "absent"}));
}

TEST(Groups, CardsAreLookedUpAndCountedOnceUnderCanonicalEquivalence) {
  const CardTexts texts = texts_of({{"\u00e9", {"x"}}});
  const auto result = groups({"e\u0301", "\u00e9"}, texts, {}, "");
  // Both spellings find the one entry; a failed lookup would add a second group, for cards without
  // a value.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].cards, (std::vector<std::string>{"e\u0301", "\u00e9"}));
  EXPECT_EQ(cards_once(result), (std::vector<std::string>{"e\u0301"}));
  // The same id twice in a row stands once.
  EXPECT_EQ(groups({"\u00e9", "\u00e9"}, texts, {}, "")[0].cards, (std::vector<std::string>{"\u00e9"}));
}

// The groups come in the order that sorting their names by their sort keys gives, ties in the order the
// groups first appear, and each card's groups and counts are those its texts give, whatever the order of the
// cards.
TEST(Groups, ComeInTheOrderOfTheirNamesSortKeysWithTheCardsOfTheirTexts) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cards = {
      {"c1", {"Tome 10", "-0044-03-15"}},
      {"c2", {"tome 9"}},
      {"c3", {"-0043-01-01", "Tome 10"}},
      {"c4", {"\u00c9t\u00e9", "  "}},
      {"c5", {"ete", "x 2"}},
      {"c6", {"X 02", "x 2"}},
      {"c7", {}},
      {"c8", {"tome 09"}},
      {"c9", {"-0044-03-15 "}}};
  CardTexts texts;
  for (const auto& [card, own] : cards) {
    std::vector<Text> made;
    for (const std::string& text : own) made.emplace_back(text);
    texts.insert(card, std::move(made));
  }
  // Reversing the cards changes which text names a group and how ties fall: in order, "tome 9" is
  // met before "tome 09" and "Été" before "ete"; reversed, it is the other way round.
  for (const bool reversed : {false, true}) {
    std::vector<std::string> order;
    for (const auto& [card, own] : cards) order.push_back(card);
    if (reversed) std::ranges::reverse(order);
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    const auto result = groups(order, texts, {}, "none");
    // The names as they first appear with the cards of each, made by hand from the texts.
    std::vector<std::string> names;
    std::map<std::string, std::vector<std::string>> members;
    std::map<std::string, std::string> name_of;
    for (const std::string& card : order) {
      for (const Text& text : *texts.get(card)) {
        if (text.key == kNoValue) continue;
        if (!name_of.contains(text.key)) {
          name_of[text.key] = text.shown;
          names.push_back(text.shown);
        }
        auto& in = members[text.key];
        // A card's texts are handled together, so looking at the last card is enough to keep it
        // from being entered twice.
        if (in.empty() || in.back() != card) in.push_back(card);
      }
    }
    const auto sorted =
        ordering::sorted(names, true, [](const std::string& name) -> std::string_view { return name; });
    ASSERT_EQ(result.size(), sorted.size() + 1);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(result[i].shown, sorted[i]);
      EXPECT_EQ(result[i].cards, members[Text(sorted[i]).key]) << sorted[i];
    }
    EXPECT_EQ(result.back().shown, "none");
    // c4 has a blank text beside a real one and is absent here: only a card with no value at all
    // falls into this group.
    EXPECT_EQ(result.back().cards, (std::vector<std::string>{"c7"}));
  }
}

TEST(Groups, KeepsAtMostFourSamples) {
  CardTexts texts;
  CardSamples samples;
  std::vector<std::string> cards;
  for (int i = 0; i < 7; ++i) {
    const std::string card = "c" + std::to_string(i);
    cards.push_back(card);
    texts.insert(card, {Text("same")});
    // c1 has no sample and uses up none of the four places, so sample 4 still gets in while 5 and
    // 6 are left out.
    if (i != 1) samples.insert(card, "sample " + std::to_string(i));
  }
  const auto result = groups(cards, texts, samples, "");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].samples, (std::vector<std::string>{"sample 0", "sample 2", "sample 3", "sample 4"}));
}

}  // namespace
}  // namespace quillex::model::grouping
