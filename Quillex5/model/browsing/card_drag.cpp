// The text of a drag of cards, written and read.

#include "Quillex5/model/browsing/card_drag.hpp"

#include <algorithm>

namespace quillex::app::card_drag {

std::string text_of(const std::vector<std::string_view>& cards) {
  std::string text(kPrefix);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The line feed goes between ids only, so no cards gives the bare prefix, which card_ids reads
    // back as no ids.
    if (i > 0) text += '\n';
    text += cards[i];
  }
  return text;
}

std::vector<std::string> card_ids(const std::vector<std::string>& dropped) {
  std::vector<std::string> ids;
  for (const std::string& text : dropped) {
    if (!text.starts_with(kPrefix)) continue;
    std::string_view rest = std::string_view(text).substr(kPrefix.size());
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      if (end > 0) ids.emplace_back(rest.substr(0, end));
      // The id goes with its line feed. In "c1\nc2" the first cut removes 3 characters; the second
      // finds no line feed and removes 2, since the minimum keeps the count within what is left.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return ids;
}

}  // namespace quillex::app::card_drag
