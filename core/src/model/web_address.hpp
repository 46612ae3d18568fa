#pragma once

// What a field of type "url" keeps, opens and shows.
//
//   std::string kept = web_address::completed(" example.com ");   // "https://example.com"
//   if (auto link = web_address::link(kept)) open(*link);            // ASCII only
//   show(web_address::shown(kept));                                  // "example.com"
//
// Values come from typing, other devices, archives and imports, so each operation reads its text afresh.
// An address opens only when it is "http" or "https" with a well-formed domain name or IPv4 host, and
// holds no control or bidirectional character, no user information, no IPv6 literal and no backslash.

#include <optional>
#include <string>
#include <string_view>

namespace quillex::model::web_address {

// The link and the shown text of a value.
struct WebAddress {
  // What the browser opens, ASCII only; nothing when the value does not open.
  std::optional<std::string> link;
  // What a card shows.
  std::string shown;
};

// What the field keeps of a typed text: trimmed, and "https://" put in front when it reads as a host
// (with an optional port) without a scheme. Anything else is kept as typed, trimmed.
std::string completed(std::string_view text);

// Each "%" and two hexadecimal digits of either case as the byte they name; every other byte as it is.
std::string percent_decoded(std::string_view text);

// What the browser opens: the scheme in lower case, the host in its ASCII form (Punycode labels), the port
// as written, and the rest with every byte outside "!" to "~" percent-encoded. Nothing when the completed
// text is not an address.
std::optional<std::string> link(std::string_view text);

// What a card shows: the host in lower case without a leading "www.", the port, the decoded path without
// trailing "/", "…" for a query or fragment; at most 60 scalars. The trimmed text when it is no address.
std::string shown(std::string_view text);
// The same put at the end of `out`.
void append_shown(std::string_view text, std::string& out);

// Whether `link` gives an address.
bool opens(std::string_view text);

// The link and the shown text of a value.
WebAddress web_address(std::string_view value);

// What the field keeps of a typed text (`completed`).
std::string web_address_completed(std::string_view typed);

// The Punycode encoding of a text's scalars (RFC 3492, without the "xn--" prefix); nothing on overflow.
std::optional<std::string> punycode(std::u32string_view scalars);

}  // namespace quillex::model::web_address
