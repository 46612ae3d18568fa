/*
 * Gives results, badges and basket lines their string keys, flattens lists held per source, and
 * turns sort orders into text and back.
 */
#include "Quillex5/model/web/web_add_values.hpp"

#include <variant>

namespace quillex::app {

// False without an account, without trouble, or for any other kind of trouble.
bool web_relinks(const bridge::WebSource& source, const std::optional<bridge::WebTrouble>& trouble) {
  return source.account && trouble &&
         (std::holds_alternative<bridge::WebTrouble::KeyMissing>(trouble->value) ||
          std::holds_alternative<bridge::WebTrouble::KeyRefused>(trouble->value));
}

// The source is part of the key because two sources may use the same id: id "12" of source "a"
// gives "a/12".
std::string web_hit_key(const bridge::WebHit& hit) { return hit.source + "/" + hit.id; }

std::string web_badge_key(const bridge::WebBadge& badge) {
  return badge.source + "/" + badge.kind + "/" + badge.id;
}

std::vector<bridge::WebHit> WebScan::hits() const {
  std::vector<bridge::WebHit> all;
  for (const WebResults& entry : results) all.insert(all.end(), entry.hits.begin(), entry.hits.end());
  return all;
}

std::vector<bridge::WebBadge> WebBadgeChoice::all_badges() const {
  std::vector<bridge::WebBadge> all;
  for (const WebBadgeResults& entry : results)
    all.insert(all.end(), entry.badges.begin(), entry.badges.end());
  return all;
}

// A line with both an item and a scan goes by its item. The prefixes keep a result and a code from
// sharing an id.
std::string WebBasketLine::id() const {
  if (item) return "item/" + web_hit_key(*item);
  return "code/" + (scan ? scan->id : std::string());
}

std::optional<WebSort> web_sort_named(const std::string& text) {
  // Compares exactly, through `web_sort_name`: "newest" is found, "Newest" and an empty text are
  // not.
  for (const WebSort sort : web_sorts) {
    if (web_sort_name(sort) == text) return sort;
  }
  return std::nullopt;
}

std::string web_sort_name(WebSort sort) {
  switch (sort) {
    case WebSort::Image:
      return "image";
    case WebSort::Newest:
      return "newest";
    case WebSort::Oldest:
      return "oldest";
    case WebSort::Source:
      break;
  }
  return "source";
}

}  // namespace quillex::app
