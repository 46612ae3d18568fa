#pragma once

// The texts the add-from-the-web sheet shows for a source's trouble, a badge, a scan's outcome and a datum
// that no field takes.

#include <functional>
#include <string>
#include <vector>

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
// The secondary line of a result: its first three people, its year, its publisher and the name of its
// source, the empty ones left out.
std::string hit_details(const bridge::WebHit& hit, const std::string& source = "");
// The secondary line of a film offered to complete a result: its year and its first three people.
std::string candidate_details(const bridge::WebHit& film);
// Where a previewed value comes from, named through `name`: nothing when it comes from the result's own
// source alone, else every source of the list joined as "A + B + C".
std::string web_source_note(const std::vector<std::string>& sources, const std::string& own,
                            const std::function<std::string(const std::string&)>& name);
// "Label · note", or the label alone without a note.
std::string web_with_note(const std::string& label, const std::string& note);

}  // namespace quillex::app
