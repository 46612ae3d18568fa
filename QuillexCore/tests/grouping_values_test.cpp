// A pane's groups under the windows' names (ids, names, cards and the images of each group's first cards),
// and the search keys its rows are filtered by.
#include "QuillexCore/values/grouping_values.hpp"

#include <gtest/gtest.h>

#include "QuillexCore/values/ordering_values.hpp"

namespace quillex::core_services {
namespace {

TEST(GroupingValues, GroupsByFoldedTextWithTheImagesOfTheirFirstCards) {
  Grouping::CardTexts texts;
  Grouping::CardImages images;
  const std::vector<std::string> order = {"c1", "c2", "c3", "c4", "c5", "c6", "c7"};
  for (const std::string& card : order) texts.insert(card, std::vector{Grouping::Text("Rock")});
  // Replaces the single "Rock" inserted by the loop. The first two texts fold to the same group,
  // which must hold c1 once; Jazz puts the card in a second group.
  texts.insert("c1",
               std::vector{Grouping::Text("  Rock \n"), Grouping::Text("rock"), Grouping::Text("Jazz")});
  // Blank text gives c7 no group of its own, so it falls to the unnamed one, which comes last.
  texts.insert("c7", std::vector{Grouping::Text("   ")});
  for (const std::string card : {"c1", "c3", "c4", "c5", "c6"}) images.insert(card, "img-" + card);

  const auto groups = Grouping::groups(order, texts, images, "(none)");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (Grouping::Group{"jazz", "Jazz", {"c1"}, {"img-c1"}}));
  EXPECT_EQ(groups[1].id, "rock");
  // The name is trimmed but keeps its capital; only the id is folded.
  EXPECT_EQ(groups[1].name, "Rock");
  EXPECT_EQ(groups[1].cards, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6"}));
  // c2 has no image and leaves no gap, while img-c6 is left out although c6 is in the group.
  EXPECT_EQ(groups[1].images, (std::vector<std::string>{"img-c1", "img-c3", "img-c4", "img-c5"}));
  EXPECT_EQ(groups[2], (Grouping::Group{std::string(Grouping::none), "(none)", {"c7"}, {}}));

  // c1 sits in both jazz and rock but is listed once.
  EXPECT_EQ(Grouping::cards_once(groups), order);
  EXPECT_TRUE(Grouping::groups({}, texts, images, "(none)").empty());
}

TEST(OrderingValues, APreparedKeyHoldsAnotherAsBytesOfItsFoldedText) {
  const Ordering::SearchText summer("\u00c9t\u00e9");
  EXPECT_TRUE(Ordering::contains(summer, Ordering::SearchText("ete")));
  EXPECT_TRUE(Ordering::contains(summer, Ordering::SearchText("")));
  // Folding keeps the trailing space, so the four-byte key "ete " is not found in "ete".
  EXPECT_FALSE(Ordering::contains(Ordering::SearchText("ete"), Ordering::SearchText("\u00e9t\u00e9 ")));
}

}  // namespace
}  // namespace quillex::core_services
