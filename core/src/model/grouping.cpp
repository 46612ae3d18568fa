#include "model/grouping.hpp"

#include <numeric>
#include <utility>

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::grouping {
namespace {

using Placed = GroupOrder::Placed;

// What each card joins, worked out once for the groupings of the same cards in other orders: the distinct
// keys, and per card the keys of its texts, each once, with the text that shows it. The keys and texts are
// borrowed from the card texts and from `without_value`.
struct Joins {
  struct Join {
    std::uint32_t key;
    std::string_view shown;
  };
  std::vector<std::string_view> keys;
  std::vector<std::uint32_t> start;  // card i's joins are joins[start[i], start[i + 1])
  std::vector<Join> joins;
};

Joins joins_of(std::span<const std::string_view> cards, const CardTexts& texts,
               std::string_view without_value) {
  Joins out;
  platform_text::KeyedMap<std::uint32_t> number;  // a key's number + 1
  // As many keys as cards at most: the index never grows while the cards are walked.
  number.reserve(cards.size() + 1);
  out.start.reserve(cards.size() + 1);
  out.joins.reserve(cards.size());
  const auto join = [&](std::string_view key, std::string_view shown, std::size_t first) {
    std::uint32_t& slot = number.index_or_insert(key);
    if (slot == 0) {
      out.keys.push_back(key);
      slot = static_cast<std::uint32_t>(out.keys.size());
    }
    for (std::size_t j = first; j < out.joins.size(); ++j)
      if (out.joins[j].key == slot - 1) return;
    out.joins.push_back({slot - 1, shown});
  };
  for (const std::string_view card : cards) {
    const std::size_t first = out.joins.size();
    out.start.push_back(static_cast<std::uint32_t>(first));
    if (const std::vector<Text>* own = texts.get(card)) {
      for (const Text& text : *own)
        if (!platform_text::equal(text.key, kNoValue)) join(text.key, text.shown, first);
    }
    if (out.joins.size() == first) join(kNoValue, without_value, first);
  }
  out.start.push_back(static_cast<std::uint32_t>(out.joins.size()));
  return out;
}

// The groups of the cards at the positions of `order`, in that order: named groups in the order of their
// shown texts' sort keys, then the group without value.
std::vector<Placed> placed(const Joins& joins, std::span<const std::string_view> cards,
                           std::span<const std::uint32_t> order, const CardSamples& samples) {
  std::vector<Placed> all;
  std::vector<std::uint32_t> group_of(joins.keys.size(), 0);  // a key's group + 1
  // Most groupings have no samples: no card is then looked up for one.
  const bool with_samples = !samples.empty();
  for (const std::uint32_t p : order) {
    for (std::uint32_t j = joins.start[p]; j < joins.start[p + 1]; ++j) {
      const Joins::Join& join = joins.joins[j];
      std::uint32_t& slot = group_of[join.key];
      if (slot == 0) {
        all.push_back(Placed{std::string(joins.keys[join.key]), std::string(join.shown), {}, {}});
        slot = static_cast<std::uint32_t>(all.size());
      }
      Placed& group = all[slot - 1];
      // A card given twice in a row stands once in its groups.
      if (!group.cards.empty() && cards[group.cards.back()] == cards[p]) continue;
      group.cards.push_back(p);
      if (with_samples && group.samples.size() < kMaxSamples) {
        if (const std::string* sample = samples.get(cards[p])) group.samples.push_back(*sample);
      }
    }
  }

  std::vector<Placed> named;
  std::vector<Placed> without;
  for (Placed& group : all) {
    (platform_text::equal(group.key, kNoValue) ? without : named).push_back(std::move(group));
  }
  std::vector<Placed> out =
      ordering::sorted(std::move(named), true, [](const Placed& g) -> std::string_view { return g.shown; });
  for (Placed& group : without) out.push_back(std::move(group));
  return out;
}

std::vector<std::uint32_t> in_given_order(std::size_t count) {
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

}  // namespace

Text::Text(std::string_view text)
    : shown(platform_text::trim_whitespace(text)),
      key(shown.empty() ? std::string(kNoValue) : folding::fold(shown)) {}

std::vector<Group> groups(const std::vector<std::string>& cards, const CardTexts& texts,
                          const CardSamples& samples, std::string_view without_value) {
  const std::vector<std::string_view> ids(cards.begin(), cards.end());
  const Joins joins = joins_of(ids, texts, without_value);
  std::vector<Group> out;
  for (Placed& group : placed(joins, ids, in_given_order(ids.size()), samples)) {
    std::vector<std::string> members;
    members.reserve(group.cards.size());
    for (const std::uint32_t p : group.cards) members.push_back(cards[p]);
    out.push_back(
        Group{std::move(group.key), std::move(group.shown), std::move(members), std::move(group.samples)});
  }
  return out;
}

GroupOrder group_order(std::span<const std::string_view> cards, const CardTexts& texts,
                       const CardSamples& samples, std::string_view without_value) {
  const Joins joins = joins_of(cards, texts, without_value);
  GroupOrder out{placed(joins, cards, in_given_order(cards.size()), samples), {}};
  out.order.reserve(cards.size());
  std::vector<bool> seen(cards.size());
  std::size_t placings = 0;
  for (const Placed& group : out.groups) {
    placings += group.cards.size();
    for (const std::uint32_t p : group.cards) {
      if (seen[p]) continue;
      seen[p] = true;
      out.order.push_back(p);
    }
  }
  // With every card in one group, each group's cards already stand in group order; a card in several
  // groups can come earlier there than the cards before it, and the group's first card, its text and the
  // groups' order can change: the groups are then made again over the cards in group order.
  if (placings != cards.size()) out.groups = placed(joins, cards, out.order, samples);
  return out;
}

std::vector<std::string> cards_once(std::vector<Group> groups) {
  std::vector<std::string> out;
  platform_text::KeyedSet<> seen;
  for (Group& group : groups) {
    for (std::string& card : group.cards) {
      if (seen.insert(card)) out.push_back(std::move(card));
    }
  }
  return out;
}

}  // namespace quillex::model::grouping
