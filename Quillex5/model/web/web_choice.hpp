#pragma once

// The results chosen in one add-from-the-web sheet, in the order they were chosen, with the choice of a
// selection of results (all of them unless all are chosen already, then none) and the basket's title. Every
// result and every code that comes to the basket takes the next place of one order (`next_order`), in
// which the basket lists them.
//
//   state.choice().toggle_choice(hit);
//   state.choice().toggle_chosen(state.choice().selected_results(keys, WebSort::Image));
//
// A part of `WebAddState`; main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebChoiceChange { Chosen };

class WebChoice final : public Noticed<WebChoiceChange> {
 public:
  explicit WebChoice(WebAddState& state) : state_(state) {}

  const std::vector<bridge::WebHit>& chosen() const { return chosen_; }
  bool is_chosen(const bridge::WebHit& hit) const;
  // The place of a chosen result in the basket's order; 0 for one not chosen.
  std::int64_t order(const bridge::WebHit& hit) const;
  // The results shown under `sort` whose keys are in `keys`, in that order; keys no longer shown are ignored.
  std::vector<bridge::WebHit> selected_results(const std::set<std::string>& keys, WebSort sort) const;
  // What `toggle_chosen` will do with these results: choose them unless all are chosen, then remove them.
  std::string selection_title(const std::vector<bridge::WebHit>& hits) const;
  // "To add: n".
  std::string basket_title() const;

  std::int64_t next_order() { return ++order_; }
  void choose(const bridge::WebHit& hit);
  void toggle_choice(const bridge::WebHit& hit);
  void toggle_chosen(const std::vector<bridge::WebHit>& hits);
  // The chosen results of these keys taken out.
  void remove(const std::set<std::string>& keys);
  // Nothing chosen (the front's load of a family).
  void clear();

 private:
  WebAddState& state_;
  std::vector<bridge::WebHit> chosen_;
  std::map<std::string, std::int64_t> chosen_at_;
  std::int64_t order_ = 0;
};

}  // namespace quillex::app
