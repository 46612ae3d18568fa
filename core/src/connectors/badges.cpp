/*
 * Walks a badge search through a chain that may end early at each step: resolve the source, match
 * the kind, build the request, fetch it, check the status, read the body. web_badges passes a
 * web::Sleep to badges_with, which resolves the source and hands it to badges_through for the
 * rest. No state is kept from one call to the next.
 */
#include "connectors/badges.hpp"

#include <algorithm>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::badges {

namespace {

constexpr std::uint32_t kBadgesSeconds = 15;

WebBadgePage troubled(WebTrouble trouble) { return WebBadgePage{{}, false, std::move(trouble)}; }

}  // namespace

WebBadgePage badges_with(const search::WebSearch& search, std::string_view kind, web::WebTransport& transport,
                         web::Pause& pause) {
  std::expected<search::Resolved, WebTrouble> resolved = search::source_of(search);
  if (!resolved) return troubled(std::move(resolved.error()));
  return badges_through(search, kind, *resolved, transport, pause);
}

WebBadgePage badges_through(const search::WebSearch& search, std::string_view kind,
                            const search::Resolved& resolved, web::WebTransport& transport,
                            web::Pause& pause) {
  const std::vector<std::string>& offered = resolved.source.badges;
  // An unoffered kind stops here, before a request is built, so it costs no traffic.
  if (std::none_of(offered.begin(), offered.end(),
                   [&](const std::string& one) { return platform_text::equal(one, kind); }))
    return WebBadgePage{};
  const sources::Ask ask{search.category, search.language, search.badges, resolved.key};
  const sources::Source& source = *resolved.implementation;
  const std::optional<web::SourceRequest> request =
      source.badges(kind, platform_text::trim_whitespace(search.text), search.page, ask);
  if (!request) return WebBadgePage{};
  std::expected<web::WebResponse, WebTrouble> answer = web::fetch(transport, *request, kBadgesSeconds, pause);
  if (!answer) return troubled(std::move(answer.error()));
  // A refused key is told apart from the other statuses, which travel as their number in Failed; a
  // 204, for instance, counts as a failure too.
  if (answer->status == 401 || answer->status == 403) return troubled(WebTrouble{WebTrouble::KeyRefused{}});
  if (answer->status != 200) return troubled(WebTrouble{WebTrouble::Failed{answer->status}});
  // The body is read with the same kind and ask that shaped the request, so keep the two calls in
  // step.
  std::expected<sources::BadgesFound, WebTrouble> found = source.badges_found(kind, answer->body, ask);
  if (!found) return troubled(std::move(found.error()));
  return WebBadgePage{std::move(found->badges), found->more, std::nullopt};
}

WebBadgePage web_badges(const search::WebSearch& search, std::string_view kind,
                        web::WebTransport& transport) {
  web::Sleep sleep;
  return badges_with(search, kind, transport, sleep);
}

}  // namespace quillex::connectors::badges
