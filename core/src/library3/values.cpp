/*
 * Turns stored text and dates into field values through four independent entry points that share
 * no state, only the helpers of the unnamed namespace. HTML goes through a chain of passes, each
 * taking the whole text left by the one before: tags first, then character references, then the
 * cleaning of lines, and that order decides the result. Dates go from seconds to a day count, then
 * to one of two calendars. Prices are reduced to digits, signs and separators before the role of
 * each separator is settled. Lists are cut at line ends and filtered as they are read.
 */
#include "library3/values.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "instant/instant.hpp"
#include "instant/zone.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::import::delicious::values {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `at` starts with `word`, ASCII letters in any case.
bool starts_caseless(std::string_view text, std::size_t at, std::string_view word) {
  // The subtraction is unsigned, so `at` may equal the size but not pass it; the callers pass a
  // place just behind a character they have seen. `word` must be in lower case, since only `text`
  // is lowered.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

// The end of a tag that the pattern matches at `at` (a "<"), or nothing.
using Pattern = std::optional<std::size_t> (*)(std::string_view text, std::size_t at);

// Between the name and the ">" only blanks and then one "/" may stand: "<br>", "<BR/>" and "<br
// />" match.
std::optional<std::size_t> line_break(std::string_view text, std::size_t at) {
  if (!starts_caseless(text, at + 1, "br")) return std::nullopt;
  std::size_t i = at + 3;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && text[i] == '/') ++i;
  if (i < text.size() && text[i] == '>') return i + 1;
  return std::nullopt;
}

// The ">" must follow the name directly, which keeps "</pre>" from passing for the end of a "p".
// For "</h1>" at 0, `close` is 4 and the result 5.
std::optional<std::size_t> block_end(std::string_view text, std::size_t at) {
  static constexpr std::array<std::string_view, 11> names{"p",  "tr", "ul", "ol", "h1", "h2",
                                                          "h3", "h4", "h5", "h6", "div"};
  if (at + 1 >= text.size() || text[at + 1] != '/') return std::nullopt;
  for (std::string_view name : names) {
    const std::size_t close = at + 2 + name.size();
    if (starts_caseless(text, at + 2, name) && close < text.size() && text[close] == '>') return close + 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> list_item(std::string_view text, std::size_t at) {
  const std::size_t after = at + 3;
  if (!starts_caseless(text, at + 1, "li") || after >= text.size()) return std::nullopt;
  const char c = text[after];
  if (c == '>') return after + 1;
  // The name has to end here, or "<link>" would count as a list item. Attributes may follow, up to
  // the next ">".
  if (!(c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/')) return std::nullopt;
  const std::size_t close = text.find('>', after + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

std::optional<std::size_t> any_tag(std::string_view text, std::size_t at) {
  const std::size_t close = text.find('>', at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

// One pass from left to right: a match is replaced and skipped whole, and a replacement is not
// scanned again. A "<" the pattern refuses is copied alone, so in "<<br>" the tag at 1 is still
// found.
std::string rewritten(std::string text, Pattern pattern, std::string_view replacement) {
  if (text.find('>') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // Every tag ends with a ">": past the last one nothing matches, and the rest is copied at once.
  std::size_t close = text.find('>');
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', from)) {
    // The ">" found earlier serves as long as it lies ahead of the "<", so a long row of "<" does
    // not repeat the same search.
    if (close < at) close = text.find('>', at);
    if (close == std::string::npos) break;
    out.append(text, from, at - from);
    if (const auto end = pattern(text, at)) {
      out += replacement;
      from = *end;
    } else {
      out += '<';
      from = at + 1;
    }
  }
  out.append(text, from);
  return out;
}

// Compared byte for byte, case and semicolon included: "&LT;" and "&lt" stay as written.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> named_references{{
    {"&nbsp;", " "},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&apos;", "'"},
    {"&#39;", "'"},
    {"&rsquo;", "\u2019"},
    {"&lsquo;", "\u2018"},
    {"&rdquo;", "\u201D"},
    {"&ldquo;", "\u201C"},
    {"&hellip;", "\u2026"},
    {"&mdash;", "\u2014"},
    {"&ndash;", "\u2013"},
    {"&eacute;", "\u00E9"},
    {"&egrave;", "\u00E8"},
    {"&agrave;", "\u00E0"},
    {"&amp;", "&"},
}};

// The character of a numeric reference "&#…;" at `at`, and the reference's length.
std::optional<std::pair<char32_t, std::size_t>> numeric_reference(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  if (text.substr(at, 2) != "&#") return std::nullopt;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t start = i;
  std::uint64_t value = 0;
  bool fits = true;
  for (; i < text.size(); ++i) {
    const auto digit = platform_text::hex_digit(text[i]);
    if (!digit) break;
    // The digit reader also takes a to f, so "&#3a;" has to be refused here.
    if (!hex && *digit > 9) return std::nullopt;
    value = value * (hex ? 16 : 10) + *digit;
    if (value > std::numeric_limits<std::uint32_t>::max()) fits = false;
    // Held just above 32 bits, the value cannot wrap round in 64 bits however many digits follow,
    // and `fits` stays false.
    if (!fits) value = std::numeric_limits<std::uint32_t>::max() + std::uint64_t{1};
  }
  if (i == start || i >= text.size() || text[i] != ';' || !fits) return std::nullopt;
  // Values past the last code point and surrogates are no characters; their reference stays in the
  // text as written. "&#233;" passes, giving U+00E9 and the length 6.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair{static_cast<char32_t>(value), i + 1 - at};
}

// A single pass whose output is not read again: "&amp;lt;" becomes "&lt;", not "<". An "&" that
// begins no known reference is kept.
std::string decoded_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', from)) {
    out.append(text, from, at - from);
    from = at + 1;
    bool replaced = false;
    for (const auto& [reference, character] : named_references) {
      if (text.substr(at, reference.size()) == reference) {
        out += character;
        from = at + reference.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    if (const auto numeric = numeric_reference(text, at)) {
      platform_text::utf8::append_scalar(out, numeric->first);
      from = at + numeric->second;
    } else {
      out += '&';
    }
  }
  out.append(text, from);
  return out;
}

std::string collapsed_blanks(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' || line[i] == '\t') {
      while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) ++i;
      out += ' ';
    } else {
      out += line[i];
    }
  }
  return out;
}

// Casting a double that does not fit the integer is undefined, so the ends are caught first. The
// upper literal rounds to 2^63, the first double too large, hence ">=". NaN gives 0.
std::int64_t saturated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9'223'372'036'854'775'807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9'223'372'036'854'775'808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Division in C++ truncates toward zero; this rounds down, which days and years before the origin
// need: -7 by 4 gives -2, not -1.
__int128 floor_div(__int128 a, __int128 b) {
  const __int128 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The proleptic Julian calendar's date of a Julian day number.
std::string julian_day_text(__int128 j) {
  // Years are counted from 1 March of -4800, so that a leap day ends its year; 1461 days make four
  // years and 153 days five months. For j = 2299160: c = 2331242, d = 6382, e = 217, m = 7, which
  // gives 1582-10-04. January and February have m 10 and 11 and move to the next year.
  const __int128 c = j + 32'082;
  const __int128 d = floor_div(4 * c + 3, 1461);
  const __int128 e = c - floor_div(1461 * d, 4);
  const __int128 m = floor_div(5 * e + 2, 153);
  const __int128 day_of = e - floor_div(153 * m + 2, 5) + 1;
  const __int128 month = m + 3 - 12 * floor_div(m, 10);
  const __int128 year = d - 4800 + floor_div(m, 10);
  return instant::day_text(static_cast<std::int64_t>(year), static_cast<std::int64_t>(month),
                           static_cast<std::int64_t>(day_of));
}

}  // namespace

std::string plain_text(std::string_view html) {
  // Line breaks of the source count as blanks and must go before the tags are rewritten, since
  // from then on a "\n" marks a line made by a tag.
  std::string text = platform_text::ns_replacing(platform_text::ns_replacing(html, "\r\n", "\n"), "\n", " ");
  text = rewritten(std::move(text), line_break, "\n");
  text = rewritten(std::move(text), block_end, "\n");
  text = rewritten(std::move(text), list_item, "\n\u2022 ");
  // This pattern takes any tag, so it must come after the three that turn tags into lines.
  text = rewritten(std::move(text), any_tag, "");
  // Decoding after the tags are gone keeps "&lt;b&gt;" as the visible text "<b>". A "&#10;"
  // decoded here still splits a line below.
  text = decoded_references(text);

  std::vector<std::string> kept;
  for (std::string_view line : platform_text::ns_components(text, "\n")) {
    std::string cleaned(platform_text::trim_whitespace(collapsed_blanks(line)));
    // An empty line is kept only behind a filled one: leading ones vanish and several in a row
    // become one. One left at the end goes with the last trim.
    if (!cleaned.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(std::move(cleaned));
  }
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) joined += '\n';
    joined += kept[i];
  }
  return std::string(platform_text::trim_whitespace(joined));
}

std::string day(std::optional<std::int64_t> offset, double seconds) {
  // This is no idle round trip: it rounds to the precision a double has for seconds since 1970, so
  // -1e-9 becomes 0 and stays in 2001-01-01 instead of falling into the day before.
  double x = (seconds + reference_date) - reference_date;
  // The lower bound leads to Julian day 0 at offset 0. NaN passes by and ends, through
  // `saturated`, as 2001-01-01.
  if (!std::isnan(x)) x = std::clamp(x, -211'845'067'200.0, 15'927'175'497'600.0);
  // The system's zone is asked about the date's own instant, in seconds since 1970, as its offset
  // can change over the year.
  const std::int64_t shift =
      offset ? *offset : zone::Zone::system().offset(saturated(std::floor(reference_date + x)));
  // Rounding down puts a moment before the origin in its own day: at offset 0, -1 second gives n =
  // -1, which is 2000-12-31.
  const std::int64_t n = saturated(std::floor((x + static_cast<double>(shift)) / 86'400.0));
  const __int128 j = static_cast<__int128>(n) + 2'451'911;
  // The day numbers run on across the change of calendar: 2299160 is 1582-10-04 and 2299161 is
  // 1582-10-15.
  if (j < 2'299'161) return julian_day_text(j);
  const __int128 days = j - 2'440'588;
  const auto clamped = days > std::numeric_limits<std::int64_t>::max()
                           ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(days);
  const instant::Civil civil = instant::civil_from_days(clamped);
  return instant::day_text(civil.year, civil.month, civil.day);
}

std::optional<double> price(std::string_view text) {
  // The kept characters, each as its own text so that positions count characters.
  std::vector<std::string> kept;
  bool digit = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform_text::utf8::decode(text, at);
    const std::string_view character = text.substr(at, decoded.length);
    at += decoded.length;
    if (platform_text::unicode::is_decimal_digit(decoded.scalar)) {
      digit = true;
      kept.emplace_back(character);
    } else if (character == "," || character == "-" || character == ".") {
      kept.emplace_back(character);
    }
  }
  if (!digit) return std::nullopt;

  const auto last_of = [&](std::string_view s) {
    for (std::size_t i = kept.size(); i-- > 0;) {
      if (kept[i] == s) return std::optional<std::size_t>(i);
    }
    return std::optional<std::size_t>();
  };
  const auto without = [&](std::string_view s) { std::erase(kept, std::string(s)); };
  // Both positions are taken before anything is erased, because `without` shifts the characters
  // behind them.
  const auto last_point = last_of(".");
  const auto last_comma = last_of(",");
  std::string decimal;
  if (last_point && last_comma) {
    // With both signs present the later one is the decimal separator and the other groups digits:
    // "1.234,56" gives 1234.56.
    decimal = *last_point > *last_comma ? "." : ",";
    without(decimal == "." ? "," : ".");
  } else if (last_point || last_comma) {
    const std::string s = last_point ? "." : ",";
    const std::size_t last = last_point ? *last_point : *last_comma;
    const auto k = std::count(kept.begin(), kept.end(), s);
    const std::size_t r = kept.size() - last - 1;
    if (k >= 2) {
      // A repeated separator can only group, so three characters must follow the last one:
      // "1.234.567" gives 1234567, "1.2.3" nothing.
      if (r != 3) return std::nullopt;
      without(s);
    } else {
      std::size_t start = 0;
      while (start < last && kept[start] == "-") ++start;
      const bool significant = std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(start),
                                           kept.begin() + static_cast<std::ptrdiff_t>(last),
                                           [](const auto& c) { return c != "0"; });
      // A lone separator before exactly three characters groups when something other than zeros
      // precedes it: "1.234" gives 1234. "0.125", "-0,125" and ".500" keep it as the decimal
      // separator, as does "12,50".
      if (significant && r == 3) {
        without(s);
      } else {
        decimal = s;
      }
    }
  }
  std::string number;
  for (const std::string& c : kept) number += (!decimal.empty() && c == decimal) ? "." : c;
  return platform_text::parse_double(number);
}

std::vector<std::string> elements(std::string_view text) {
  std::vector<std::string> out;
  platform_text::KeyedSet<> seen;
  const auto take = [&](std::string_view piece) {
    const std::string_view trimmed = platform_text::trim_whitespace(piece);
    // The first spelling met is kept, in the order of the text. Empty pieces, such as the one
    // between "\r" and "\n", are dropped here.
    if (!trimmed.empty() && seen.insert(trimmed)) out.emplace_back(trimmed);
  };
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform_text::utf8::decode(text, at);
    const char32_t c = decoded.scalar;
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
      take(text.substr(from, at - from));
      from = at + decoded.length;
    }
    at += decoded.length;
  }
  // The last line has no line end to trigger `take`, so it is handed over here.
  take(text.substr(from));
  return out;
}

}  // namespace quillex::import::delicious::values
