#include "model/grouping.hpp"

#include <utility>

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::grouping {

Text::Text(std::string_view text)
    : shown(platform_text::trim_whitespace(text)),
      key(shown.empty() ? std::string(kNoValue) : folding::fold(shown)) {}

std::vector<Group> groups(const std::vector<std::string>& cards, const CardTexts& texts,
                          const CardSamples& samples, std::string_view without_value) {
  std::vector<Group> all;
  platform_text::KeyedMap<std::size_t> index;
  // As many groups as cards at most: the index never grows while the cards are walked.
  index.reserve(cards.size() + 1);
  // Most groupings have no samples: no card is then looked up for one.
  const bool with_samples = !samples.empty();
  const auto add = [&](const std::string& card, std::string_view key, std::string_view shown) {
    std::size_t& slot = index.index_or_insert(key);
    if (slot == 0) {
      all.push_back(Group{std::string(key), std::string(shown), {}, {}});
      slot = all.size();
    }
    Group& group = all[slot - 1];
    if (!group.cards.empty() && group.cards.back() == card) return;
    group.cards.push_back(card);
    if (with_samples && group.samples.size() < kMaxSamples) {
      if (const std::string* sample = samples.get(card)) group.samples.push_back(*sample);
    }
  };
  for (const std::string& card : cards) {
    bool added = false;
    if (const std::vector<Text>* own = texts.get(card)) {
      for (const Text& text : *own) {
        if (platform_text::equal(text.key, kNoValue)) continue;
        add(card, text.key, text.shown);
        added = true;
      }
    }
    if (!added) add(card, kNoValue, without_value);
  }

  std::vector<Group> named;
  std::vector<Group> without;
  for (Group& group : all) {
    (platform_text::equal(group.key, kNoValue) ? without : named).push_back(std::move(group));
  }
  std::vector<Group> out =
      ordering::sorted(std::move(named), true, [](const Group& g) -> std::string_view { return g.shown; });
  for (Group& group : without) out.push_back(std::move(group));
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
