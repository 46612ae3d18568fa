/*
 * Keeps the basket of results the user picks on the web and words the titles of its buttons.
 * Results are compared by `web_hit_key`, so another copy of a result counts as the same one. Each
 * edit ends in a `Chosen` notice, and additions go through `choose`, which also numbers the result
 * in `chosen_at_`.
 */
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_add_state.hpp"

namespace quillex::app {

bool WebChoice::is_chosen(const bridge::WebHit& hit) const {
  const std::string key = web_hit_key(hit);
  return std::ranges::any_of(chosen_, [&](const bridge::WebHit& own) { return web_hit_key(own) == key; });
}

// The removals here leave `chosen_at_` alone, so a result taken out keeps its last number until it
// is chosen again; 0 means it has no number.
std::int64_t WebChoice::order(const bridge::WebHit& hit) const {
  const auto at = chosen_at_.find(web_hit_key(hit));
  return at == chosen_at_.end() ? 0 : at->second;
}

void WebChoice::choose(const bridge::WebHit& hit) {
  chosen_at_[web_hit_key(hit)] = next_order();
  chosen_.push_back(hit);
  notices_.note(WebChoiceChange::Chosen);
}

void WebChoice::toggle_choice(const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found =
      std::ranges::find_if(chosen_, [&](const bridge::WebHit& own) { return web_hit_key(own) == key; });
  if (found != chosen_.end()) {
    chosen_.erase(found);
    notices_.note(WebChoiceChange::Chosen);
  } else {
    choose(hit);
  }
}

// With A chosen and B not, this adds B and leaves A; only when both are chosen does it remove
// both.
void WebChoice::toggle_chosen(const std::vector<bridge::WebHit>& hits) {
  const NoticeHold held = hold();
  if (std::ranges::any_of(hits, [&](const bridge::WebHit& hit) { return !is_chosen(hit); })) {
    for (const bridge::WebHit& hit : hits) {
      // Asked again for each hit, so two hits with the same key enter the basket once.
      if (!is_chosen(hit)) choose(hit);
    }
    return;
  }
  std::set<std::string> keys;
  for (const bridge::WebHit& hit : hits) keys.insert(web_hit_key(hit));
  remove(keys);
}

void WebChoice::remove(const std::set<std::string>& keys) {
  std::erase_if(chosen_, [&](const bridge::WebHit& own) { return keys.contains(web_hit_key(own)); });
  notices_.note(WebChoiceChange::Chosen);
}

void WebChoice::clear() {
  chosen_.clear();
  notices_.note(WebChoiceChange::Chosen);
}

std::vector<bridge::WebHit> WebChoice::selected_results(const std::set<std::string>& keys,
                                                        WebSort sort) const {
  std::vector<bridge::WebHit> selected;
  // The order is that of the sorted hits; a key without a hit among them adds nothing.
  for (bridge::WebHit& hit : state_.searching().sorted_hits(sort))
    if (keys.contains(web_hit_key(hit))) selected.push_back(std::move(hit));
  return selected;
}

std::string WebChoice::selection_title(const std::vector<bridge::WebHit>& hits) const {
  const auto count = static_cast<std::int64_t>(hits.size());
  // Must follow the same test as `toggle_chosen`, so that the title says what the click does. An
  // empty selection passes `all_of` and gets the remove title.
  if (std::ranges::all_of(hits, [&](const bridge::WebHit& hit) { return is_chosen(hit); }))
    return phrases::web_remove_selected(count);
  return phrases::web_choose_selected(count);
}

std::string WebChoice::basket_title() const {
  return phrases::web_basket(static_cast<std::int64_t>(chosen_.size()));
}

}  // namespace quillex::app
