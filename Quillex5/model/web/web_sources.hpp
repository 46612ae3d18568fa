#pragma once

// The user's arrangement of the catalogue's sources, kept in the user defaults: "webSourceOrder" holds the
// source ids in the user's order, one a line; "webSourceChoices" the user's ticks, one "id=1" or "id=0" a
// line. A missing order gives the catalogue's; ticks that are missing or not all of that form give the
// sources' defaults.
//
//   save_web_source_choice(defaults, "tmdb", false);
//   arranged_web_sources(defaults, std::string("video"), "fr");   // TMDB unticked

#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/platform/app_settings.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

std::vector<std::string> web_source_order(const core_services::Preferences& defaults);
std::vector<bridge::WebSourceChoice> web_source_choices(const core_services::Preferences& defaults);
void save_web_source_choice(core_services::Preferences& defaults, const std::string& source, bool enabled);
// Writes the whole order of the sources.
void save_web_source_order(core_services::Preferences& defaults, const std::vector<std::string>& order);
// The sources of the category (of every category with none) in the user's order, each with its tick.
std::vector<bridge::WebSource> arranged_web_sources(const core_services::Preferences& defaults,
                                                    const std::optional<std::string>& category,
                                                    const std::string& language);
// The name of a source; the id itself for a source the catalogue does not know.
std::string web_source_name(const core_services::Preferences& defaults, const std::string& source,
                            const std::string& language);

}  // namespace quillex::app
