// The reading forms of values through ICU, and the pure rules of a read card's pages.

#include "Quillex5/model/window/card_display.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/values/display.hpp"
#include "instant/instant.hpp"

namespace quillex::app::card_display {
namespace {

// Guards the chosen locale, the region and the map of regional locales below. It is not recursive:
// a function holding it must not call locale(), formatting_locale() or current().
std::mutex locale_lock;
std::string chosen_locale;
std::string system_region;

// Made afresh from locale() at each call, so a change of language or region shows in the next text
// formatted.
icu::Locale current() { return icu::Locale(locale().c_str()); }

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The amount without ICU, for a code ICU takes for no currency.
std::string plain_amount(double amount, const std::string& code) {
  // Two decimals, then a no-break space and the code: 3.5 with "XY" gives "3.50 XY", which cannot
  // be split at a line's end. An empty code gives the bare "3.50".
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", amount);
  return code.empty() ? digits : std::string(digits) + "\u00a0" + code;
}

const JSONValue* member(const JSONValue& value, const char* key) { return value.find(key); }

// A missing member and one that is not text both give an empty string, so callers treat them
// alike.
std::string text_member(const JSONValue& value, const char* key) {
  const JSONValue* found = member(value, key);
  return found && found->as_string() ? *found->as_string() : "";
}

struct Separators {
  std::string decimal;
  std::string grouping;
  bool operator==(const Separators&) const = default;
};

Separators separators_of(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(locale, status);
  // Empty separators stand for "unknown"; regional_locale() compares against them before trusting
  // the region's way of writing.
  if (U_FAILURE(status)) return {};
  return {utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)),
          utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol))};
}

// The language's locale in the region, by the rule of `formatting_locale`.
std::string regional_locale(const std::string& language, const std::string& region) {
  const std::string exact = language + "_" + region;
  std::int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  const std::span<const icu::Locale> locales(available, static_cast<std::size_t>(std::max(count, 0)));
  // A pair ICU lists needs no search: "de" with "AT" gives "de_AT" here.
  if (std::ranges::any_of(locales, [&](const icu::Locale& known) { return exact == known.getName(); }))
    return exact;
  // The region's own way of writing numbers: that of its likeliest language ("ES" gives "es_Latn_ES").
  icu::Locale people("und", region.c_str());
  UErrorCode status = U_ZERO_ERROR;
  people.addLikelySubtags(status);
  const Separators wanted = separators_of(people);
  // The plain pair is also the answer when the region's separators are unknown or the language
  // already uses them: English in Japan gives "en_JP", as both write 1,234.5.
  if (U_FAILURE(status) || wanted == Separators{} || wanted == separators_of(icu::Locale(language.c_str())))
    return exact;
  // Only locales of language and country qualify: a bare language names no region's habits, and a
  // script or variant could change more than the numbers.
  const auto of_language = [&language](const icu::Locale& known) {
    return language == known.getLanguage() && *known.getCountry() && !*known.getScript() &&
           !*known.getVariant();
  };
  // Two ranks of match: the first locale with both separators ends the search, while the first
  // with the same decimal mark alone is held in reserve. For a region writing 1.234,5, a locale
  // writing 1 234,5 is therefore used only if none writes the former.
  const icu::Locale* same = nullptr;
  const icu::Locale* same_decimal = nullptr;
  for (const icu::Locale& known : locales) {
    if (!of_language(known)) continue;
    const Separators written = separators_of(known);
    if (written == wanted) {
      same = &known;
      break;
    }
    if (!same_decimal && written.decimal == wanted.decimal) same_decimal = &known;
  }
  if (!same) same = same_decimal;
  // The pointers lead into ICU's own list; the name is copied into the returned string. With no
  // match of either rank, the plain pair is returned.
  return same ? same->getName() : exact;
}

// Language → its formatting locale in the region in force; emptied when the region changes.
std::map<std::string, std::string> regional_locales;

}  // namespace

// An empty language counts as "en", and without a region the language is returned alone. Otherwise
// the search through ICU's locales runs once per language and its answer is kept. The lock is held
// during that search, which is possible because regional_locale() never takes it.
std::string formatting_locale(const std::string& language) {
  const std::string shown = language.empty() ? "en" : language;
  std::lock_guard hold(locale_lock);
  if (system_region.empty()) return shown;
  auto found = regional_locales.find(shown);
  if (found == regional_locales.end())
    found = regional_locales.emplace(shown, regional_locale(shown, system_region)).first;
  return found->second;
}

void use_region(const std::string& region) {
  // Region and map change under one lock; otherwise a reader could pair the new region with a
  // locale worked out for the old one.
  std::lock_guard hold(locale_lock);
  system_region = region;
  regional_locales.clear();
}

// The locale set here wins over language and region in locale(); setting it empty gives the choice
// back to them. The map needs no clearing, as it does not depend on this value.
void use_locale(const std::string& locale) {
  std::lock_guard hold(locale_lock);
  chosen_locale = locale;
}

std::string locale() {
  {
    std::lock_guard hold(locale_lock);
    if (!chosen_locale.empty()) return chosen_locale;
  }
  return formatting_locale(phrases::locale().language);
}

phrases::Locale conventions(const std::string& language) {
  phrases::Locale out;
  out.language = language;
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(icu::Locale(formatting_locale(language).c_str()), status);
  // If ICU fails, the language is still set and the separators keep the defaults of
  // phrases::Locale.
  if (U_FAILURE(status)) return out;
  out.grouping = utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  out.minus = utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
  out.decimal = utf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  return out;
}

// Gives midnight UTC of the day in milliseconds since 1970: "1970-01-02" gives 86400000. Text that
// is not such a day gives nothing.
std::optional<double> read_day(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat reader(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return std::nullopt;
  // Lenient reading would roll "2023-02-30" over into March; strict reading rejects it.
  reader.setLenient(false);
  reader.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  icu::ParsePosition position(0);
  const UDate date = reader.parse(input, position);
  // The parser stops quietly at the first character it cannot use, so the end position is checked
  // too: "2023-02-03x" stops at 10 of 11 and is refused.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return date;
}

std::optional<std::string> format_day(const std::string& text) {
  const auto read = read_day(text);
  if (!read) return std::nullopt;
  const UDate date = *read;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = current();
  std::unique_ptr<icu::DateFormat> writer;
  // Years written with a minus or as 0000 are shown with their era: the G in the skeleton asks for
  // it, and getBestPattern arranges the parts as the locale does.
  if (text.starts_with("-") || text.starts_with("0000")) {
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString("GyMMMMd"), status);
    writer = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  } else {
    writer.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
  }
  if (U_FAILURE(status) || !writer) return std::nullopt;
  // Must be the zone read_day() used: midnight UTC written in a zone west of it would show the day
  // before.
  writer->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  icu::UnicodeString out;
  writer->format(date, out);
  return utf8(out);
}

std::string format_price(double amount, const std::string& code, bool grouped) {
  // Codes of another length never reach ICU. One of three letters that ICU refuses ends in the
  // same plain form further down.
  if (code.size() != 3) return plain_amount(amount, code);
  // Making a formatter costs far more than formatting: a table of prices reuses one per thread.
  thread_local std::map<std::string, icu::number::LocalizedNumberFormatter> made;
  const icu::Locale locale = current();
  // Whatever shapes the formatter is part of the key, as in "de_DE/EUR/g", so after a change of
  // locale a new formatter is made and the old one is not reused by mistake. Being per thread, the
  // map needs no lock.
  const std::string key = std::string(locale.getName()) + "/" + code + (grouped ? "/g" : "/-");
  UErrorCode status = U_ZERO_ERROR;
  auto found = made.find(key);
  if (found == made.end()) {
    const icu::CurrencyUnit unit(icu::StringPiece(code.c_str()), status);
    if (U_FAILURE(status)) return plain_amount(amount, code);
    found = made.emplace(key, icu::number::NumberFormatter::withLocale(locale).unit(unit).grouping(
                                  grouped ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF))
                .first;
  }
  const auto formatted = found->second.formatDouble(amount, status);
  if (U_FAILURE(status)) return plain_amount(amount, code);
  const icu::UnicodeString text = formatted.toString(status);
  return U_FAILURE(status) ? plain_amount(amount, code) : utf8(text);
}

// At most six decimals are written, without trailing zeros: 0.1234567 gives 0.123457 and 2.0 gives
// 2, with the locale's own marks.
std::string format_number(double number, bool grouped) {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = icu::number::NumberFormatter::withLocale(current())
                             .grouping(grouped ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF)
                             .precision(icu::number::Precision::maxFraction(6))
                             .formatDouble(number, status);
  // An ICU call given a failed status does nothing and leaves it failed, so the one check after
  // this line covers both steps.
  const icu::UnicodeString text = formatted.toString(status);
  return U_FAILURE(status) ? core_services::Display::text(JSONValue(number)) : utf8(text);
}

std::string format_moment(std::int64_t milliseconds, DateStyle date, TimeStyle time, Zone zone) {
  const auto date_style = [date] {
    switch (date) {
      case DateStyle::none:
        return icu::DateFormat::kNone;
      case DateStyle::numeric:
        return icu::DateFormat::kShort;
      case DateStyle::abbreviated:
        return icu::DateFormat::kMedium;
      case DateStyle::full:
        // The full style leaves the switch for the long form returned after it.
        break;
    }
    return icu::DateFormat::kLong;
  }();
  const auto time_style = time == TimeStyle::shortened ? icu::DateFormat::kShort : icu::DateFormat::kNone;
  std::unique_ptr<icu::DateFormat> writer(
      icu::DateFormat::createDateTimeInstance(date_style, time_style, current()));
  if (!writer) return instant::text(milliseconds);
  // For any other zone the writer keeps ICU's default time zone.
  if (zone == Zone::utc) writer->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  icu::UnicodeString out;
  writer->format(static_cast<UDate>(milliseconds), out);
  return utf8(out);
}

// A moment of the current day is shown by its time alone, others with a date. If the calendar
// fails, `today` stays false and the date is shown, which is longer but never ambiguous.
std::string format_recent_instant(std::int64_t milliseconds, std::int64_t now) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(current(), status));
  bool today = false;
  if (U_SUCCESS(status)) {
    calendar->setTime(static_cast<UDate>(milliseconds), status);
    const int year = calendar->get(UCAL_YEAR, status);
    const int day = calendar->get(UCAL_DAY_OF_YEAR, status);
    calendar->setTime(static_cast<UDate>(now), status);
    // The year is compared as well as the day's number: 5 January of two different years is day 5
    // in both.
    today = U_SUCCESS(status) && calendar->get(UCAL_YEAR, status) == year &&
            calendar->get(UCAL_DAY_OF_YEAR, status) == day;
  }
  return format_moment(milliseconds, today ? DateStyle::none : DateStyle::abbreviated, TimeStyle::shortened);
}

std::string loan_text(const JSONValue& value) {
  std::vector<std::string> parts;
  if (const std::string borrower = text_member(value, "borrower"); !borrower.empty())
    parts.push_back(phrases::filled("loan.lentTo", {{"borrower", borrower}}));
  // An absent or unreadable date drops its part alone; the parts left are joined by commas, and
  // none at all gives an empty text.
  if (const auto day = format_day(text_member(value, "loanDate")))
    parts.push_back(phrases::filled("loan.lentOn", {{"day", *day}}));
  if (const auto day = format_day(text_member(value, "returnDate")))
    parts.push_back(phrases::filled("loan.backOn", {{"day", *day}}));
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? ", " : "") + parts[i];
  return out;
}

// Typed forms apply only when the value has the shape its type expects. A mismatch, such as text
// in a number field, leaves the switch and gets the plain text of the last line, as does a value
// without a type.
std::string display_text(const std::optional<JSONValue>& value, std::optional<FieldType> type,
                         const std::optional<std::string>& role, const std::string& currency) {
  if (!value) return "";
  if (type) {
    switch (*type) {
      case FieldType::Number:
        if (const double* number = value->as_number())
          return format_number(*number, role != std::optional<std::string>("year"));
        break;
      case FieldType::Price:
        if (const double* number = value->as_number()) return format_price(*number, currency, true);
        break;
      case FieldType::Date:
        // A day that cannot be read is shown as stored instead of vanishing.
        if (const std::string* text = value->as_string()) return format_day(*text).value_or(*text);
        break;
      case FieldType::DateTime:
        if (const std::string* text = value->as_string()) {
          if (const auto at = instant::milliseconds(*text))
            return format_moment(*at, DateStyle::full, TimeStyle::shortened);
          return *text;
        }
        break;
      case FieldType::Loan:
        if (value->as_object()) return loan_text(*value);
        break;
      default:
        break;
    }
  }
  return core_services::Display::text(*value);
}

bool is_shown_when_reading(const Field& field, const std::map<std::string, JSONValue>& values,
                           const std::map<std::string, std::vector<std::string>>& items) {
  // Fields that hold items are judged by `items` alone, and an empty list hides them. Others need
  // an entry in `values`, where a stored false hides the field just as a missing value does.
  if (const auto type = field.kind(); type && type->holds_items()) {
    const auto found = items.find(field.id);
    return found != items.end() && !found->second.empty();
  }
  const auto found = values.find(field.id);
  return found != values.end() && !(found->second.as_bool() && !*found->second.as_bool());
}

CardLayout drawn_layout(const std::optional<CardLayout>& wide, const std::optional<CardLayout>& compact,
                        const std::vector<Field>& fields, bool compact_kind) {
  // Without a stored wide layout a plain one is made from the fields. It also serves the compact
  // kind, which is derived from the wide layout when it has none of its own.
  const CardLayout stored_wide = wide ? *wide : CardLayout::plain(fields, 12);
  if (!compact_kind) return stored_wide.shown(fields);
  return (compact ? *compact : stored_wide.vertical(4)).shown(fields);
}

namespace {

// The layout without the section titles whose fields are all hidden: a section is a title and the fields
// after it in reading order up to the next title on its tab. A title over no field at all stays.
CardLayout without_empty_sections(const CardLayout& layout, const std::vector<Field>& shown) {
  std::set<std::string> shown_ids;
  for (const Field& field : shown) shown_ids.insert(field.id);
  CardLayout out = layout;
  for (std::size_t t = 0; t < layout.tabs.size(); ++t) {
    const auto& items = layout.tabs[t].items;
    // Positions are gathered first and removed together after the walk: removing one at once would
    // shift those still to be visited.
    std::vector<std::size_t> hidden;
    std::optional<std::size_t> title;
    bool has_fields = false;
    bool has_shown = false;
    // Judges the section just ended. With title A over a hidden field, then title B over a shown
    // one, A is removed when B is reached and B stays. Fields before the first title belong to no
    // section, so nothing is removed for them.
    const auto close_section = [&] {
      if (title && has_fields && !has_shown) hidden.push_back(*title);
    };
    for (const std::size_t at : CardLayout::reading_order(items)) {
      if (const auto id = items[at].field()) {
        has_fields = true;
        has_shown = has_shown || shown_ids.contains(std::string(*id));
        continue;
      }
      close_section();
      title = at;
      has_fields = has_shown = false;
    }
    // No title follows the last section, so it is closed here; without this call it would never be
    // judged.
    close_section();
    out.remove_items(t, hidden);
  }
  return out;
}

}  // namespace

Pages pages(const CardLayout& layout, const std::vector<Field>& fields,
            const std::map<std::string, JSONValue>& values,
            const std::map<std::string, std::vector<std::string>>& items, bool editing) {
  Pages out;
  // While editing, every tab and field stays, including empty ones, as they must be reachable to
  // be filled.
  if (editing) {
    out.layout = layout;
    for (std::size_t t = 0; t < layout.tabs.size(); ++t) out.tabs.push_back(t);
    return out;
  }
  std::vector<Field> shown;
  for (const Field& field : fields)
    if (is_shown_when_reading(field, values, items)) shown.push_back(field);
  // Empty sections go first, while the layout still has its hidden fields: that is how a title
  // whose fields are all hidden is told from one that never had any.
  out.layout = without_empty_sections(layout, shown).known(shown).spread();
  // `out.tabs` lists positions in `out.layout.tabs`. Of three tabs with no field left on the
  // middle one, it holds 0 and 2; the layout itself keeps all three.
  for (std::size_t t = 0; t < out.layout.tabs.size(); ++t) {
    const auto& tab_items = out.layout.tabs[t].items;
    if (std::ranges::any_of(tab_items, [](const auto& item) { return item.field().has_value(); }))
      out.tabs.push_back(t);
  }
  // With nothing to show, one blank tab is put in place, so a reader of the pages still finds
  // position 0, and `empty` tells this case apart.
  if (out.tabs.empty()) {
    out.empty = true;
    out.layout.tabs = {model::layout::Tab{}};
    out.tabs = {0};
  }
  return out;
}

std::string tab_title(const std::string& title) {
  return title.empty() ? phrases::text("build.defaultTab") : title;
}

// Returns a place in `pages.tabs`, not a tab's number: with tabs 0 and 2 shown, a remembered 2
// gives 1. Another card, no card, or a tab no longer shown gives the first page.
std::size_t chosen_position(const Pages& pages, const std::optional<std::string>& card,
                            const std::optional<std::string>& remembered_card, std::int64_t remembered_tab) {
  if (!card || remembered_card != card) return 0;
  for (std::size_t p = 0; p < pages.tabs.size(); ++p)
    if (static_cast<std::int64_t>(pages.tabs[p]) == remembered_tab) return p;
  return 0;
}

// Rounds up to whole thousands: 1 gives 1000, 1000 stays, 1001 gives 2000, and 0 stays 0. The
// division must come before the multiplication, as it drops the remainder.
std::int64_t size_shown(std::size_t bytes) { return static_cast<std::int64_t>((bytes + 999) / 1000 * 1000); }

}  // namespace quillex::app::card_display
