/*
 * Turns the content of a card's field into the content of another field type. convert chooses by
 * target type and leans on three readings, text, number and date, so that pairs of source and
 * target need no rules of their own. A content holds either one JSON value or a list of texts, and
 * as_value and as_items tell which by a null pointer. A failed reading is an empty optional handed
 * up through the callers, and nothing is kept between calls.
 */
#include "model/conversion.hpp"

#include <array>
#include <cmath>
#include <string>

#include "instant/instant.hpp"
#include "json/reader.hpp"
#include "model/web_address.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::model::conversion {

namespace {

// Appended to a day text, this makes the instant at which that day begins in UTC: 2024-03-05
// becomes 2024-03-05T00:00:00.000Z.
constexpr std::string_view kMidnight = "T00:00:00.000Z";
// Both lists are compared with lowercased text, so an entry written with a capital letter would
// not match.
constexpr std::array<std::string_view, 7> kCheckedWords = {"oui", "yes", "vrai", "true", "x", "\u2713", "1"};
constexpr std::array<std::string_view, 5> kUncheckedWords = {"non", "no", "faux", "false", "0"};

bool is_one_of(std::string_view text, const auto& words) {
  for (std::string_view word : words) {
    if (platform_text::equal(text, word)) return true;
  }
  return false;
}

bool has_no_text(FieldType type) { return type == FieldType::Image || type == FieldType::Gallery; }

// Null for items as well as for a value that is no string, so callers need one test for both.
const std::string* string_of(const FieldContent& content) {
  const json::Value* value = content.as_value();
  return value ? value->as_string() : nullptr;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Four ASCII digits, "-", two digits, "-", two digits; the calendar is not asked.
bool is_day_shaped(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_ascii_digit(text[i])) return false;
  }
  return true;
}

std::optional<FieldContent> as_tags(const FieldContent& content, FieldType from) {
  // Items are joined and cut again here, so an item that holds a comma or a semicolon ends up as
  // several tags. The set drops repeats: "red; blue,red" gives red and blue.
  const std::optional<std::string> whole = text(content, from);
  if (!whole) return std::nullopt;
  platform_text::KeyedSet<> kept;
  for (const std::string& piece : split_on(*whole, U";,")) {
    const std::string_view tag = platform_text::trim_whitespace(piece);
    if (!tag.empty()) kept.insert(tag);
  }
  if (kept.empty()) return std::nullopt;
  return FieldContent::items(kept.members());
}

std::optional<FieldContent> as_date_time(const FieldContent& content, FieldType from) {
  const std::string* value = string_of(content);
  if (!value) return std::nullopt;
  const std::string_view t = platform_text::trim_whitespace(*value);
  if (is_date(t)) {
    std::string midnight(t);
    midnight += kMidnight;
    return FieldContent::value(std::move(midnight));
  }
  // An instant is kept as it was written, apart from outer white space. A date field is held to
  // plain days, so a full instant found in one gives nothing.
  if (from != FieldType::Date && instant::milliseconds(t)) return FieldContent::value(t);
  return std::nullopt;
}

std::optional<FieldContent> as_checkbox(const FieldContent& content, FieldType from) {
  // Numbers are settled before the word lists, since 2 stands in neither list and yet counts as
  // checked.
  if (const json::Value* value = content.as_value(); value && value->is_number()) {
    return FieldContent::value(value->as_number()->to_double() != 0 ? json::Value(true) : json::Value());
  }
  const std::optional<std::string> typed = text(content, from);
  if (!typed) return std::nullopt;
  const std::string word = platform_text::lowercased(*typed);
  if (is_one_of(word, kCheckedWords)) return FieldContent::value(true);
  // An unchecked box is a null value here, not false.
  if (is_one_of(word, kUncheckedWords)) return FieldContent::value(nullptr);
  return std::nullopt;
}

std::optional<FieldContent> as_stars(const FieldContent& content, FieldType from) {
  const std::optional<double> value = number(content, from);
  // The range is tested before rounding: 4.5 gives 5, but 5.2 and -0.2 give nothing although they
  // would round to 5 and 0.
  if (!value || *value < 0 || *value > 5) return std::nullopt;
  // std::round takes halves away from zero; adding 0 turns -0 into 0.
  return FieldContent::value(std::round(*value) + 0.0);
}

}  // namespace

FieldContent FieldContent::value(json::Value value) {
  FieldContent content;
  content.data_.emplace<json::Value>(std::move(value));
  return content;
}

FieldContent FieldContent::items(Items items) {
  FieldContent content;
  content.data_.emplace<Items>(std::move(items));
  return content;
}

bool operator==(const FieldContent& a, const FieldContent& b) {
  if (const json::Value* x = a.as_value()) {
    const json::Value* y = b.as_value();
    return y && json::same(*x, *y);
  }
  // Here a holds items, so the dereference of its as_items below has something to read.
  const FieldContent::Items* y = b.as_items();
  return y && platform_text::equal_texts(*a.as_items(), *y);
}

std::optional<std::string> text(const FieldContent& content, FieldType type) {
  if (has_no_text(type)) return std::nullopt;
  std::string whole;
  if (const FieldContent::Items* items = content.as_items()) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) whole += ", ";
      whole += (*items)[i];
    }
  } else if (const std::optional<bool> flag = content.as_value()->as_bool()) {
    // False leaves the text empty, so an unchecked box has no text rather than a word for no.
    if (*flag) whole = "Oui";
  } else {
    whole = schema::display_text(*content.as_value());
  }
  const std::string_view trimmed = platform_text::trim_whitespace(whole);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Example: "1 234,50 €" loses its spaces and its sign, becomes 1234.50 and gives 1234.5. Every
// comma turns into a point, so "1,234.50" becomes 1.234.50, with two points, and is refused.
std::optional<double> number_of_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::string_view character : platform_text::characters(text)) {
    if (platform_text::is_whitespace_character(character) || platform_text::equal(character, "\u20ac") ||
        platform_text::equal(character, "$")) {
      continue;
    }
    kept += character;
  }
  for (char& c : kept) {
    if (c == ',') c = '.';
  }
  return platform_text::parse_double(kept);
}

std::optional<double> number(const FieldContent& content, FieldType type) {
  if (const json::Value* value = content.as_value()) {
    if (const json::Number* n = value->as_number()) return n->to_double();
    if (value->is_bool()) return std::nullopt;
  }
  // A list goes through its joined text, so a single item "12" gives 12.
  const std::optional<std::string> typed = text(content, type);
  if (!typed) return std::nullopt;
  return number_of_text(*typed);
}

bool is_date(std::string_view text) {
  const std::size_t length = platform_text::count(text);
  // The length is counted in characters; the eleventh is the sign of a negative year.
  if (length != 10 && !(length == 11 && platform_text::has_prefix(text, "-"))) return false;
  std::string midnight(text);
  midnight += kMidnight;
  const std::optional<std::int64_t> ms = instant::milliseconds(midnight);
  // The instant is written back and must begin with the same text, so a day that a parser might
  // carry over, such as 2023-02-30 into March, cannot pass.
  return ms && platform_text::has_prefix(instant::text(*ms), text);
}

std::string formatted_day(std::int64_t year, std::int64_t month, std::int64_t day) {
  std::string out = platform_text::padded(year, 4);
  out += '-';
  out += platform_text::padded(month, 2);
  out += '-';
  out += platform_text::padded(day, 2);
  return out;
}

std::optional<std::string> date(const FieldContent& content, FieldType type) {
  const std::string* value = string_of(content);
  if (!value) return std::nullopt;
  const std::string_view t = platform_text::trim_whitespace(*value);
  if (type == FieldType::DateTime) {
    // The day is cut from the text as written, with no shift of time zone:
    // 2024-03-05T23:30:00+02:00 gives 2024-03-05. When those characters are no day, the readings
    // below are tried.
    const std::size_t n = platform_text::has_prefix(t, "-") ? 11 : 10;
    const std::string_view day = platform_text::prefix(t, n);
    if (platform_text::count(day) == n && is_date(day)) return std::string(day);
  }
  if (is_date(t)) return std::string(t);
  const std::vector<std::string> pieces = split_on(t, U"/.-");
  // The order is day, month, year: 5/3/2024 gives 2024-03-05. A year of two characters is refused
  // rather than given a century.
  if (pieces.size() != 3 || platform_text::count(pieces[2]) != 4) return std::nullopt;
  const auto day = platform_text::parse_i64(pieces[0]);
  const auto month = platform_text::parse_i64(pieces[1]);
  const auto year = platform_text::parse_i64(pieces[2]);
  if (!day || !month || !year) return std::nullopt;
  std::string candidate = formatted_day(*year, *month, *day);
  // The three numbers may still name no day: 31/2/2024 becomes 2024-02-31 and stops here.
  if (!is_date(candidate)) return std::nullopt;
  return candidate;
}

std::optional<std::string> day_of(const FieldContent& content, FieldType type) {
  if (type == FieldType::Date) {
    // The shape test spares the calendar work of date, so 2024-02-31 in a date field passes
    // unchanged. A day with white space around it fails the shape and takes the longer way.
    if (const std::string* value = string_of(content); value && is_day_shaped(*value)) return *value;
  }
  std::optional<std::string> day = date(content, type);
  if (!day || day->starts_with('-')) return std::nullopt;
  return day;
}

std::vector<std::string> split_on(std::string_view text, std::u32string_view separators) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Ends a piece; an empty one is dropped, so "a;;b;" gives a and b. Pieces are not trimmed, which
  // as_tags does for itself.
  const auto close = [&](std::size_t end) {
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
  };
  for (std::size_t at = 0; at < text.size();) {
    const platform_text::utf8::Decoded d = platform_text::utf8::decode(text, at);
    if (separators.find(d.scalar) != std::u32string_view::npos) {
      close(at);
      start = at + d.length;
    }
    at += d.length;
  }
  close(text.size());
  return pieces;
}

std::vector<std::string> content_texts(const FieldContent& content, FieldType type) {
  if (const FieldContent::Items* items = content.as_items()) return *items;
  if (type == FieldType::Text || type == FieldType::LongText) {
    // A text of separators alone, such as ";,", gives no tags and falls through to count as one
    // text.
    if (std::optional<FieldContent> tags = convert(content, type, FieldType::Tags)) {
      if (const FieldContent::Items* items = tags->as_items()) return *items;
    }
  }
  if (std::optional<std::string> one = text(content, type)) return {std::move(*one)};
  return {};
}

std::optional<FieldContent> convert(const FieldContent& content, FieldType from, FieldType to) {
  // Must come before the switch: the readings below may trim or reshape a content, and a loan
  // would give nothing even from a loan.
  if (from == to) return content;
  switch (to) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Choice:
      if (std::optional<std::string> whole = text(content, from))
        return FieldContent::value(std::move(*whole));
      return std::nullopt;
    case FieldType::Tags:
      return as_tags(content, from);
    case FieldType::Number:
    case FieldType::Price:
      if (const std::optional<double> value = number(content, from)) return FieldContent::value(*value);
      return std::nullopt;
    case FieldType::Date:
      if (std::optional<std::string> day = date(content, from)) return FieldContent::value(std::move(*day));
      return std::nullopt;
    case FieldType::DateTime:
      return as_date_time(content, from);
    case FieldType::Checkbox:
      return as_checkbox(content, from);
    case FieldType::Stars:
      return as_stars(content, from);
    case FieldType::Image:
      // The first image alone is carried over, so converting back gives a gallery of one.
      if (const FieldContent::Items* items = content.as_items();
          from == FieldType::Gallery && items && !items->empty()) {
        return FieldContent::value(items->front());
      }
      return std::nullopt;
    case FieldType::Gallery:
      // An empty image name is no image: it gives no gallery rather than a gallery of one nameless image.
      if (const std::string* name = string_of(content); from == FieldType::Image && name && !name->empty()) {
        return FieldContent::items({*name});
      }
      return std::nullopt;
    case FieldType::Loan:
      return std::nullopt;
    case FieldType::Url: {
      const std::optional<std::string> typed = text(content, from);
      if (!typed) return std::nullopt;
      // The address is completed before it is tested, and the completed form is the one kept.
      std::string kept = web_address::completed(*typed);
      if (!web_address::opens(kept)) return std::nullopt;
      return FieldContent::value(std::move(kept));
    }
  }
  // Each case above returns, so this is reached just for a target that has no case.
  return std::nullopt;
}

}  // namespace quillex::model::conversion
