#pragma once

// What one add-from-the-web sheet fetches about its results: the completion of a result by a second source
// (a film's poster and people from TMDB), which the user can set aside, take back, ask again or change to
// another candidate, and the thumbnails, each address fetched once for the sheet's life and only over HTTPS.
// A newer request of a result's completion replaces the older, whose answer is then dropped.
//
//   state.completions().complete(hits);          // each result that a second source completes
//   state.completions().hit_to_add(hit);         // the result as it will be added
//
// A part of `WebAddState`; main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebCompletionChange { Fills, Thumbnails };

class WebCompletions final : public Noticed<WebCompletionChange> {
 public:
  WebCompletions(WebAddState& state, WebAddWorld& world) : state_(state), world_(world) {}

  const std::map<std::string, WebFill>& fills() const { return fills_; }
  const std::map<std::string, bridge::Bytes>& thumbnails() const { return thumbnails_; }
  const std::set<std::string>& no_thumbnail() const { return no_thumbnail_; }
  // Whether the result's completion is asked and not answered yet.
  bool filling(const bridge::WebHit& hit) const;
  // The result as it will be added: completed when its completion is done.
  bridge::WebHit hit_to_add(const bridge::WebHit& hit) const;
  // The result as its source gave it, which its completion is found by.
  bridge::WebHit as_given(const bridge::WebHit& hit) const;
  // The text, or none once the hit's completion is done (the completion's line then says it).
  std::optional<std::string> unless_completed(const bridge::WebHit& hit, const std::string& text) const;
  // Whether the result has an image; none while it is not known yet.
  std::optional<bool> has_image(const bridge::WebHit& hit) const;

  void complete(const std::vector<bridge::WebHit>& hits);
  void remove_fill(const bridge::WebHit& hit);
  void restore_fill(const bridge::WebHit& hit);
  void choose_candidate(const bridge::WebHit& candidate, const bridge::WebHit& hit);
  // Asks the completion again from the result as its search gave it; an answer to an older request of the
  // same result never lands.
  void refill(const bridge::WebHit& hit);
  void fetch_thumbnails(const std::vector<bridge::WebHit>& hits);

 private:
  void settle_fill(const std::string& key, const bridge::WebComplement& answer);
  void ask_fill(const std::string& key, Delayed task);
  bridge::WebComplementAsk completion_ask(const bridge::WebHit& hit,
                                          const std::vector<bridge::WebKey>& keys) const;

  WebAddState& state_;
  WebAddWorld& world_;
  std::map<std::string, WebFill> fills_;
  std::map<std::string, Delayed> filling_;
  std::map<std::string, std::vector<bridge::WebHit>> changing_;
  std::map<std::string, bridge::Bytes> thumbnails_;
  std::set<std::string> no_thumbnail_;
  std::set<std::string> fetching_;
};

}  // namespace quillex::app
