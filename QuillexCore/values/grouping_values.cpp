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

std::vector<std::string> cards_once(const std::vector<Group>& groups) {
  std::vector<model::grouping::Group> cards;
  cards.reserve(groups.size());
  for (const Group& group : groups) cards.push_back({group.id, group.name, group.cards, {}});
  return model::grouping::cards_once(std::move(cards));
}

}  // namespace quillex::core_services::Grouping
