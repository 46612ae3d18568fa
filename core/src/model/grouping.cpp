#include "model/grouping.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::grouping {
namespace {

// What each card joins, worked out once for the groupings of the same cards in other orders: the distinct
// keys, and per card the keys of its texts, each once, with the text that shows it. The keys and texts are
// borrowed from the card texts and from `without_value`.
struct Joins {
  struct Join {
    std::uint32_t key;
    std::string_view shown;
    std::string_view folded;  // `shown` folded: the text's own key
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
  const auto join = [&](std::string_view key, std::string_view shown, std::string_view folded,
                        std::size_t first) {
    std::uint32_t& slot = number.index_or_insert(key);
    if (slot == 0) {
      out.keys.push_back(key);
      slot = static_cast<std::uint32_t>(out.keys.size());
    }
    for (std::size_t j = first; j < out.joins.size(); ++j)
      if (out.joins[j].key == slot - 1) return;
    out.joins.push_back({slot - 1, shown, folded});
  };
  for (const std::string_view card : cards) {
    const std::size_t first = out.joins.size();
    out.start.push_back(static_cast<std::uint32_t>(first));
    if (const std::vector<Text>* own = texts.get(card)) {
      for (const Text& text : *own)
        if (!platform_text::equal(text.key, kNoValue)) join(text.key, text.shown, text.key, first);
    }
    if (out.joins.size() == first) join(kNoValue, without_value, {}, first);
  }
  out.start.push_back(static_cast<std::uint32_t>(out.joins.size()));
  return out;
}

// The groups of the cards at the positions of `order`, in that order: named groups in the order of their
// shown texts' sort keys, then the group without value. Each group's cards lie in `cards`, group after
// group; its key and shown text are borrowed from the joins.
struct Placings {
  struct Made {
    std::uint32_t key;
    std::string_view shown;
    std::string_view folded;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::vector<std::string> samples;
  };
  std::vector<Made> groups;
  std::vector<std::uint32_t> cards;
};

Placings placed(const Joins& joins, std::span<const std::string_view> cards,
                std::span<const std::uint32_t> order, const CardSamples& samples) {
  // The groups in the order they open, each with its count and last card, and every placing in the order
  // of the walk: a group's cards keep that order when they are laid out group by group.
  std::vector<Placings::Made> opened;
  std::vector<std::uint32_t> last;
  std::vector<std::uint32_t> group_of(joins.keys.size(), 0);  // a key's group + 1
  struct Placing {
    std::uint32_t group;
    std::uint32_t card;
  };
  std::vector<Placing> placings;
  placings.reserve(joins.joins.size());
  // Most groupings have no samples: no card is then looked up for one.
  const bool with_samples = !samples.empty();
  for (const std::uint32_t p : order) {
    for (std::uint32_t j = joins.start[p]; j < joins.start[p + 1]; ++j) {
      const Joins::Join& join = joins.joins[j];
      std::uint32_t& slot = group_of[join.key];
      if (slot == 0) {
        opened.push_back({join.key, join.shown, join.folded, 0, 0, {}});
        last.push_back(p);
        slot = static_cast<std::uint32_t>(opened.size());
      }
      const std::uint32_t g = slot - 1;
      Placings::Made& group = opened[g];
      // A card given twice in a row stands once in its groups.
      if (group.count != 0 && cards[last[g]] == cards[p]) continue;
      last[g] = p;
      ++group.count;
      placings.push_back({g, p});
      if (with_samples && group.samples.size() < kMaxSamples) {
        if (const std::string* sample = samples.get(cards[p])) group.samples.push_back(*sample);
      }
    }
  }

  // The named groups by the sort keys of their shown texts, each key made once into one text from the text
  // already folded, compared as bytes; equal keys keep the order the groups opened in. The group without
  // value comes last.
  std::vector<std::uint32_t> named;
  named.reserve(opened.size());
  std::optional<std::uint32_t> without;
  std::string sort_keys;
  std::vector<std::size_t> key_start(opened.size() + 1, 0);
  for (std::uint32_t g = 0; g < opened.size(); ++g) {
    if (joins.keys[opened[g].key] == kNoValue) {
      without = g;
    } else {
      ordering::key_of_folded_into(opened[g].shown, opened[g].folded, sort_keys);
      named.push_back(g);
    }
    key_start[g + 1] = sort_keys.size();
  }
  const auto sort_key = [&](std::uint32_t g) {
    return std::string_view(sort_keys).substr(key_start[g], key_start[g + 1] - key_start[g]);
  };
  std::stable_sort(named.begin(), named.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return sort_key(a) < sort_key(b); });
  if (without) named.push_back(*without);

  Placings out;
  out.groups.reserve(named.size());
  std::vector<std::uint32_t> next(opened.size(), 0);  // where a group's next card goes
  std::uint32_t first = 0;
  for (const std::uint32_t g : named) {
    next[g] = first;
    opened[g].first = first;
    first += opened[g].count;
    out.groups.push_back(std::move(opened[g]));
  }
  out.cards.resize(placings.size());
  for (const Placing& placing : placings) out.cards[next[placing.group]++] = placing.card;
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
  Placings made = placed(joins, ids, in_given_order(ids.size()), samples);
  std::vector<Group> out;
  out.reserve(made.groups.size());
  for (Placings::Made& group : made.groups) {
    std::vector<std::string> members;
    members.reserve(group.count);
    for (std::uint32_t i = group.first; i < group.first + group.count; ++i)
      members.push_back(cards[made.cards[i]]);
    out.push_back(Group{std::string(joins.keys[group.key]), std::string(group.shown), std::move(members),
                        std::move(group.samples)});
  }
  return out;
}

GroupOrder group_order(std::span<const std::string_view> cards, const CardTexts& texts,
                       const CardSamples& samples, std::string_view without_value) {
  const Joins joins = joins_of(cards, texts, without_value);
  Placings made = placed(joins, cards, in_given_order(cards.size()), samples);
  GroupOrder out;
  out.order.reserve(cards.size());
  std::vector<bool> seen(cards.size());
  for (const std::uint32_t p : made.cards) {
    if (seen[p]) continue;
    seen[p] = true;
    out.order.push_back(p);
  }
  // With every card in one group, each group's cards already stand in group order; a card in several
  // groups can come earlier there than the cards before it, and the group's first card, its text and the
  // groups' order can change: the groups are then made again over the cards in group order.
  if (made.cards.size() != cards.size()) made = placed(joins, cards, out.order, samples);
  out.groups.reserve(made.groups.size());
  for (Placings::Made& group : made.groups) {
    out.groups.push_back(GroupOrder::Placed{std::string(joins.keys[group.key]), std::string(group.shown),
                                            group.first, group.count, std::move(group.samples)});
  }
  out.cards = std::move(made.cards);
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
