#pragma once

// The texts the add-from-the-web sheet shows for a source's trouble, a badge, a scan's outcome and a datum
// that no field takes.

#include <string>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

// The message of a source's trouble, with the source's name; the trouble's own message is not shown.
std::string web_trouble_text(const bridge::WebTrouble& trouble, const bridge::WebSource& source);
// The message under a result whose completion by `source` failed.
std::string complement_trouble_text(const bridge::WebTrouble& trouble, const std::string& source);
std::string badge_kind_text(const std::string& kind);
std::string badge_prompt_text(const std::optional<std::string>& kind);
std::string badge_choose_text(const std::string& kind);
std::string badge_none_text(const std::string& kind, const std::string& text);
// Country · born–died · count · state · genre · people, the absent parts left out.
std::string badge_details(const bridge::WebBadge& badge);
std::string not_taken_label(const bridge::WebNotTaken& datum);
// The secondary line of a result: its people, year and publisher, the empty ones left out.
std::string hit_details(const bridge::WebHit& hit);

}  // namespace quillex::app
