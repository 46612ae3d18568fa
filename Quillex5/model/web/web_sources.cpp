/*
 * Stores the order and the ticks of the sources as lines of text in the user defaults, and hands
 * both to the catalogue whenever the sources are listed. Nothing is cached, so a saved change
 * shows at the next listing.
 */
#include "Quillex5/model/web/web_sources.hpp"

#include <sstream>

#include "Quillex5/model/web/web_calls.hpp"

namespace quillex::app {

namespace {

std::vector<std::string> web_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

constexpr std::string_view kWebOrderKey = "webSourceOrder";
constexpr std::string_view kWebChoicesKey = "webSourceChoices";

}  // namespace

std::vector<std::string> web_source_order(const core_services::Preferences& defaults) {
  return web_lines_of(defaults.text(kWebOrderKey).value_or(""));
}

std::vector<bridge::WebSourceChoice> web_source_choices(const core_services::Preferences& defaults) {
  std::vector<bridge::WebSourceChoice> choices;
  for (const std::string& line : web_lines_of(defaults.text(kWebChoicesKey).value_or(""))) {
    // Split at the last equals sign, so an id may contain one: "a=b=1" gives the id "a=b", ticked.
    const std::size_t equals = line.rfind('=');
    // One line out of form discards all the ticks, not just its own.
    if (equals == std::string::npos || equals == 0) return {};
    const std::string value = line.substr(equals + 1);
    if (value != "1" && value != "0") return {};
    choices.push_back({line.substr(0, equals), value == "1"});
  }
  return choices;
}

// Rewrites the whole text. A source already listed keeps its place and a new one goes to the end:
// with "a=1" and "b=0" stored, unticking "a" writes "a=0" and "b=0".
void save_web_source_choice(core_services::Preferences& defaults, const std::string& source, bool enabled) {
  std::string text;
  bool written = false;
  for (const bridge::WebSourceChoice& choice : web_source_choices(defaults)) {
    const bool same = choice.source == source;
    written = written || same;
    text += choice.source + "=" + ((same ? enabled : choice.enabled) ? "1" : "0") + "\n";
  }
  if (!written) text += source + "=" + (enabled ? "1" : "0") + "\n";
  defaults.set_text(kWebChoicesKey, text);
}

void save_web_source_order(core_services::Preferences& defaults, const std::vector<std::string>& order) {
  std::string text;
  for (const std::string& id : order) text += id + "\n";
  defaults.set_text(kWebOrderKey, text);
}

std::vector<bridge::WebSource> arranged_web_sources(const core_services::Preferences& defaults,
                                                    const std::optional<std::string>& category,
                                                    const std::string& language) {
  return WebCalls::sources(category, language, web_source_order(defaults), web_source_choices(defaults));
}

std::string web_source_name(const core_services::Preferences& defaults, const std::string& source,
                            const std::string& language) {
  // Asked without a category, so that a source is found whichever category it serves.
  for (const bridge::WebSource& known : arranged_web_sources(defaults, std::nullopt, language)) {
    if (known.id == source) return known.name;
  }
  return source;
}

}  // namespace quillex::app
