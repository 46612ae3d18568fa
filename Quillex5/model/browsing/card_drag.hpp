#pragma once

// The text a drag of cards carries: a prefix, then the card ids one a line. Any program may drop text on the
// window, so reading it takes only what follows the prefix and never looks the ids up.
//
//   mime->setText(card_drag::text_of({"c1", "c2"}));   // "quillex5-cards:c1\nc2"
//   for (const auto& id : card_drag::card_ids({dropped})) ...

#include <string>
#include <string_view>
#include <vector>

namespace quillex::app::card_drag {

inline constexpr std::string_view kPrefix = "quillex5-cards:";

// The text of the dragged cards, in their order.
std::string text_of(const std::vector<std::string_view>& cards);
// The card ids of the dropped texts, in order and repeats kept: only texts that begin with the prefix count,
// cut at line feeds, empty pieces dropped.
std::vector<std::string> card_ids(const std::vector<std::string>& dropped);

}  // namespace quillex::app::card_drag
