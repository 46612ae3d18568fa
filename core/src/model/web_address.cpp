#include "model/web_address.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::model::web_address {

namespace {

namespace utf8 = platform_text::utf8;
namespace unicode = platform_text::unicode;

// Labels and hosts are held to the byte limits of DNS, measured on the ASCII form. The 60 scalars
// of a shown text include the ellipsis.
constexpr std::size_t kLabelBytes = 63;
constexpr std::size_t kHostBytes = 253;
constexpr std::size_t kShownScalars = 60;
constexpr std::string_view kEllipsis = "\u2026";

// Where the first byte of `set` occurs in the text: the standard search calls memchr once per byte of the
// text, which costs more than this loop over a set of a few bytes.
std::size_t find_any(std::string_view text, std::string_view set) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char c : set) {
      if (text[at] == c) return at;
    }
  }
  return std::string_view::npos;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text is not a number here, and callers rely on it: "+" alone is no port, and an empty
// label makes a host non-numeric.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// Controls, the bidirectional marks, embeddings, overrides and isolates, and bytes that are no UTF-8:
// none of them may hide in an address.
bool is_refused(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c >= utf8::kRawByteBase;
}

bool holds_refused(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // A byte below 0x80 is a scalar of its own.
    if (const auto byte = static_cast<unsigned char>(text[at]); byte < 0x80) {
      if (byte <= 0x1F || byte == 0x7F) return true;
      ++at;
      continue;
    }
    const utf8::Decoded d = utf8::decode(text, at);
    if (is_refused(d.scalar)) return true;
    at += d.length;
  }
  return false;
}

std::u32string scalars_of(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    out.push_back(d.scalar);
    at += d.length;
  }
  return out;
}

bool is_numeric(char32_t c) {
  using unicode::GeneralCategory;
  const GeneralCategory g = unicode::general_category(c);
  return g == GeneralCategory::Nd || g == GeneralCategory::Nl || g == GeneralCategory::No;
}

bool is_label_scalar(char32_t c) {
  if (c < 0x80)
    return is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) || c == '-' ||
           c == '_';
  // U+00AA is the first letter above ASCII and U+00B2 the first number, so scalars below them are
  // turned down without asking for their properties.
  return (c >= 0xAA && unicode::is_alphabetic(c)) || (c >= 0xB2 && is_numeric(c));
}

// Every character begins with a letter, a digit, "-" or "_", and carries nothing but combining marks:
// joiners, variation selectors and tags would make two hosts look alike.
bool has_label_characters(std::string_view label) {
  // In ASCII every character is one scalar (CR LF, the one pair, is refused by its first).
  if (utf8::is_ascii(label)) {
    for (char c : label) {
      if (!is_label_scalar(static_cast<unsigned char>(c))) return false;
    }
    return true;
  }
  for (std::string_view character : platform_text::characters(label)) {
    std::size_t at = 0;
    const utf8::Decoded first = utf8::decode(character, at);
    if (!is_label_scalar(first.scalar)) return false;
    for (at = first.length; at < character.size();) {
      const utf8::Decoded d = utf8::decode(character, at);
      if (!unicode::is_mark(d.scalar)) return false;
      at += d.length;
    }
  }
  return true;
}

bool is_port(std::string_view port) {
  // The limit of five characters counts a leading "+", so "+8080" passes and "+65535" does not. It
  // also keeps the sum below from overflowing: five digits reach 99999 at most, which the last
  // test then holds to 65535.
  if (port.empty() || port.size() > 5) return false;
  const std::string_view digits = port.front() == '+' ? port.substr(1) : port;
  if (!all_digits(digits)) return false;
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value <= 65535;
}

// Four parts of one to three digits, each at most 255, without leading zeros (which some readers take
// for octal, so the host opened would not be the one shown).
bool is_ipv4(std::span<const std::string_view> labels) {
  if (labels.size() != 4) return false;
  for (std::string_view label : labels) {
    if (label.size() > 3 || (label.size() > 1 && label.front() == '0')) return false;
    std::uint32_t value = 0;
    for (char c : label) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 255) return false;
  }
  return true;
}

bool has_letter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    if (unicode::is_alphabetic(d.scalar)) return true;
    at += d.length;
  }
  return false;
}

// port is a view into the authority given to valid_host, so a Host must not outlive that text.
// ascii stays empty on the ASCII and IPv4 paths, where one string serves as both forms; read it
// through ascii_form.
struct Host {
  std::string shown;
  std::string ascii;  // empty when it is `shown` itself
  std::optional<std::string_view> port;

  std::string_view ascii_form() const { return ascii.empty() ? std::string_view(shown) : ascii; }
};

// The host of a name all in ASCII (`name`, cut into `labels`), whose labels are their own shown and ASCII
// forms once lowercased: the checks of the general case, made on the bytes without a text per label.
std::optional<Host> ascii_host(Host host, std::string_view name, std::span<const std::string_view> labels) {
  const std::string_view top = labels.back();
  // The last label needs two characters and a letter: "example.c" and "example.12" are refused,
  // "example.c1" passes.
  if (top.size() < 2) return std::nullopt;
  bool letter = false;
  for (char c : top) letter = letter || is_ascii_letter(c);
  if (!letter) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string_view label = labels[i];
    if (label.empty() || label.front() == '-' || label.back() == '-' || label.size() > kLabelBytes)
      return std::nullopt;
    for (char c : label) {
      if (!is_label_scalar(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  if (name.size() > kHostBytes) return std::nullopt;
  host.shown.resize(name.size());
  std::transform(name.begin(), name.end(), host.shown.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return host;
}

std::optional<Host> valid_host(std::string_view authority) {
  if (find_any(authority, "@[]\\") != std::string_view::npos) return std::nullopt;
  Host host;
  std::string_view name = authority;
  // The last colon starts the port. In "a.example:1:2" the port is "2" and the name keeps
  // "a.example:1", which then fails because ":" may not stand in a label; a colon with nothing
  // after it fails in is_port.
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (!is_port(port)) return std::nullopt;
    host.port = port;
    name = authority.substr(0, colon);
  }
  // One final dot is dropped, so "example.com." and "example.com" give the same host; with two, an
  // empty last label remains and the host is refused.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);

  // The labels of most names held in place, those of a longer one in a vector.
  constexpr std::size_t kLabelsInPlace = 8;
  const auto count = static_cast<std::size_t>(std::count(name.begin(), name.end(), '.')) + 1;
  if (count < 2) return std::nullopt;
  std::array<std::string_view, kLabelsInPlace> in_place;
  std::vector<std::string_view> many(count > kLabelsInPlace ? count : 0);
  const std::span<std::string_view> labels =
      count > kLabelsInPlace ? std::span<std::string_view>(many) : std::span(in_place).first(count);
  for (std::size_t i = 0, start = 0; i < count; ++i) {
    const std::size_t dot = name.find('.', start);
    labels[i] = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // After the last label dot is npos and this sum wraps to 0, which is not used: count matches
    // the dots, so the loop ends there.
    start = dot + 1;
  }

  bool numeric = true;
  for (std::string_view label : labels) numeric = numeric && all_digits(label);
  // A name made of digits and dots alone is an IPv4 address or nothing: "1.2.3" is refused here
  // rather than going on as a domain name.
  if (numeric) {
    if (!is_ipv4(labels)) return std::nullopt;
    host.shown = std::string(name);
    return host;
  }

  const std::string_view top = labels.back();
  if (utf8::is_ascii(name)) return ascii_host(std::move(host), name, labels);
  // The top label is counted in scalars, since a single letter outside ASCII already takes two
  // bytes or more and would pass a byte count.
  if (scalars_of(top).size() < 2 || !has_letter(top)) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string shown;
    if (utf8::is_ascii(labels[i])) {
      shown.reserve(labels[i].size());
      for (char c : labels[i]) shown += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else {
      // NFC comes last, so the label tested, shown and encoded is the normalized one, whether it
      // was typed composed or decomposed.
      shown = platform_text::nfc(platform_text::lowercased(labels[i]));
    }
    if (shown.empty() || shown.front() == '-' || shown.back() == '-' || !has_label_characters(shown)) {
      return std::nullopt;
    }
    std::string ascii;
    // Tested again after lowercasing, which can lead into ASCII: the Kelvin sign U+212A becomes
    // "k", and such a label needs no "xn--".
    if (utf8::is_ascii(shown)) {
      ascii = shown;
    } else {
      // Punycode writes at least one byte per scalar: a longer label cannot fit, and is not encoded.
      const std::u32string scalars = scalars_of(shown);
      if (scalars.size() > kLabelBytes) return std::nullopt;
      const std::optional<std::string> encoded = punycode(scalars);
      if (!encoded) return std::nullopt;
      ascii = "xn--" + *encoded;
    }
    if (ascii.size() > kLabelBytes) return std::nullopt;
    if (i > 0) {
      host.shown += '.';
      host.ascii += '.';
    }
    host.shown += shown;
    host.ascii += ascii;
  }
  if (host.ascii.size() > kHostBytes) return std::nullopt;
  return host;
}

std::string_view authority_of(std::string_view text) { return text.substr(0, find_any(text, "/?#")); }

struct Parts {
  std::string_view scheme;
  Host host;
  std::string_view rest;
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<Parts> parts_of(std::string_view completed) {
  if (holds_refused(completed)) return std::nullopt;
  const std::size_t separator = completed.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = completed.substr(0, separator);
  if (!equal_ignoring_ascii_case(scheme, "http") && !equal_ignoring_ascii_case(scheme, "https")) {
    return std::nullopt;
  }
  const std::string_view after = completed.substr(separator + 3);
  const std::string_view authority = authority_of(after);
  const std::string_view rest = after.substr(authority.size());
  if (rest.find('\\') != std::string_view::npos) return std::nullopt;
  std::optional<Host> host = valid_host(authority);
  if (!host) return std::nullopt;
  return Parts{scheme, std::move(*host), rest};
}

// The path with its percent escapes decoded, when that gives UTF-8 without a refused character.
std::string decoded_path(std::string_view path) {
  if (path.find('%') == std::string_view::npos) return std::string(path);
  std::string out = percent_decoded(path);
  // The raw path is kept whole when decoding brings out something refused: "/a%20b" gives "/a b",
  // while "/a%0Ab" stays as written.
  if (holds_refused(out)) return std::string(path);
  return out;
}

// Punycode's parameters.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;

// Sets the bias for the next number from the size of the last delta, as RFC 3492 lays down; the
// first delta is damped much more than later ones, and points counts the scalars handled so far.
// For "bücher" it gets 745 and 6: 745 / 700 = 1, and the bias becomes 36 * 1 / 39 = 0.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

}  // namespace

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" among the last two bytes is copied as it is.
    // The output is not scanned again: "%2541" gives "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = platform_text::hex_digit(text[i + 1]);
      const auto low = platform_text::hex_digit(text[i + 2]);
      if (high && low) {
        out.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::string> punycode(std::u32string_view input) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::string out;
  for (char32_t c : input) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  // The ASCII scalars come first, in order, followed by "-" if there are any; "bücher" starts as
  // "bcher-" with basic = 5.
  const auto basic = static_cast<std::uint32_t>(out.size());
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  for (std::uint32_t handled = basic; handled < input.size();) {
    // Each round takes the smallest scalar not yet handled and encodes all its occurrences. In
    // "bücher" that is "ü", 252, so delta grows by (252 - 128) * 6 = 744, and passing the "b"
    // before it makes 745.
    std::uint32_t m = kMax;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      // Writes delta as digits of varying base, lowest first; a remainder below its threshold t is
      // the last digit. For 745 with bias 72, t is 1, 1 and 26: the digits 10, 21 and 0 give
      // "kva", and the whole is "bcher-kva".
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        out.push_back(digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    if (delta == kMax) return std::nullopt;
    ++delta;
    ++n;
  }
  return out;
}

namespace {

// A completed text: the typed text itself, trimmed, or `made` when a scheme had to be put before it.
struct Completion {
  std::string made;
  std::string_view typed;

  std::string_view text() const { return made.empty() ? typed : std::string_view(made); }
};

Completion completion(std::string_view text) {
  const std::string_view t = platform_text::trim_whitespace(text);
  if (t.empty()) return {};
  if (const std::size_t colon = t.find(':');
      colon != std::string_view::npos && colon > 0 && is_ascii_letter(t[0])) {
    bool scheme_like = true;
    for (char c : t.substr(1, colon - 1)) {
      scheme_like =
          scheme_like && (is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.');
    }
    if (scheme_like && !all_digits(authority_of(t.substr(colon + 1)))) return {{}, t};
  }
  const std::string_view s = t.starts_with("//") ? t.substr(2) : t;
  if (!valid_host(authority_of(s))) return {{}, t};
  Completion out{"https://", {}};
  out.made += s;
  return out;
}

}  // namespace

std::string completed(std::string_view text) { return std::string(completion(text).text()); }

std::optional<std::string> link(std::string_view text) {
  const Completion c = completion(text);
  const std::optional<Parts> parts = parts_of(c.text());
  if (!parts) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : parts->scheme)
    out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  out += "://";
  out += parts->host.ascii_form();
  if (parts->host.port) {
    out += ':';
    out += *parts->host.port;
  }
  for (char ch : parts->rest) {
    const auto byte = static_cast<unsigned char>(ch);
    // "%" lies in this range, so escapes already written pass unchanged and are not encoded twice;
    // "é" becomes "%C3%A9" and a space "%20".
    if (byte >= 0x21 && byte <= 0x7E) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

void append_shown(std::string_view text, std::string& out) {
  const Completion c = completion(text);
  const std::optional<Parts> parts = parts_of(c.text());
  if (!parts) {
    out += platform_text::trim_whitespace(text);
    return;
  }

  std::string_view host = parts->host.shown;
  if (host.size() > 4 && host.starts_with("www.") && host.substr(4).find('.') != std::string_view::npos) {
    host.remove_prefix(4);
  }
  // out may already hold text of the caller; from marks where this address begins, and the length
  // limit and NFC below apply from there on.
  const std::size_t from = out.size();
  out += host;
  if (parts->host.port) {
    out += ':';
    out += *parts->host.port;
  }
  const std::string_view rest = parts->rest;
  const std::string_view path = rest.substr(0, find_any(rest, "?#"));
  // Marks how far back the loop below may remove "/", so it stops at the host or port:
  // "example.com/" shows as "example.com".
  const std::size_t host_end = out.size();
  if (path.find('%') == std::string_view::npos) {
    out += path;
  } else {
    out += decoded_path(path);
  }
  while (out.size() > host_end && out.back() == '/') out.pop_back();
  // The ellipsis needs something behind the mark: "/?" adds none, "/?q=1" does.
  if (rest.substr(path.size()).find_first_not_of("?#") != std::string_view::npos) out += kEllipsis;

  // ASCII is its own NFC, and each of its bytes one scalar.
  if (utf8::is_ascii(std::string_view(out).substr(from))) {
    // Exactly 60 bytes stay whole; 61 become the first 59 and the ellipsis, 60 scalars again.
    if (out.size() - from > kShownScalars) {
      out.resize(from + kShownScalars - 1);
      out += kEllipsis;
    }
    return;
  }
  // NFC comes before the count because it can change the number of scalars. normal is a string of
  // its own, so out can be cut back afterwards.
  const std::string normal = platform_text::nfc(std::string_view(out).substr(from));
  out.resize(from);
  std::size_t scalars = 0;
  std::size_t cut = normal.size();
  for (std::size_t at = 0; at < normal.size(); at += utf8::scalar_length(normal, at)) {
    // cut is the byte offset of the 60th scalar, noted in case the text proves longer, so that 59
    // whole scalars are kept and none is split.
    if (scalars == kShownScalars - 1) cut = at;
    if (++scalars > kShownScalars) break;
  }
  if (scalars > kShownScalars) {
    out.append(normal, 0, cut);
    out += kEllipsis;
  } else {
    out += normal;
  }
}

std::string shown(std::string_view text) {
  std::string out;
  append_shown(text, out);
  return out;
}

bool opens(std::string_view text) { return link(text).has_value(); }

WebAddress web_address(std::string_view value) { return WebAddress{link(value), shown(value)}; }

std::string web_address_completed(std::string_view typed) { return completed(typed); }

}  // namespace quillex::model::web_address
