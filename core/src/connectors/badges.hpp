#pragma once

// Searching within an author or a series of a source: a page of the badges of one kind that a source knows
// for a name, to choose from. A chosen badge then travels in the `badges` of every later search of that
// source. Nothing fails outward: what went wrong travels in the page.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "connectors/record.hpp"
#include "connectors/search.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::badges {

using record::WebBadge;
using web::WebTrouble;

// The kinds of badge, the only ones a source's catalogue entry may offer.
inline constexpr std::array<std::string_view, 2> KINDS{"author", "series"};

struct WebBadgePage {
  std::vector<WebBadge> badges;
  bool more = false;
  // Set only when the page is empty because something went wrong.
  std::optional<WebTrouble> trouble;
  bool operator==(const WebBadgePage&) const = default;
};

// The badges of the kind for the search's text, of the search's source. A kind the source does not offer,
// or a request the source does not make, gives an empty page without trouble.
WebBadgePage badges_with(const search::WebSearch& search, std::string_view kind, web::WebTransport& transport,
                         web::Pause& pause);
// The same once the source is resolved.
WebBadgePage badges_through(const search::WebSearch& search, std::string_view kind,
                            const search::Resolved& resolved, web::WebTransport& transport,
                            web::Pause& pause);
WebBadgePage web_badges(const search::WebSearch& search, std::string_view kind, web::WebTransport& transport);

}  // namespace quillex::connectors::badges
