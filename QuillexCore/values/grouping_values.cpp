/*
 * Wraps the core's grouping in the windows' group type: the two grouping calls move the strings
 * out of the core's result, and cards_once converts back to ask the core.
 */
#include "QuillexCore/values/grouping_values.hpp"

#include <utility>

namespace quillex::core_services::Grouping {

std::vector<Group> groups(const std::vector<std::string>& order, const CardTexts& texts,
                          const CardImages& images, std::string_view no_value) {
  std::vector<Group> out;
  for (auto& group : model::grouping::groups(order, texts, images, no_value)) {
    out.push_back(
        {std::move(group.key), std::move(group.shown), std::move(group.cards), std::move(group.samples)});
  }
  return out;
}

GroupOrder group_order(std::span<const std::string_view> cards, const CardTexts& texts,
                       const CardImages& images, std::string_view no_value) {
  auto made = model::grouping::group_order(cards, texts, images, no_value);
  GroupOrder out{{}, std::move(made.order)};
  out.groups.reserve(made.groups.size());
  for (auto& group : made.groups) {
    std::vector<std::string> members;
    members.reserve(group.count);
    // made.cards holds positions in `cards`, and a group owns `count` of them from `first` on:
    // first 2 and count 3 read entries 2, 3 and 4.
    for (std::uint32_t i = group.first; i < group.first + group.count; ++i)
      members.emplace_back(cards[made.cards[i]]);
    out.groups.push_back(
        {std::move(group.key), std::move(group.shown), std::move(members), std::move(group.samples)});
  }
  return out;
}

std::vector<std::string> cards_once(const std::vector<Group>& groups) {
  std::vector<model::grouping::Group> cards;
  cards.reserve(groups.size());
  // The samples stay empty, since only card ids come back.
  for (const Group& group : groups) cards.push_back({group.id, group.name, group.cards, {}});
  return model::grouping::cards_once(std::move(cards));
}

}  // namespace quillex::core_services::Grouping
