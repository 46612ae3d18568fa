/*
 * Runs one search against one source and turns the answer into a page of hits. web_search supplies
 * the real pause, search_with checks the badges and resolves the source, and search_through sends
 * the request and reads the answer. Each step may end early with an empty page, with or without a
 * trouble. Hits are built last, once missing covers have been looked for.
 */
#include "connectors/search.hpp"

#include <algorithm>

#include "connectors/barcode.hpp"
#include "connectors/covers.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::search {

namespace {

// Given separately to the source's request and to the cover request, so one search may use it
// twice.
constexpr std::uint32_t kSearchSeconds = 15;

WebPage troubled(WebTrouble trouble) { return WebPage{{}, false, std::move(trouble)}; }

// Book and comics results without image get covers; nothing of this becomes a trouble.
void cover(std::vector<covers::Item>& items, web::WebTransport& transport, web::Pause& pause) {
  // No request means there is nothing to look up, and the items stay as they are.
  const std::optional<web::SourceRequest> request = covers::request(items);
  if (!request) return;
  const std::expected<web::WebResponse, WebTrouble> answer =
      web::fetch(transport, *request, kSearchSeconds, pause);
  if (answer && answer->status == 200) {
    covers::complete(items, answer->body);
  } else {
    // The items are completed even when the fetch failed or the status was not 200, with no body
    // to draw from.
    covers::complete(items, std::nullopt);
  }
}

}  // namespace

// The id must be known both to the catalogue and to the implementations; either one missing gives
// the same trouble.
std::expected<Resolved, WebTrouble> source_of(const WebSearch& search) {
  std::optional<catalog::WebSource> entry = catalog::catalog().source(search.source);
  const sources::Source* implementation = sources::source(search.source);
  if (!entry || !implementation) return std::unexpected(WebTrouble::unreadable("no source " + search.source));
  return resolved_with(search, std::move(*entry), implementation);
}

// A blank key counts as none. A key given to a source that does not require one is still trimmed
// and passed on.
std::expected<Resolved, WebTrouble> resolved_with(const WebSearch& search, catalog::WebSource entry,
                                                  const sources::Source* implementation) {
  std::optional<std::string> key;
  if (search.key) {
    const std::string_view trimmed = platform_text::trim_whitespace(*search.key);
    if (!trimmed.empty()) key = std::string(trimmed);
  }
  if (entry.key == catalog::WebKeyNeed::Required && !key)
    return std::unexpected(WebTrouble{WebTrouble::KeyMissing{}});
  return Resolved{std::move(entry), implementation, std::move(key)};
}

WebPage search_with(const WebSearch& search, web::WebTransport& transport, web::Pause& pause) {
  const std::optional<barcode::Barcode> code = barcode::read(search.text);
  // A barcode makes the badges irrelevant, so they are checked only for typed text. One badge from
  // another source gives an empty page without trouble, before the source or its key is even
  // looked at.
  if (!code && !search.badges.empty()) {
    for (const record::WebBadge& badge : search.badges) {
      if (!platform_text::equal(badge.source, search.source)) return WebPage{};
    }
  }
  std::expected<Resolved, WebTrouble> resolved = source_of(search);
  if (!resolved) return troubled(std::move(resolved.error()));
  return search_through(search, *resolved, transport, pause);
}

// `resolved.implementation` must not be null, as it is dereferenced without a check; source_of
// guarantees it. The text is read as a barcode again because this function can be called without
// search_with.
WebPage search_through(const WebSearch& search, const Resolved& resolved, web::WebTransport& transport,
                       web::Pause& pause) {
  const std::optional<barcode::Barcode> code = barcode::read(search.text);
  sources::Query query;
  if (code) {
    query.what = *code;
  } else {
    query.what = std::string(platform_text::trim_whitespace(search.text));
  }
  const sources::Ask ask{search.category, search.language,
                         code ? std::vector<record::WebBadge>() : search.badges, resolved.key};
  const sources::Source& source = *resolved.implementation;
  const std::optional<web::SourceRequest> request = source.search(query, search.page, ask);
  // The source has nothing to ask for this query, which is an empty page and not a trouble.
  if (!request) return WebPage{};
  std::expected<web::WebResponse, WebTrouble> answer = web::fetch(transport, *request, kSearchSeconds, pause);
  if (!answer) return troubled(std::move(answer.error()));
  sources::FoundPage found;
  switch (answer->status) {
    case 200: {
      std::expected<sources::FoundPage, WebTrouble> read = source.found(answer->body, query, ask);
      if (!read) return troubled(std::move(read.error()));
      found = std::move(*read);
      break;
    }
    case 401:
    case 403:
      return troubled(WebTrouble{WebTrouble::KeyRefused{}});
    // The source knows nothing that matches, so this is an empty result rather than a failure.
    case 404:
      return WebPage{};
    default:
      return troubled(WebTrouble{WebTrouble::Failed{answer->status}});
  }
  // Must come before the loop below, which moves each thumbnail out of `found.records`.
  if (search.category == "book" || search.category == "comics") cover(found.records, transport, pause);
  const std::optional<std::string> searched = code ? std::optional<std::string>(code->digits) : std::nullopt;
  WebPage page;
  page.more = found.more;
  for (auto& [record, thumbnail] : found.records) {
    page.hits.push_back(hit_of(record, std::move(thumbnail), source.gives_whole(), searched));
  }
  return page;
}

WebPage web_search(const WebSearch& search, web::WebTransport& transport) {
  web::Sleep sleep;
  return search_with(search, transport, sleep);
}

// Summarises the record for display and carries it whole as canonical JSON beside the summary. A
// missing title becomes an empty text.
WebHit hit_of(const record::Record& record, std::optional<std::string> thumbnail, bool detailed,
              std::optional<std::string> searched) {
  WebHit hit;
  hit.source = record.source;
  hit.id = record.id;
  hit.title = record.title.value_or("");
  hit.publisher = record.publisher;
  if (record.date) hit.year = record.date->year;
  for (const record::Credit& credit : record.credits) {
    // Someone credited in several roles is listed once, at the first mention. Names are compared
    // exactly.
    if (std::find(hit.people.begin(), hit.people.end(), credit.name) == hit.people.end()) {
      hit.people.push_back(credit.name);
    }
  }
  for (const record::Code& code : record.codes) {
    const std::optional<barcode::Barcode> read = barcode::read(code.value);
    // Codes that do not read as a barcode, or have no EAN-13 form, are left out of the hit but
    // remain in its record.
    if (!read) continue;
    if (std::optional<std::string> ean13 = read->ean13()) hit.codes.push_back(std::move(*ean13));
  }
  hit.record = json::canonical(record.to_json());
  hit.thumbnail = std::move(thumbnail);
  hit.detailed = detailed;
  hit.searched = std::move(searched);
  return hit;
}

// Nothing when the text is not a barcode; `ean13` may still be empty for one that is.
std::optional<WebCode> web_code(std::string_view text) {
  const std::optional<barcode::Barcode> code = barcode::read(text);
  if (!code) return std::nullopt;
  return WebCode{code->kind, code->digits, code->ean13()};
}

}  // namespace quillex::connectors::search
