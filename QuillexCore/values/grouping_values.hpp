#pragma once

// The groups of a pane under the names the windows use: a group's id (its folded key, or `none` for the
// cards without a value), the name shown, its cards in the order shown and the thumbnail images of its
// first four cards that have one. The grouping itself is the core's.
//
//   auto groups = Grouping::groups(order, texts, thumbnails, tr("group.none"));
//   browse(Grouping::cards_once(groups));

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/grouping.hpp"

namespace quillex::core_services::Grouping {

using Text = model::grouping::Text;
// Card id to the card's texts in the grouping field (one per item of a field with items).
using CardTexts = model::grouping::CardTexts;
// Card id to the name of its thumbnail image; cards without one are absent.
using CardImages = model::grouping::CardSamples;

// The id of the group of cards without a value: U+0000 alone, which no folded text equals.
inline constexpr std::string_view none = model::grouping::kNoValue;

struct Group {
  std::string id;
  std::string name;
  std::vector<std::string> cards;
  std::vector<std::string> images;
  bool operator==(const Group&) const = default;
};

// The named groups in the order of their names' sort keys, then the group without a value named `no_value`;
// nothing at all for no card.
std::vector<Group> groups(const std::vector<std::string>& order, const CardTexts& texts,
                          const CardImages& images, std::string_view no_value);
// The groups of the cards and the cards in group order as positions in `cards` (each once, at its first
// group); each group's cards and images follow that order, as grouping the cards in that order gives them.
struct GroupOrder {
  std::vector<Group> groups;
  std::vector<std::uint32_t> order;
};
GroupOrder group_order(std::span<const std::string_view> cards, const CardTexts& texts,
                       const CardImages& images, std::string_view no_value);
// Every card of the groups once, at its first group.
std::vector<std::string> cards_once(const std::vector<Group>& groups);

}  // namespace quillex::core_services::Grouping
