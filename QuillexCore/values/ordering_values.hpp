#pragma once

// The core's order of texts and search keys under the windows' names, with the test of one prepared search
// key against another (the core's own test takes the folded text of what was typed).
//
//   const Ordering::SearchText typed(field_text);
//   if (Ordering::contains(card_keys[i], typed)) shown.push_back(i);

#include "model/ordering.hpp"

namespace quillex::core_services::Ordering {

using namespace model::ordering;

// Whether the card's key holds the typed key as consecutive bytes; always for an empty typed key.
inline bool contains(const SearchText& card, const SearchText& typed) { return card.contains(typed.text()); }

}  // namespace quillex::core_services::Ordering
