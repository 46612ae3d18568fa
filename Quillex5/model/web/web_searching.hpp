#pragma once

// The searching of one add-from-the-web sheet: the text typed, the results of each source for the text
// searched (within the badges taken, in the sources of the first badge alone), further pages, a source
// searched again, the order the results are shown in (remembered in the user default "webSort"), and what
// the results pane says instead of results. A newer search cancels the older, whose pages are then dropped.
//
//   state.searching().set_query("Dune");
//   state.searching().search("Dune");        // every ticked source at once
//   state.searching().sorted_hits(WebSort::Image);
//
// A part of `WebAddState`; main thread only.

#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebSearchChange { Query, Results, Sort };

class WebSearching final : public Noticed<WebSearchChange> {
 public:
  WebSearching(WebAddState& state, WebAddWorld& world);

  const std::string& query() const { return query_; }
  const std::vector<WebResults>& results() const { return results_; }
  const std::optional<std::string>& searched_text() const { return searched_text_; }
  const std::vector<bridge::WebBadge>& searched_badges() const { return searched_badges_; }
  WebSort sort() const { return sort_; }
  // The ticked sources, or those of the first badge taken alone; that source while it narrows the search.
  std::vector<bridge::WebSource> searched_sources() const;
  std::optional<bridge::WebSource> badge_source() const;
  bool can_search() const;
  // Every hit of the results, as it will be added, in that order.
  std::vector<bridge::WebHit> sorted_hits(WebSort sort) const;
  // What the pane says in place of the results: before any search, what a search will show; after one that
  // found nothing anywhere, so. None while there are results to show, or some to wait for.
  std::optional<std::string> message() const;
  // A source's tally in the pane's header: its name, with its count once it answered without trouble.
  static std::string tally(const WebResults& entry);

  void set_query(std::string text);
  void set_sort(WebSort sort);
  void search(const std::string& text);
  void load_more(const std::string& source);
  // The source searched again, and the codes whose search failed only there.
  void search_again(const std::string& source);
  void reset_search();
  // Shows the results a code's search found, as if its digits had been searched.
  void show(const WebScan& scan);
  // No search: every searched source without results (the front's load of a family).
  void clear();

 private:
  std::vector<WebResults> empty_results(const std::vector<bridge::WebSource>& sources, bool loading) const;
  void page_came(const std::vector<bridge::WebHit>& hits);

  WebAddState& state_;
  WebAddWorld& world_;
  std::string query_;
  std::vector<WebResults> results_;
  std::optional<std::string> searched_text_;
  std::vector<bridge::WebBadge> searched_badges_;
  WebSort sort_ = WebSort::Image;
  WebAsking search_;
};

}  // namespace quillex::app
