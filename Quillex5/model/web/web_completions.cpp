/*
 * Asks a second source to complete results and fetches thumbnails. A result's completion lives in
 * `fills_` under the key of the result as its search gave it, and moves from Asking to Done,
 * Doubt, Failed or None in `settle_fill`; the user can then switch Done and Removed, pick a
 * candidate or ask anew. The running tasks sit in `filling_` under the same keys. Each settled
 * answer also calls `go_on` on the adding part, since an add may be waiting for it.
 */
#include "Quillex5/model/web/web_completions.hpp"

#include <algorithm>

#include "Quillex5/model/web/web_add_state.hpp"

namespace quillex::app {

bool WebCompletions::filling(const bridge::WebHit& hit) const { return filling_.contains(web_hit_key(hit)); }

// Only Done yields the completed result; while asking, in doubt, after a failure or once set
// aside, the given one is added.
bridge::WebHit WebCompletions::hit_to_add(const bridge::WebHit& hit) const {
  const auto fill = fills_.find(web_hit_key(hit));
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Done && fill->second.completed)
    return *fill->second.completed;
  return hit;
}

// `fills_` is keyed by the original, and the completed result may have another key, so this
// searches the values. A result that no completion produced comes back unchanged.
bridge::WebHit WebCompletions::as_given(const bridge::WebHit& hit) const {
  for (const auto& [key, fill] : fills_)
    if (fill.completed && web_hit_key(*fill.completed) == web_hit_key(hit)) return fill.original;
  return hit;
}

std::optional<std::string> WebCompletions::unless_completed(const bridge::WebHit& hit,
                                                            const std::string& text) const {
  const auto fill = fills_.find(web_hit_key(hit));
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Done) return std::nullopt;
  return text;
}

std::optional<bool> WebCompletions::has_image(const bridge::WebHit& hit) const {
  const auto fill = fills_.find(web_hit_key(hit));
  // While the completion is asked, the image is left undecided even if the hit has a thumbnail, as
  // the answer may bring another.
  if (fill != fills_.end() && fill->second.step == WebFill::Step::Asking) return std::nullopt;
  if (!hit.thumbnail || no_thumbnail_.contains(*hit.thumbnail)) return false;
  if (thumbnails_.contains(*hit.thumbnail)) return true;
  // The address is still being fetched or was never asked for.
  return std::nullopt;
}

bridge::WebComplementAsk WebCompletions::completion_ask(const bridge::WebHit& hit,
                                                        const std::vector<bridge::WebKey>& keys) const {
  std::vector<std::string> ids;
  for (const bridge::WebSource& source : state_.sources().sources()) ids.push_back(source.id);
  return {hit, ids, keys, world_.services.language};
}

void WebCompletions::complete(const std::vector<bridge::WebHit>& hits) {
  std::optional<std::vector<bridge::WebKey>> keys;
  for (const bridge::WebHit& hit : hits) {
    const std::string key = web_hit_key(hit);
    // An entry in any step blocks a second request, Failed and Removed included; `refill` erases
    // the entry to get past this.
    if (fills_.contains(key)) continue;
    // Read at the first hit that needs them, then reused for the rest of the list.
    if (!keys) keys = state_.sources().web_keys();
    const bridge::WebComplementAsk ask = completion_ask(hit, *keys);
    const std::optional<std::string> by = WebCalls::completer(ask);
    // No entry is made for a result that no source completes, so a later call considers it again.
    if (!by) continue;
    // Stored before the request is made, because `settle_fill` writes an answer only into an
    // existing entry.
    fills_[key] = WebFill{*by, hit, WebFill::Step::Asking, {}, {}, {}, {}};
    ask_fill(key, world_.calls.complement(
                      ask, world_.services.transport,
                      [this, key](bridge::WebComplement answer) { settle_fill(key, answer); }));
    notices_.note(WebCompletionChange::Fills);
  }
}

void WebCompletions::settle_fill(const std::string& key, const bridge::WebComplement& answer) {
  const auto held = state_.hold_parts();
  // Taken out before `go_on` below, which must no longer find this result among those being
  // filled.
  filling_.erase(key);
  const auto found = fills_.find(key);
  if (found != fills_.end()) {
    WebFill& fill = found->second;
    if (const auto* completed = std::get_if<bridge::WebComplement::Completed>(&answer.value)) {
      std::vector<bridge::WebHit> others = completed->others;
      // An answer for a picked candidate may name no others. With A shown and B, C offered,
      // picking B sets A and C aside in `changing_`; they become the others here, so the user can
      // still go back to A.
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
      // The entry stays with step None, so `complete` does not ask for this result again.
      fill.step = WebFill::Step::None;
    }
    notices_.note(WebCompletionChange::Fills);
  }
  // Called whatever the answer was, even without an entry: a failed completion must not keep an
  // add waiting.
  state_.adding().go_on();
}

void WebCompletions::remove_fill(const bridge::WebHit& hit) {
  const auto found = fills_.find(web_hit_key(hit));
  if (found == fills_.end() || found->second.step != WebFill::Step::Done) return;
  // Only the step changes. The completed result stays in the entry, so `restore_fill` brings it
  // back without a request.
  found->second.step = WebFill::Step::Removed;
  notices_.note(WebCompletionChange::Fills);
}

void WebCompletions::restore_fill(const bridge::WebHit& hit) {
  const auto found = fills_.find(web_hit_key(hit));
  if (found == fills_.end() || found->second.step != WebFill::Step::Removed) return;
  found->second.step = WebFill::Step::Done;
  notices_.note(WebCompletionChange::Fills);
}

void WebCompletions::choose_candidate(const bridge::WebHit& candidate, const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found = fills_.find(key);
  if (found == fills_.end()) return;
  WebFill& fill = found->second;
  // In these steps the entry holds a current offer, which is set aside without the picked
  // candidate. After a failure the list set aside earlier is left in place for the next answer.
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
  notices_.note(WebCompletionChange::Fills);
  // Asks from the original, not from `hit`, so that an earlier completion does not feed the new
  // one.
  ask_fill(key, world_.calls.complement(completion_ask(fill.original, state_.sources().web_keys()), candidate,
                                        world_.services.transport, [this, key](bridge::WebComplement answer) {
                                          settle_fill(key, answer);
                                        }));
}

// A newer request of a result replaces the older, whose answer is then dropped: it can neither overwrite
// what the newer sets nor take the newer out of `filling_`, on which an add waits.
void WebCompletions::ask_fill(const std::string& key, Delayed task) {
  if (const auto older = filling_.find(key); older != filling_.end()) older->second.cancel();
  filling_[key] = std::move(task);
}

void WebCompletions::refill(const bridge::WebHit& hit) {
  const std::string key = web_hit_key(hit);
  const auto found = fills_.find(key);
  // A copy, since the entry it comes from is erased before `complete` uses it.
  const bridge::WebHit original = found != fills_.end() ? found->second.original : hit;
  if (const auto older = filling_.find(key); older != filling_.end()) {
    older->second.cancel();
    filling_.erase(older);
  }
  // Must come before `complete`, which skips a key that still has an entry.
  fills_.erase(key);
  notices_.note(WebCompletionChange::Fills);
  complete({original});
  // The cancelled request will not settle, and `complete` may find no source to ask, so a waiting
  // add has to be told here.
  state_.adding().go_on();
}

// An address is fetched once for the sheet's life; one that is not of HTTPS never is.
void WebCompletions::fetch_thumbnails(const std::vector<bridge::WebHit>& hits) {
  for (const bridge::WebHit& hit : hits) {
    if (!hit.thumbnail) continue;
    const std::string address = *hit.thumbnail;
    // Covers fetched, given up and under way. A failed address is in the second set, so it is not
    // tried again.
    if (thumbnails_.contains(address) || no_thumbnail_.contains(address) || fetching_.contains(address))
      continue;
    if (!address.starts_with("https://")) {
      no_thumbnail_.insert(address);
      notices_.note(WebCompletionChange::Thumbnails);
      continue;
    }
    // Marked before the call, so the same address further down the list is not asked twice.
    fetching_.insert(address);
    world_.calls.thumbnail(address, world_.services.transport,
                           [this, address](std::optional<bridge::Bytes> bytes) {
                             fetching_.erase(address);
                             // Empty bytes count as no image, just like a missing answer;
                             // otherwise `has_image` would say yes to nothing.
                             if (bytes && !bytes->empty()) {
                               thumbnails_[address] = std::move(*bytes);
                             } else {
                               no_thumbnail_.insert(address);
                             }
                             notices_.note(WebCompletionChange::Thumbnails);
                           });
  }
}

}  // namespace quillex::app
