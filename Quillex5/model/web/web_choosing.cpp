#include <algorithm>
#include <limits>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

bool WebAddState::is_chosen(const bridge::WebHit& hit) const {
  const std::string key = web_hit_key(hit);
  return std::ranges::any_of(chosen_, [&](const bridge::WebHit& own) { return web_hit_key(own) == key; });
}

void WebAddState::choose(const bridge::WebHit& hit) {
  ++tick_;
  chosen_at_[web_hit_key(hit)] = tick_;
  chosen_.push_back(hit);
  note(WebAddChange::Chosen);
}

void WebAddState::toggle_choice(const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found =
      std::ranges::find_if(chosen_, [&](const bridge::WebHit& own) { return web_hit_key(own) == key; });
  if (found != chosen_.end()) {
    chosen_.erase(found);
    note(WebAddChange::Chosen);
  } else {
    choose(hit);
  }
}

void WebAddState::toggle_chosen(const std::vector<bridge::WebHit>& hits) {
  const NoticeHold held(notices_);
  if (std::ranges::any_of(hits, [&](const bridge::WebHit& hit) { return !is_chosen(hit); })) {
    for (const bridge::WebHit& hit : hits) {
      if (!is_chosen(hit)) choose(hit);
    }
    return;
  }
  std::set<std::string> keys;
  for (const bridge::WebHit& hit : hits) keys.insert(web_hit_key(hit));
  std::erase_if(chosen_, [&](const bridge::WebHit& own) { return keys.contains(web_hit_key(own)); });
  note(WebAddChange::Chosen);
}

std::vector<bridge::WebHit> WebAddState::selected_results(const std::set<std::string>& keys,
                                                          WebSort sort) const {
  std::vector<bridge::WebHit> selected;
  for (bridge::WebHit& hit : sorted_hits(sort))
    if (keys.contains(web_hit_key(hit))) selected.push_back(std::move(hit));
  return selected;
}

std::string WebAddState::selection_title(const std::vector<bridge::WebHit>& hits) const {
  const auto count = static_cast<std::int64_t>(hits.size());
  if (std::ranges::all_of(hits, [&](const bridge::WebHit& hit) { return is_chosen(hit); }))
    return phrases::web_remove_selected(count);
  return phrases::web_choose_selected(count);
}

bridge::WebHit WebAddState::hit_to_add(const bridge::WebHit& hit) const {
  const auto fill = fills_.find(web_hit_key(hit));
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Done && fill->second.completed)
    return *fill->second.completed;
  return hit;
}

std::optional<std::string> WebAddState::unless_completed(const bridge::WebHit& hit,
                                                         const std::string& text) const {
  const auto fill = fills_.find(web_hit_key(hit));
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Done) return std::nullopt;
  return text;
}

bool WebAddState::is_known(const bridge::WebHit& hit) const {
  if (std::ranges::find(known_.sources, web_hit_key(hit)) != known_.sources.end()) return true;
  return std::ranges::any_of(hit.codes, [&](const std::string& code) {
    return std::ranges::find(known_.codes, code) != known_.codes.end();
  });
}

std::optional<bool> WebAddState::has_image(const bridge::WebHit& hit) const {
  const auto fill = fills_.find(web_hit_key(hit));
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Asking) return std::nullopt;
  if (!hit.thumbnail || no_thumbnail_.contains(*hit.thumbnail)) return false;
  if (thumbnails_.contains(*hit.thumbnail)) return true;
  return std::nullopt;
}

bridge::WebComplementAsk WebAddState::completion_ask(const bridge::WebHit& hit,
                                                     const std::vector<bridge::WebKey>& keys) const {
  std::vector<std::string> ids;
  for (const bridge::WebSource& source : sources()) ids.push_back(source.id);
  return {hit, ids, keys, services_.language};
}

void WebAddState::complete(const std::vector<bridge::WebHit>& hits) {
  std::optional<std::vector<bridge::WebKey>> keys;
  for (const bridge::WebHit& hit : hits) {
    const std::string key = web_hit_key(hit);
    if (fills_.contains(key)) continue;
    if (!keys) keys = web_keys();
    const bridge::WebComplementAsk ask = completion_ask(hit, *keys);
    const std::optional<std::string> by = WebCalls::completer(ask);
    if (!by) continue;
    fills_[key] = WebFill{*by, hit, WebFill::Step::Asking, {}, {}, {}, {}};
    ask_fill(key, calls_.complement(ask, services_.transport,
                                    [this, key](bridge::WebComplement answer) { settle_fill(key, answer); }));
    note(WebAddChange::Fills);
  }
}

void WebAddState::settle_fill(const std::string& key, const bridge::WebComplement& answer) {
  const NoticeHold held(notices_);
  filling_.erase(key);
  const auto found = fills_.find(key);
  if (found != fills_.end()) {
    WebFill& fill = found->second;
    if (const auto* completed = std::get_if<bridge::WebComplement::Completed>(&answer.value)) {
      std::vector<bridge::WebHit> others = completed->others;
      if (others.empty()) {
        if (const auto kept = changing_.find(key); kept != changing_.end()) {
          others = kept->second;
          changing_.erase(kept);
        }
      }
      fill.step = WebFill::Step::Done;
      fill.completed = completed->hit;
      fill.others = others;
      fill.film = completed->film;
      std::vector<bridge::WebHit> shown{completed->hit};
      shown.insert(shown.end(), others.begin(), others.end());
      fetch_thumbnails(shown);
    } else if (const auto* doubt = std::get_if<bridge::WebComplement::Doubt>(&answer.value)) {
      fill.step = WebFill::Step::Doubt;
      fill.others = doubt->candidates;
      fetch_thumbnails(doubt->candidates);
    } else if (const auto* failed = std::get_if<bridge::WebComplement::Failed>(&answer.value)) {
      fill.step = WebFill::Step::Failed;
      fill.trouble = failed->trouble;
    } else {
      fill.step = WebFill::Step::None;
    }
    note(WebAddChange::Fills);
  }
  if (add_waiting_) {
    std::vector<bridge::WebHit> copy = *add_waiting_;
    write_add(std::move(copy));
  }
}

void WebAddState::remove_fill(const bridge::WebHit& hit) {
  const auto found = fills_.find(web_hit_key(hit));
  if (found == fills_.end() || found->second.step != WebFill::Step::Done) return;
  found->second.step = WebFill::Step::Removed;
  note(WebAddChange::Fills);
}

void WebAddState::restore_fill(const bridge::WebHit& hit) {
  const auto found = fills_.find(web_hit_key(hit));
  if (found == fills_.end() || found->second.step != WebFill::Step::Removed) return;
  found->second.step = WebFill::Step::Done;
  note(WebAddChange::Fills);
}

void WebAddState::choose_candidate(const bridge::WebHit& candidate, const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found = fills_.find(key);
  if (found == fills_.end()) return;
  WebFill& fill = found->second;
  if (fill.step == WebFill::Step::Done || fill.step == WebFill::Step::Removed ||
      fill.step == WebFill::Step::Doubt) {
    std::vector<bridge::WebHit> offered;
    if (fill.film) offered.push_back(*fill.film);
    offered.insert(offered.end(), fill.others.begin(), fill.others.end());
    std::erase_if(offered,
                  [&](const bridge::WebHit& film) { return web_hit_key(film) == web_hit_key(candidate); });
    changing_[key] = std::move(offered);
  }
  fill.step = WebFill::Step::Asking;
  note(WebAddChange::Fills);
  ask_fill(key, calls_.complement(completion_ask(fill.original, web_keys()), candidate, services_.transport,
                                  [this, key](bridge::WebComplement answer) { settle_fill(key, answer); }));
}

// A newer request of a result replaces the older, whose answer is then dropped: it can neither overwrite
// what the newer sets nor take the newer out of `filling_`, on which an add waits.
void WebAddState::ask_fill(const std::string& key, Delayed task) {
  if (const auto older = filling_.find(key); older != filling_.end()) older->second.cancel();
  filling_[key] = std::move(task);
}

void WebAddState::refill(const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found = fills_.find(key);
  const bridge::WebHit original = found != fills_.end() ? found->second.original : hit;
  if (const auto older = filling_.find(key); older != filling_.end()) {
    older->second.cancel();
    filling_.erase(older);
  }
  fills_.erase(key);
  note(WebAddChange::Fills);
  complete({original});
  if (add_waiting_) write_add(*add_waiting_);
}

// An address is fetched once for the sheet's life; one that is not of HTTPS never is.
void WebAddState::fetch_thumbnails(const std::vector<bridge::WebHit>& hits) {
  for (const bridge::WebHit& hit : hits) {
    if (!hit.thumbnail) continue;
    const std::string address = *hit.thumbnail;
    if (thumbnails_.contains(address) || no_thumbnail_.contains(address) || fetching_.contains(address))
      continue;
    if (!address.starts_with("https://")) {
      no_thumbnail_.insert(address);
      note(WebAddChange::Thumbnails);
      continue;
    }
    fetching_.insert(address);
    calls_.thumbnail(address, services_.transport, [this, address](std::optional<bridge::Bytes> bytes) {
      fetching_.erase(address);
      if (bytes && !bytes->empty()) {
        thumbnails_[address] = std::move(*bytes);
      } else {
        no_thumbnail_.insert(address);
      }
      note(WebAddChange::Thumbnails);
    });
  }
}

std::optional<bridge::WebPreview> WebAddState::preview(const bridge::WebHit& hit) const {
  const std::shared_ptr<CollectionStore>& store = model_->collection().store();
  if (!store) return std::nullopt;
  try {
    return core_services::web_preview(*store, hit.record, family_id_, hit.searched);
  } catch (const bridge::BaseProblem&) {
    return std::nullopt;
  }
}

std::vector<bridge::WebHit> WebAddState::sorted_hits(WebSort sort) const {
  struct Placed {
    bridge::WebHit hit;
    std::int64_t rank;
    std::size_t position;
  };
  std::vector<Placed> placed;
  for (const WebResults& entry : results_) {
    for (const bridge::WebHit& hit : entry.hits) placed.push_back({hit_to_add(hit), 0, placed.size()});
  }
  const bool reorder = sort != WebSort::Source && !(sort == WebSort::Image && !searched_badges_.empty());
  if (reorder) {
    constexpr std::int64_t kNoYear = std::int64_t{1} << 62;
    for (Placed& one : placed) {
      switch (sort) {
        case WebSort::Image: {
          const std::optional<bool> image = has_image(one.hit);
          one.rank = !image ? 1 : (*image ? 0 : 2);
          break;
        }
        case WebSort::Newest:
          one.rank = !one.hit.year ? kNoYear
                     : *one.hit.year == std::numeric_limits<std::int64_t>::min()
                         ? std::numeric_limits<std::int64_t>::max()
                         : -*one.hit.year;
          break;
        case WebSort::Oldest:
          one.rank = one.hit.year.value_or(std::numeric_limits<std::int64_t>::max());
          break;
        case WebSort::Source:
          break;
      }
    }
    std::ranges::sort(placed, [](const Placed& a, const Placed& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
    });
  }
  std::vector<bridge::WebHit> hits;
  for (Placed& one : placed) hits.push_back(std::move(one.hit));
  return hits;
}

}  // namespace quillex::app
