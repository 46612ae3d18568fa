/*
 * Decides whether a service address from the preferences may be used and builds guide page
 * addresses from it. address() reports an unset and a refused preference with different phrases,
 * and otherwise returns the text unchanged once usable() accepts it. guide_page() starts from that
 * result and adds a language only if the embedded document lists it.
 */
#include "Quillex5/model/maker/maker_services.hpp"

#include <algorithm>
#include <charconv>

#include "Quillex5/model/language/phrases.hpp"
#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::app::maker_services {

namespace {

// Letters, digits and the few marks of a host, a port and a path: no blank, no user ("@"), no query ("?"),
// no fragment ("#"), nothing a reader of addresses could take another way.
bool address_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~%/:[]").find(c) != std::string_view::npos;
}

bool is_this_computer(std::string_view host) {
  std::string lower(host);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "127.0.0.1" || lower == "[::1]" || lower == "localhost";
}

// The number must fill the whole text: "80a" stops early, and an empty text or "+80" gives an
// error. 65536 parses but is out of range.
bool is_port(std::string_view port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// One entry that is no text refuses the whole list instead of giving a shorter one.
std::optional<std::vector<std::string>> languages_of_domains() {
  const std::optional<json::Read> read =
      json::parse(embedded::document("app/domains.json").value_or(std::string_view()));
  const json::Read* guide = read ? read->get("guide") : nullptr;
  const json::Read* languages = guide ? guide->get("languages") : nullptr;
  if (!languages || !languages->as_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Read& language : *languages->as_array()) {
    if (!language.as_string()) return std::nullopt;
    out.push_back(*language.as_string());
  }
  return out;
}

}  // namespace

bool usable(std::string_view address) {
  const bool secure = address.starts_with("https://");
  if (!secure && !address.starts_with("http://")) return false;
  const std::string_view rest = address.substr(secure ? 8 : 7);
  if (!std::ranges::all_of(rest, address_character)) return false;
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos && rest.substr(slash).find_first_of("[]") != std::string_view::npos)
    return false;
  // A host, "[…]" for an IPv6 one, then ":" and a port when there is one.
  const bool bracketed = authority.starts_with('[');
  // For "localhost:8080" this is 9, leaving ":8080" as `after`. It is 0 when the host is missing,
  // as in ":80", and also for a "[" never closed, because npos + 1 wraps to 0. Without a colon it
  // is npos, and the whole authority is the host.
  const std::size_t host_end = bracketed ? authority.find(']') + 1 : authority.find(':');
  if (host_end == 0) return false;
  const std::string_view host = authority.substr(0, host_end);
  const std::string_view after =
      host_end >= authority.size() ? std::string_view() : authority.substr(host_end);
  const std::string_view inner = bracketed ? host.substr(1, host.size() - 2) : host;
  if (inner.empty() || inner.find_first_of("[]") != std::string_view::npos) return false;
  if (!after.empty() && (!after.starts_with(':') || !is_port(after.substr(1)))) return false;
  // Plain http is accepted for this computer alone. The host is compared with its brackets on, the
  // form in which "[::1]" is listed.
  return secure || is_this_computer(host);
}

std::expected<std::string, std::string> address(const core_services::Preferences& defaults,
                                                const Service& service) {
  const std::optional<std::string> chosen = defaults.text(service.key);
  if (!chosen || chosen->empty()) return std::unexpected(phrases::text(service.none));
  if (!usable(*chosen)) return std::unexpected(phrases::common_bad_service_address(service.key, *chosen));
  return *chosen;
}

const std::vector<std::string>& guide_languages() {
  static MadeOnce<std::vector<std::string>> languages(&languages_of_domains,
                                                      "shared/app/domains.json gives the guide's languages");
  return languages.get();
}

std::expected<std::string, std::string> guide_page(const core_services::Preferences& defaults,
                                                   std::string_view language) {
  std::expected<std::string, std::string> page = address(defaults, guide);
  // An error, or a language the guide lacks, is passed on as it stands, so the caller then gets
  // the guide's own address. Otherwise a base ending in "/guide" and "fr" give
  // "/guide/fr/index.html", with the slash added only when it is missing.
  if (!page || std::ranges::find(guide_languages(), language) == guide_languages().end()) return page;
  if (!page->ends_with('/')) *page += '/';
  return *page + std::string(language) + "/index.html";
}

}  // namespace quillex::app::maker_services
