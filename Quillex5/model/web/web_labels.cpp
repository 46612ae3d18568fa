/*
 * Turns the data of web sources into short lines of text: trouble messages, badge texts, result
 * details and source notes. Each function works from its arguments and the phrase and role tables
 * alone, and keeps no state. The detail lines gather their parts in a fixed order, an absent one
 * as an empty string, and pass them to one joining helper that drops the empty ones. Kinds, roles
 * and keys that have no phrase of their own fall back to a general phrase or their raw text, or
 * are left out.
 */
#include "Quillex5/model/web/web_labels.hpp"

#include <type_traits>
#include <variant>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/shipped_roles.hpp"
#include "QuillexCore/services/web_transport.hpp"

namespace quillex::app {

namespace {

// The separator goes in only once some text stands before it, so an empty part leaves no stray
// dot: {"", "1990", "", "Paris"} gives "1990 · Paris".
std::string web_joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    text += (text.empty() ? "" : between) + part;
  }
  return text;
}

const std::string kWebDot = " \u00B7 ";

}  // namespace

// The branches are chosen at compile time for each kind of trouble, and a kind that no branch
// names falls to the last line and reads as unreadable. A source reached through an account gets
// the account wording in place of the key wording.
std::string web_trouble_text(const bridge::WebTrouble& trouble, const bridge::WebSource& source) {
  const auto with_source = [&](const char* key) { return phrases::filled(key, {{"source", source.name}}); };
  return std::visit(
      [&]<class Kind>(const Kind& kind) -> std::string {
        using T = bridge::WebTrouble;
        // An answer that came but was larger than a source gives is no loss of the connection.
        if constexpr (std::is_same_v<Kind, T::Unreachable>)
          return with_source(kind.message == core_services::CurlWebTransport::kTooLarge ? "web.unreadable"
                                                                                        : "web.unreachable");
        if constexpr (std::is_same_v<Kind, T::Failed>)
          return phrases::web_failed(source.name, std::to_string(kind.status));
        if constexpr (std::is_same_v<Kind, T::KeyMissing>)
          return with_source(source.account ? "web.accountMissing" : "web.keyMissing");
        if constexpr (std::is_same_v<Kind, T::KeyRefused>)
          return with_source(source.account ? "web.accountRefused" : "web.keyRefused");
        if constexpr (std::is_same_v<Kind, T::Busy>) return with_source("web.busy");
        return with_source("web.unreadable");
      },
      trouble.value);
}

// A missing key and a refused one share one message here, unlike in web_trouble_text.
std::string complement_trouble_text(const bridge::WebTrouble& trouble, const std::string& source) {
  const char* key = "web.complementFailed";
  if (std::holds_alternative<bridge::WebTrouble::KeyMissing>(trouble.value) ||
      std::holds_alternative<bridge::WebTrouble::KeyRefused>(trouble.value))
    key = "web.complementKeyRefused";
  if (std::holds_alternative<bridge::WebTrouble::Busy>(trouble.value)) key = "web.complementBusy";
  return phrases::filled(key, {{"source", source}});
}

std::string badge_kind_text(const std::string& kind) {
  if (kind == "author") return phrases::text("web.badgeAuthor");
  if (kind == "series") return phrases::text("web.badgeSeries");
  return kind;
}

// An empty optional never equals "author", so no kind at all gets the general search prompt.
std::string badge_prompt_text(const std::optional<std::string>& kind) {
  return phrases::text(kind == "author" ? "web.badgeAuthorPrompt" : "web.searchPrompt");
}

// Here and in badge_none_text, a kind other than "series" takes the author wording.
std::string badge_choose_text(const std::string& kind) {
  return phrases::text(kind == "series" ? "web.badgeSeriesChoose" : "web.badgeAuthorChoose");
}

std::string badge_none_text(const std::string& kind, const std::string& text) {
  return phrases::filled(kind == "series" ? "web.badgeSeriesNone" : "web.badgeAuthorNone", {{"text", text}});
}

// The dash belongs to the death year: 1907 and 1983 give "1907–1983", a birth alone "1907", a
// death alone "–1983".
std::string badge_details(const bridge::WebBadge& badge) {
  std::string dates;
  if (badge.born) dates = std::to_string(*badge.born);
  if (badge.died) dates += "\u2013" + std::to_string(*badge.died);
  std::string count;
  if (badge.count)
    count = badge.kind == "series" ? phrases::web_badge_volumes(*badge.count)
                                   : phrases::web_badge_albums(*badge.count);
  std::vector<std::string> labels;
  // A role without a label in the shipped table is left out rather than shown by its raw name.
  for (const std::string& role : badge.roles)
    if (auto label = role_label(shipped_roles_with_import(), role)) labels.push_back(std::move(*label));
  std::string people;
  for (const std::string& name : badge.people) people += (people.empty() ? "" : ", ") + name;
  return web_joined({badge.country.value_or(""), dates, web_joined(labels, ", "), count,
                     badge.state.value_or(""), badge.genre.value_or(""), people},
                    kWebDot);
}

// Tried from the most telling to the least: the edition's year, the label of the role, then the
// bare key, which is also what an edition date without a value or role ends with.
std::string not_taken_label(const bridge::WebNotTaken& datum) {
  if (datum.key == "editionDate" && datum.value)
    return phrases::filled("web.editionYear", {{"year", *datum.value}});
  if (datum.role)
    if (auto label = role_label(shipped_roles_with_import(), *datum.role)) return std::move(*label);
  return datum.key;
}

namespace {

std::string web_first_people(const std::vector<std::string>& people) {
  std::string names;
  for (std::size_t at = 0; at < people.size() && at < 3; ++at) names += (at ? ", " : "") + people[at];
  return names;
}

}  // namespace

std::string hit_details(const bridge::WebHit& hit, const std::string& source) {
  return web_joined({web_first_people(hit.people), hit.year ? std::to_string(*hit.year) : "",
                     hit.publisher.value_or(""), source},
                    kWebDot);
}

std::string candidate_details(const bridge::WebHit& film) {
  return web_joined({film.year ? std::to_string(*film.year) : "", web_first_people(film.people)}, kWebDot);
}

std::string web_source_note(const std::vector<std::string>& sources, const std::string& own,
                            const std::function<std::string(const std::string&)>& name) {
  // This test also guards front() below against an empty list. The own source is left out only
  // when it stands alone: with own "a", {"a"} gives nothing but {"a", "b"} names both.
  if (sources.empty() || (sources.size() == 1 && sources.front() == own)) return "";
  std::string note = name(sources.front());
  // The phrase takes two names at a time, so the note grows from the left: "A + B" first, then
  // that whole text with C.
  for (std::size_t at = 1; at < sources.size(); ++at)
    note = phrases::web_source_plus(note, name(sources[at]));
  return note;
}

std::string web_with_note(const std::string& label, const std::string& note) {
  return web_joined({label, note}, kWebDot);
}

}  // namespace quillex::app
