/*
 * Holds what the sources share: the lookup from an id to its implementation, the default answers
 * of the base class, and the helpers that read loosely written values out of web answers. A helper
 * that cannot read its input mostly gives nothing instead of an error, leaving the source to
 * decide whether the value matters. The numeric ones check their range before converting, since
 * the input comes from outside.
 */
#include "connectors/sources.hpp"

#include <algorithm>
#include <cmath>

#include "connectors/sources/bdgest.hpp"
#include "connectors/sources/bnf.hpp"
#include "connectors/sources/discogs.hpp"
#include "connectors/sources/openlibrary.hpp"
#include "connectors/sources/pokemontcg.hpp"
#include "connectors/sources/scryfall.hpp"
#include "connectors/sources/tmdb.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::sources {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Expects digits only and does not check it; an empty text gives 0. Callers test the characters
// first.
std::optional<std::int64_t> digits_value(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    // Stops while there is still room for one more digit, whichever it is. The limit is
    // 922337203685477579, and ten times that plus 9 still fits. The price is that the last few
    // values below the 64-bit maximum are refused too.
    if (value > (INT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// The first badge of the kind gives its id; further badges of that kind are ignored.
std::optional<std::string> Ask::badge(std::string_view kind) const {
  for (const record::WebBadge& badge : badges) {
    if (platform_text::equal(badge.kind, kind)) return badge.id;
  }
  return std::nullopt;
}

// The defaults for a source without badges: no request to send, and a trouble if an answer is read
// all the same.
std::optional<web::SourceRequest> Source::badges(std::string_view, std::string_view, std::uint32_t,
                                                 const Ask&) const {
  return std::nullopt;
}

std::expected<BadgesFound, WebTrouble> Source::badges_found(std::string_view, std::string_view,
                                                            const Ask&) const {
  return std::unexpected(WebTrouble::unreadable("this source has no badges"));
}

// The defaults for a source whose search already gives whole records: no second request, and a
// trouble if a record is asked for.
std::optional<web::SourceRequest> Source::detail(std::string_view, const Ask&) const { return std::nullopt; }

std::expected<record::Record, WebTrouble> Source::record(std::string_view, const Ask&) const {
  return std::unexpected(WebTrouble::unreadable("this source gives its records whole"));
}

// The implementations are built on the first call and live until the program ends, so the returned
// pointer stays valid and must not be deleted. The id is compared exactly, case included.
const Source* source(std::string_view id) {
  static const bdgest::Bdgest kBdgest;
  static const bnf::Bnf kBnf;
  static const discogs::Discogs kDiscogs;
  static const openlibrary::OpenLibrary kOpenLibrary;
  static const pokemontcg::PokemonTcg kPokemonTcg;
  static const scryfall::Scryfall kScryfall;
  static const tmdb::Tmdb kTmdb;
  if (id == "bdgest") return &kBdgest;
  if (id == "bnf") return &kBnf;
  if (id == "discogs") return &kDiscogs;
  if (id == "openlibrary") return &kOpenLibrary;
  if (id == "pokemontcg") return &kPokemonTcg;
  if (id == "scryfall") return &kScryfall;
  if (id == "tmdb") return &kTmdb;
  return nullptr;
}

std::expected<json::Read, WebTrouble> json_of(std::string_view body) {
  std::optional<json::Read> read = json::parse(body);
  if (!read)
    return std::unexpected(WebTrouble::unreadable("not JSON: the answer is not one well-formed JSON value"));
  return std::move(*read);
}

// Reads the digits at the start and ignores the rest: "224 p." gives 224, "12.5" gives 12 and "p.
// 224" gives nothing. Adding up in a double means a very long run loses precision instead of
// overflowing an integer.
std::optional<double> leading_number(std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  std::size_t end = 0;
  while (end < trimmed.size() && is_digit(trimmed[end])) ++end;
  if (end == 0) return std::nullopt;
  double value = 0;
  for (std::size_t i = 0; i < end; ++i) value = value * 10 + (trimmed[i] - '0');
  return value;
}

// Tries a year-first date split at '-' or '/', then falls back to the first lone four-digit year.
// "1998/05" gives May 1998, while "12/05/1998" and "May 1998" give the year alone.
std::optional<record::PartialDate> date_of(std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Going one step past the end closes the last piece. Even an empty text therefore yields one
  // empty piece, which keeps `pieces.front()` valid below.
  for (std::size_t at = 0; at <= trimmed.size(); ++at) {
    if (at == trimmed.size() || trimmed[at] == '-' || trimmed[at] == '/') {
      pieces.push_back(trimmed.substr(start, at - start));
      start = at + 1;
    }
  }
  const bool numeric = std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), is_digit);
  });
  // Every piece must be digits, so "1998-05-12T00" fails here and gives only its year through the
  // scan below.
  if (pieces.front().size() == 4 && numeric) {
    record::PartialDate date{*digits_value(pieces[0]), std::nullopt, std::nullopt};
    const std::optional<std::int64_t> month = pieces.size() > 1 ? digits_value(pieces[1]) : std::nullopt;
    // A month out of range drops the day as well: "1998-13-02" gives 1998. The day is checked
    // against 31 only, not against the length of the month.
    if (month && *month >= 1 && *month <= 12) {
      date.month = month;
      const std::optional<std::int64_t> day = pieces.size() > 2 ? digits_value(pieces[2]) : std::nullopt;
      if (day && *day >= 1 && *day <= 31) date.day = day;
    }
    return date;
  }
  for (std::size_t at = 0; at + 4 <= trimmed.size(); ++at) {
    const bool run = std::all_of(trimmed.begin() + at, trimmed.begin() + at + 4, is_digit);
    // The four digits must not be part of a longer number, so "19985" holds no year.
    const bool alone =
        (at == 0 || !is_digit(trimmed[at - 1])) && (at + 4 == trimmed.size() || !is_digit(trimmed[at + 4]));
    if (run && alone)
      return record::PartialDate{*digits_value(trimmed.substr(at, 4)), std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

// A value without a usable title gives no record. The id is left empty for the caller to fill.
std::optional<record::Record> titled(const json::Read& value, std::string_view member,
                                     std::string_view source, std::string_view category) {
  std::optional<std::string> title = record::answer_text(value, member);
  if (!title) return std::nullopt;
  record::Record record{.source = std::string(source), .id = {}};
  record.category = std::string(category);
  record.title = std::move(title);
  return record;
}

// Refuses fractions and anything outside the 64-bit range instead of clamping. The lower bound is
// itself allowed, being exactly representable; the upper one is not.
std::optional<std::int64_t> whole_number(const json::Read& value, std::string_view key) {
  const json::Read* member = value.get(key);
  const std::optional<double> number = member ? member->as_number() : std::nullopt;
  // 2^63 is the first double past the largest signed 64-bit value.
  if (!number || *number != std::trunc(*number) || *number < -9223372036854775808.0 ||
      *number >= 9223372036854775808.0)
    return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// Falls back to 1 when the object, the member or a usable number is missing, or the number is
// negative. A zero is returned as zero.
std::uint64_t page_number(const json::Read* object, std::string_view key) {
  const std::optional<std::int64_t> number = object ? whole_number(*object, key) : std::nullopt;
  return number && *number >= 0 ? static_cast<std::uint64_t>(*number) : 1;
}

std::vector<std::string> array_names(const json::Read& value, std::string_view key, std::string_view name) {
  std::vector<std::string> names;
  const json::Read* array = value.get(key);
  if (!array || !array->as_array()) return names;
  for (const json::Read& element : *array->as_array()) {
    if (std::optional<std::string> text = record::answer_text(element, name))
      names.push_back(std::move(*text));
  }
  return names;
}

// Accepts one optional sign followed by digits only, so "+-5" and a lone "-" give nothing. The
// size is gathered unsigned because the smallest 64-bit value has no positive counterpart.
std::optional<std::int64_t> signed_whole(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (magnitude > (std::uint64_t{1} << 63) / 10) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // 2^63 is allowed only with a minus sign: "-9223372036854775808" is read, the same digits
  // without the sign are refused.
  if (magnitude > (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1)) return std::nullopt;
  // The subtraction wraps in unsigned arithmetic, and the cast turns the result into the negative
  // value, even for 2^63.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The words are views into `text`, which must outlive them. Runs of whitespace give no empty
// words: in "a  b" the second space finds `at` equal to `start` and adds nothing.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  std::size_t at = 0;
  for (const std::string_view character : platform_text::characters(text)) {
    if (platform_text::is_whitespace_character(character)) {
      if (at > start) found.push_back(text.substr(start, at - start));
      start = at + character.size();
    }
    at += character.size();
  }
  if (text.size() > start) found.push_back(text.substr(start));
  return found;
}

// The parameter is appended as it stands, so the caller must have encoded it already.
std::string with_parameter(std::string_view address, std::string_view parameter) {
  std::string out(address);
  out += address.find('?') == std::string_view::npos ? '?' : '&';
  out += parameter;
  return out;
}

}  // namespace quillex::connectors::sources
