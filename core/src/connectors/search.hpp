#pragma once

// One page of results of one source for what the user typed or scanned. A search never fails: what went
// wrong travels in the page as a trouble.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/catalog.hpp"
#include "connectors/record.hpp"
#include "connectors/sources.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::search {

using web::WebTrouble;

struct WebSearch {
  std::string source;
  std::string category;
  std::string text;
  std::uint32_t page = 0;
  std::optional<std::string> key;
  std::string language;
  std::vector<record::WebBadge> badges;
};

struct WebHit {
  std::string source;
  std::string id;
  std::string title;
  std::vector<std::string> people;
  std::optional<std::int64_t> year;
  std::optional<std::string> publisher;
  std::optional<std::string> thumbnail;
  std::vector<std::string> codes;
  std::string record;
  bool detailed = false;
  std::optional<std::string> searched;
  bool operator==(const WebHit&) const = default;
};

struct WebPage {
  std::vector<WebHit> hits;
  bool more = false;
  std::optional<WebTrouble> trouble;
};

struct WebCode {
  std::string kind;
  std::string digits;
  std::optional<std::string> ean13;
  bool operator==(const WebCode&) const = default;
};

// A source resolved for a search: its catalogue entry, its implementation and the key to use.
struct Resolved {
  catalog::WebSource source;
  const sources::Source* implementation = nullptr;
  std::optional<std::string> key;
};

// `Unreadable` "no source <id>" for an id the catalogue or the implementations lack; `KeyMissing` for a
// source whose key is required when none, or a blank one, is given.
std::expected<Resolved, WebTrouble> source_of(const WebSearch& search);
// The key checks of `source_of` over a given entry and implementation.
std::expected<Resolved, WebTrouble> resolved_with(const WebSearch& search, catalog::WebSource entry,
                                                  const sources::Source* implementation);

WebPage search_with(const WebSearch& search, web::WebTransport& transport, web::Pause& pause);
// The search once its source is resolved.
WebPage search_through(const WebSearch& search, const Resolved& resolved, web::WebTransport& transport,
                       web::Pause& pause);
WebPage web_search(const WebSearch& search, web::WebTransport& transport);

WebHit hit_of(const record::Record& record, std::optional<std::string> thumbnail, bool detailed,
              std::optional<std::string> searched);

std::optional<WebCode> web_code(std::string_view text);

}  // namespace quillex::connectors::search
