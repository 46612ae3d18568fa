#pragma once

// Groups of cards by the texts of one field: one group per distinct value (texts that differ only by case,
// accents, surrounding white space or canonical equivalence are one value), named groups in the order of
// the sort keys of their shown texts, then the group of the cards without a value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform_text/keyed.hpp"

namespace quillex::model::grouping {

// The key of the group without value: U+0000 alone.
inline constexpr std::string_view kNoValue{"\0", 1};

// At most this many sample texts per group.
inline constexpr std::size_t kMaxSamples = 4;

// One text of a card in the grouping field.
struct Text {
  explicit Text(std::string_view text);

  std::string shown;  // trimmed of white space and line ends
  std::string key;    // `shown` folded, or kNoValue when `shown` is empty
};

struct Group {
  std::string key;
  std::string shown;                 // the shown text that opened the group (or the caller's label)
  std::vector<std::string> cards;    // in the order added, never twice in a row
  std::vector<std::string> samples;  // the sample texts of its first cards, at most kMaxSamples
};

// Card id to the card's texts, and card id to its sample text, ids compared under canonical equivalence.
using CardTexts = platform_text::KeyedMap<std::vector<Text>>;
using CardSamples = platform_text::KeyedMap<std::string>;

// The groups of the cards, each group's cards in the order given; a card with several texts stands in
// several groups; cards without a text of any value go to the last group, shown as `without_value`.
std::vector<Group> groups(const std::vector<std::string>& cards, const CardTexts& texts,
                          const CardSamples& samples, std::string_view without_value);

// The groups of the cards and the cards in group order, each once (at its first group), as positions in
// the cards given; each group's cards (as positions) are in that group order and its samples taken from its
// first cards in it: the groups that grouping the cards in group order gives.
struct GroupOrder {
  struct Placed {
    std::string key;
    std::string shown;
    std::uint32_t first = 0;  // its cards are cards[first, first + count)
    std::uint32_t count = 0;
    std::vector<std::string> samples;
  };
  std::vector<Placed> groups;
  std::vector<std::uint32_t> cards;  // the groups' cards as positions, group after group
  std::vector<std::uint32_t> order;
};
GroupOrder group_order(std::span<const std::string_view> cards, const CardTexts& texts,
                       const CardSamples& samples, std::string_view without_value);

// The cards of the groups in group order, each once (at its first group); canonically equivalent ids are
// one card.
std::vector<std::string> cards_once(std::vector<Group> groups);

}  // namespace quillex::model::grouping
