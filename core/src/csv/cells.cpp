/*
 * Turns a field's stored content into the text of a CSV cell, and such a text back into content.
 * Writing makes the plain text for the type first and adds the formula guard last; reading takes
 * the guard off first, then trims and converts by type. A blank cell comes back as Empty and one
 * that does not suit its type as Refused, so a caller can tell the two apart. Instants are written
 * with their offset from UTC, which reading subtracts again. `InstantTexts` keeps the texts of its
 * last second between calls without a lock, so threads must not share one object unguarded.
 */
#include "csv/cells.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "csv/distinct.hpp"
#include "csv/records.hpp"
#include "csv/words.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/web_address.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::csv::cells {

namespace {

using platform_text::trim_whitespace;

constexpr std::int64_t kDayMs = 86'400'000;

// Asked by both `write` and `read`, so that an apostrophe is taken off only for the types that may
// have got one. A number is not among them: -5 has to stay "-5" in the file and not become a text.
bool is_guarded_type(FieldType type) {
  switch (type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Choice:
    case FieldType::Tags:
    case FieldType::Loan:
    case FieldType::Url:
      return true;
    default:
      return false;
  }
}

// Rounds towards minus infinity where C++ division rounds towards zero, which instants before 1970
// need. -1 ms divided by 1000 gives second -1, and the rest is -1 + 1000 = 999 ms, never a
// negative one.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The number, not negative, in at least `width` digits.
void append_padded(std::string& out, std::int64_t n, std::size_t width) {
  // Room for the 19 digits of the largest 64-bit number. One longer than `width` is not cut: the
  // year 12024 in four digits stays "12024".
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  const auto size = static_cast<std::size_t>(end - digits.data());
  if (size < width) out.append(width - size, '0');
  out.append(digits.data(), size);
}

// Uses the conversion of a text field to a date, so a cell accepts the same ways of writing a day;
// none when the text is no day.
std::optional<std::string> day_of_text(std::string_view text) {
  return model::conversion::date(FieldContent::value(json::Value(text)), FieldType::Text);
}

// The text a value shows in a cell when it is not of its type's own kind.
std::string fallback(const FieldContent& stored) {
  // The content must hold either items or a value: without items the value is read unchecked.
  if (const FieldContent::Items* items = stored.as_items()) return elements::join(*items, ";");
  return model::schema::display_text(*stored.as_value());
}

std::string loan_text(const json::Object& loan) {
  const auto part = [&](std::string_view key) { return json::text_at(loan, key).value_or(""); };
  std::vector<std::string> parts{part("borrower"), part("loanDate"), part("returnDate")};
  // Empty parts are dropped from the end only, since `loan_of` knows a part by its position. A
  // borrower alone gives "Ana", but one with a return date and no loan date gives
  // "Ana;;2024-05-01".
  if (parts[2].empty()) parts.pop_back();
  if (parts.size() == 2 && parts[1].empty()) parts.pop_back();
  return elements::join(parts, ";");
}

// Each case tries the kind of value its type normally holds and then falls back to a text, so
// content left over from another type still shows something. The guard is not added here but in
// `write`.
std::string unguarded_text(FieldType type, const FieldContent& stored, const WriteContext& context) {
  const json::Value* value = stored.as_value();
  const std::string* text = value ? value->as_string() : nullptr;
  switch (type) {
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Stars: {
      if (const json::Number* number = value ? value->as_number() : nullptr) {
        // Only the point is replaced, so 12.5 with a decimal comma is "12,5". `number_of_cell`
        // sends a text with a comma to the general reading, which turns it back into a point.
        std::string written = json::ecmascript_number(number->to_double());
        for (char& c : written) {
          if (c == '.') c = context.decimal;
        }
        return written;
      }
      // A text or a boolean in a number field leaves the cell empty; only items are still written
      // out.
      return stored.as_items() ? fallback(stored) : std::string();
    }
    case FieldType::DateTime:
      if (text) {
        const auto ms = instant::milliseconds(*text);
        return ms ? instant_text(*ms, context.zone) : *text;
      }
      return fallback(stored);
    case FieldType::Checkbox:
      if (const auto checked = value ? value->as_bool() : std::nullopt) {
        return *checked ? words::checked(context.language) : words::unchecked(context.language);
      }
      return text ? *text : fallback(stored);
    case FieldType::Image:
      if (text) return context.image_path(*text).value_or("");
      return fallback(stored);
    case FieldType::Gallery:
      if (const FieldContent::Items* names = stored.as_items()) {
        std::vector<std::string> paths;
        for (const std::string& name : *names) {
          // An image that was not copied is left out instead of leaving an empty element between
          // the semicolons.
          if (auto path = context.image_path(name)) paths.push_back(std::move(*path));
        }
        return elements::join(paths, ";");
      }
      return text ? *text : fallback(stored);
    case FieldType::Loan:
      if (const json::Object* loan = value ? value->as_object() : nullptr) return loan_text(*loan);
      return text ? *text : fallback(stored);
    default:
      return text ? *text : fallback(stored);
  }
}

Cell of_value(json::Value value) { return {Cell::Kind::Value, std::move(value), {}}; }
Cell of_texts(Cell::Kind kind, std::vector<std::string> texts) {
  // A list with nothing left in it, as from a cell of only separators, counts as an empty cell and
  // not as a field with zero items.
  if (texts.empty()) return {};
  return {kind, {}, std::move(texts)};
}
Cell refused() { return {Cell::Kind::Refused, {}, {}}; }

// Keeps the order of the cell. With `distinct` the first of equal elements stays and the later
// ones go, as for tags; a gallery may name the same image twice.
std::vector<std::string> non_empty(std::vector<std::string> elements, bool distinct) {
  DistinctTexts seen(distinct ? elements.size() : 0);
  std::vector<std::string> kept;
  for (std::string& element : elements) {
    if (element.empty() || (distinct && !seen.insert(element))) continue;
    kept.push_back(std::move(element));
  }
  return kept;
}

// Reads "borrower;loan date;return date", where the dates may be missing. A date that is there but
// does not read refuses the whole cell, so that no loan is kept with half of what was written.
Cell loan_of(std::string_view text) {
  const std::vector<std::string> parts = elements::split(text);
  if (parts.size() >= 4 || parts[0].empty()) return refused();
  json::Object loan{{"borrower", json::Value(parts[0])}};
  const std::array<std::string_view, 2> keys{"loanDate", "returnDate"};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // An empty date is passed over but still counts as a position: in "Ana;;2024-05-01" the third
    // part goes to `returnDate`.
    if (parts[i].empty()) continue;
    auto day = day_of_text(parts[i]);
    if (!day) return refused();
    loan.emplace(std::string(keys[i - 1]), json::Value(std::move(*day)));
  }
  return of_value(json::Value(std::move(loan)));
}

// True for an empty text as well. `clock_seconds` therefore tests for an empty part itself, while
// `instant_of` accepts a point with nothing after it as 0 milliseconds.
bool ascii_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Hours, minutes and seconds of a clock "H:M" or "H:M:S", each of one or two digits.
std::optional<std::int64_t> clock_seconds(std::string_view clock) {
  std::vector<std::int64_t> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = clock.find(':', from);
    const std::string_view part = clock.substr(from, colon == std::string_view::npos ? colon : colon - from);
    // At most two digits reach the parse below, so its result can be taken without a test. An
    // empty part refuses "9:" and ":30".
    if (part.empty() || part.size() > 2 || !ascii_digits(part)) return std::nullopt;
    parts.push_back(*platform_text::parse_i64(part));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  const std::int64_t seconds = parts.size() == 3 ? parts[2] : 0;
  // "9:05" gives 9 * 3600 + 5 * 60 = 32700. An hour of 24 and a leap second of 60 are refused.
  if (parts[0] >= 24 || parts[1] >= 60 || seconds >= 60) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + seconds;
}

// The text without the apostrophe that guards a formula: a view into the text itself.
std::string_view unguarded_view(std::string_view text) {
  // Takes off one apostrophe, and only where `guarded` could have put it: "'=1" becomes "=1",
  // while "'tis" keeps its own.
  if (text.starts_with('\'') && needs_guard(text.substr(1))) return text.substr(1);
  return text;
}

// A cell of nothing but digits, signs, points and exponent marks is read as it stands: the general
// reading only drops white space and currency signs and turns commas into points, none of which it holds.
std::optional<double> number_of_cell(std::string_view text) {
  if (text.find_first_not_of("0123456789+-.eE") == std::string_view::npos) {
    return platform_text::parse_double(text);
  }
  return model::conversion::number_of_text(text);
}

}  // namespace

// Leading apostrophes are looked past so that a stored text which already looks guarded gets one
// more: "'=1" is written as "''=1" and read back as "'=1". Testing the first character alone would
// lose the stored apostrophe on the way back.
bool needs_guard(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

std::string guarded(std::string_view text) {
  if (!needs_guard(text)) return std::string(text);
  std::string out = "'";
  out.append(text);
  return out;
}

std::string unguarded(std::string_view text) { return std::string(unguarded_view(text)); }

std::string write(FieldType type, const FieldContent& stored, const WriteContext& context) {
  std::string text = unguarded_text(type, stored, context);
  return is_guarded_type(type) ? guarded(text) : text;
}

// The trimmed view decides whether the cell is empty, and most types read it; the text types keep
// the white space around their text.
Cell read(std::string_view cell, FieldType type, std::int64_t stars, const zone::Zone& zone) {
  const std::string_view unguarded_cell = is_guarded_type(type) ? unguarded_view(cell) : cell;
  const std::string_view trimmed = trim_whitespace(unguarded_cell);
  if (trimmed.empty()) return {};
  switch (type) {
    case FieldType::Text:
    case FieldType::LongText:
      return of_value(json::Value(unguarded_cell));
    case FieldType::Choice:
      return of_value(json::Value(trimmed));
    case FieldType::Tags:
      return of_texts(Cell::Kind::Items, non_empty(elements::split(trimmed), true));
    case FieldType::Number:
    case FieldType::Price:
      if (auto number = number_of_cell(trimmed)) return of_value(json::number(*number));
      return refused();
    case FieldType::Date:
      if (auto day = day_of_text(trimmed)) return of_value(json::Value(std::move(*day)));
      return refused();
    case FieldType::DateTime:
      if (auto ms = instant_of(trimmed, zone)) return of_value(json::Value(instant::text(*ms)));
      return refused();
    case FieldType::Checkbox: {
      // Goes through the conversion of a text field to a checkbox. No result refuses the cell,
      // while a result of null means there is nothing to keep.
      auto converted = model::conversion::convert(FieldContent::value(json::Value(trimmed)), FieldType::Text,
                                                  FieldType::Checkbox);
      if (!converted) return refused();
      const json::Value* value = converted->as_value();
      if (!value || value->is_null()) return {};
      return of_value(*value);
    }
    case FieldType::Stars: {
      const auto number = number_of_cell(trimmed);
      if (!number) return refused();
      // Adding 0.0 turns a negative zero into a plain one: "-0.3" rounds to -0.0 and is kept as 0
      // stars. The range is tested after rounding, so with five stars "5.4" is kept as 5 and "5.5"
      // is refused.
      const double rounded = std::round(*number) + 0.0;
      if (rounded < 0 || rounded > static_cast<double>(stars)) return refused();
      return of_value(json::number(rounded));
    }
    case FieldType::Image:
      // The reference is kept as written; whether there is an image behind it is not looked at
      // here.
      return of_texts(Cell::Kind::Images, {std::string(trimmed)});
    case FieldType::Gallery:
      return of_texts(Cell::Kind::Images, non_empty(elements::split(trimmed), false));
    case FieldType::Loan:
      return loan_of(trimmed);
    case FieldType::Url:
      return of_value(json::Value(model::web_address::completed(trimmed)));
  }
  return refused();
}

Cell read(std::string&& cell, FieldType type, std::int64_t stars, const zone::Zone& zone) {
  // The text may be moved only when the other `read` would keep every byte of it: nothing taken
  // off as a guard, and more than white space. Equal sizes show that no apostrophe was dropped.
  const bool whole_text = (type == FieldType::Text || type == FieldType::LongText) &&
                          unguarded_view(cell).size() == cell.size() && !trim_whitespace(cell).empty();
  if (whole_text) return of_value(json::Value(std::move(cell)));
  return read(std::string_view(cell), type, stars, zone);
}

std::string instant_text(std::int64_t milliseconds, const zone::Zone& zone) {
  zone::Offsets offsets(zone);
  return instant_text(milliseconds, offsets);
}

namespace {

// "YYYY-MM-DDTHH:MM:SS" of the local second.
void append_local_second(std::string& out, std::int64_t local) {
  // Floored days keep the time of day within 0 to 86399 before 1970 too: local second -1 is day -1
  // and 86399, which is 23:59:59 on 1969-12-31.
  const std::int64_t days = floor_div(local, 86400);
  const std::int64_t in_day = local - days * 86400;
  const instant::Civil civil = instant::civil_from_days(days);
  if (civil.year < 0) out.push_back('-');
  // The sign is written apart, as the padding takes no negative number: the year -5 becomes
  // "-0005".
  append_padded(out, civil.year < 0 ? -civil.year : civil.year, 4);
  const auto part = [&](char before, std::int64_t n) {
    out.push_back(before);
    append_padded(out, n, 2);
  };
  part('-', civil.month);
  part('-', civil.day);
  part('T', in_day / 3600);
  part(':', in_day / 60 % 60);
  part(':', in_day % 60);
}

// ".mmm" when not 0.
void append_milliseconds(std::string& out, std::int64_t ms) {
  if (ms == 0) return;
  out.push_back('.');
  append_padded(out, ms, 3);
}

// A zone's offset in whole minutes, the nearest: the text "±HH:MM" carries no seconds, and an offset of the
// local mean times (St John's until 1935 was 3:30:52 behind UTC) would otherwise move the instant read back.
std::int64_t written_offset(std::int64_t offset) { return floor_div(offset + 30, 60) * 60; }

// "±HH:MM".
void append_offset(std::string& out, std::int64_t offset) {
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  out.push_back(offset < 0 ? '-' : '+');
  append_padded(out, magnitude / 3600, 2);
  out.push_back(':');
  append_padded(out, magnitude / 60 % 60, 2);
}

}  // namespace

std::string instant_text(std::int64_t milliseconds, zone::Offsets& offsets) {
  const std::int64_t seconds = floor_div(milliseconds, 1000);
  // The rounded offset goes into both the local time and the text after it. With the exact one in
  // the first and the rounded one in the second, the text would name another instant.
  const std::int64_t offset = written_offset(offsets.at(seconds));
  std::string out;
  out.reserve(32);
  append_local_second(out, seconds + offset);
  append_milliseconds(out, milliseconds - seconds * 1000);
  append_offset(out, offset);
  return out;
}

void InstantTexts::write(std::int64_t milliseconds, std::string& out) {
  const std::int64_t seconds = floor_div(milliseconds, 1000);
  // The two kept texts belong to `second_` and change together with it. The stored text of the
  // former second is cleared, since it would otherwise match and give the new second's text for
  // the old one.
  if (second_ != seconds) {
    const std::int64_t offset = written_offset(offsets_.at(seconds));
    second_ = seconds;
    stored_second_.clear();
    second_text_.clear();
    append_local_second(second_text_, seconds + offset);
    offset_text_.clear();
    append_offset(offset_text_, offset);
  }
  out.assign(second_text_);
  append_milliseconds(out, milliseconds - seconds * 1000);
  out.append(offset_text_);
}

bool InstantTexts::write(std::string_view stored, std::string& out) {
  constexpr std::size_t second_size = 20;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Needs the exact 24-character form with the same 20 characters up to the point, so only the
  // three digits and the "Z" are left to check. Anything else takes the full parse below.
  if (stored.size() == 24 && second_ && !stored_second_.empty() && stored.starts_with(stored_second_) &&
      digit(stored[20]) && digit(stored[21]) && digit(stored[22]) && stored[23] == 'Z') {
    out.assign(second_text_);
    // The four characters from the point on are copied as they stand: ".250" for 250 ms. "000" is
    // left out, as `append_milliseconds` does, so both ways give the same text.
    if (stored.substr(second_size, 3) != "000") out.append(stored.substr(second_size - 1, 4));
    out.append(offset_text_);
    return true;
  }
  const auto ms = instant::milliseconds(stored);
  if (!ms) {
    out.clear();
    return false;
  }
  write(*ms, out);
  // A year before 1 (a leading "-") keeps the one-by-one road.
  stored_second_.assign(stored.size() == 24 ? stored.substr(0, second_size) : std::string_view());
  return true;
}

std::optional<std::int64_t> instant_of(std::string_view text, const zone::Zone& zone) {
  const std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  const std::size_t first_end = platform_text::character_end(trimmed, 0);
  // The search begins after the first character, so the day part is never empty.
  const std::size_t cut = trimmed.find_first_of(" Tt", first_end);
  const std::string_view date_part = trimmed.substr(0, cut);
  const auto day = day_of_text(date_part);
  if (!day) return std::nullopt;
  const auto midnight = instant::milliseconds(*day + "T00:00:00.000Z");
  if (!midnight) return std::nullopt;
  if (cut == std::string_view::npos) return midnight;
  const std::string_view time = trim_whitespace(trimmed.substr(cut + 1));
  const std::size_t offset_at = time.find_first_of("Zz+-");
  const std::string_view clock = time.substr(0, offset_at);
  const std::size_t fraction_at = clock.find_first_of(",.");
  const auto seconds = clock_seconds(clock.substr(0, fraction_at));
  if (!seconds) return std::nullopt;
  std::int64_t ms = 0;
  if (fraction_at != std::string_view::npos) {
    const std::string_view fraction = clock.substr(fraction_at + 1);
    if (!ascii_digits(fraction)) return std::nullopt;
    // Digits past the third are cut, not rounded, and missing ones filled with zeros: ".5" is 500
    // ms and ".1239" is 123 ms.
    std::string digits(fraction.substr(0, 3));
    digits.resize(3, '0');
    ms = *platform_text::parse_i64(digits);
  }
  if (offset_at == std::string_view::npos) {
    // `midnight` is a whole number of days, so plain division is exact here before 1970 too. The
    // day is taken apart because the zone needs the local date to find its offset.
    const instant::Civil civil = instant::civil_from_days(*midnight / kDayMs);
    return zone.instant_ms(civil.year, civil.month, civil.day, *seconds / 3600, *seconds / 60 % 60,
                           *seconds % 60) +
           ms;
  }
  const std::string_view offset = time.substr(offset_at);
  std::int64_t shift = 0;
  if (offset.size() == 1) {
    if (offset != "Z" && offset != "z") return std::nullopt;
  } else {
    std::string digits;
    for (const char c : offset.substr(1)) {
      if (c != ':') digits.push_back(c);
    }
    // Colons are dropped before the count, so "+01:00" and "+0100" are alike; "+1:00" leaves three
    // digits and is refused.
    if (digits.size() != 4 || !ascii_digits(digits)) return std::nullopt;
    const std::int64_t minutes =
        *platform_text::parse_i64(digits.substr(0, 2)) * 60 + *platform_text::parse_i64(digits.substr(2));
    shift = (offset[0] == '-' ? -1 : 1) * minutes * 60'000;
  }
  // Local time is ahead of UTC by a positive offset, hence the subtraction: 10:00 at "+01:00" is
  // 09:00 UTC.
  return *midnight + *seconds * 1000 - shift + ms;
}

}  // namespace quillex::csv::cells
