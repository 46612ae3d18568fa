#pragma once

// How a card reads: the text of a value by its field's type in the user's locale (numbers, prices with
// their ISO currency, long dates without a weekday, instants), the loan line, what shows while reading, the
// layout a read card is drawn on, its tabs and the tab chosen. Every screen writes amounts, days and moments
// through these functions, so that they read alike everywhere.
//
//   card_display::use_region("FR");                     // once at start-up: the system locale's region
//   card_display::format_price(1234.5, "EUR", true);    // "1 234,50 €" with the interface in French
//   card_display::format_day("2024-05-01");             // "1 mai 2024"
//   card_display::format_moment(at, DateStyle::full, TimeStyle::none);  // "1 mai 2024", in the local zone
//
// Formatting goes through ICU; every function can be called from any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/json_value.hpp"
#include "model/layout.hpp"
#include "model/schema.hpp"

namespace quillex::app::card_display {

using core_services::JSONValue;
using model::layout::CardLayout;
using model::schema::Field;
using model::schema::FieldType;

// The locale values are written in (an ICU locale id): the interface language with the region of the system's
// locale ("fr" and "CH" give "fr_CH"), the language alone when the system names no region (the POSIX locale),
// never the POSIX locale itself, which neither groups digits nor writes dates as people do. Where ICU has no
// locale of the language in that region ("en" in Spain) and the region's people write numbers otherwise than
// the language alone does, the first of the language's locales that writes them as they do ("en_AT", a
// decimal comma and a point between thousands), else the first with their decimal separator.
std::string formatting_locale(const std::string& language);
// The region of the system's locale ("FR"; empty for none); the application gives it once at start-up.
void use_region(const std::string& region);
// A whole locale in place of the rule (tests choose their own); the empty text gives the rule back.
void use_locale(const std::string& locale);
// The locale in force: the one given, else that of the interface language (`phrases::locale()`).
std::string locale();
// The phrases' conventions for the interface language: its digit grouping, minus sign and decimal separator
// as `formatting_locale` writes numbers.
phrases::Locale conventions(const std::string& language);

// The instant of a "yyyy-MM-dd" day at 00:00 UTC, in milliseconds since 1970, read strictly; none for a text
// that is no such day.
std::optional<double> read_day(const std::string& text);
// A day text "yyyy-MM-dd" in the locale's long date style, read and written in UTC; a day before the year 1
// (a text starting with "-" or "0000") with its era. None for a text that is no such day.
std::optional<std::string> format_day(const std::string& text);
// The amount in the ISO 4217 currency, in the locale's currency style, grouped or not.
std::string format_price(double amount, const std::string& code, bool grouped);
// A number in the locale's decimal style, grouped or not.
std::string format_number(double number, bool grouped);

// The locale's styles of a date: numeric ("12/19/26"), abbreviated ("Dec 19, 2026"), full ("December 19,
// 2026", the long style without a weekday), or none.
enum class DateStyle { none, numeric, abbreviated, full };
// The locale's short time ("3:05 PM"), or none.
enum class TimeStyle { none, shortened };
// Days stored as days are written in UTC, so that the day shown is the day stored; moments in the local zone.
enum class Zone { local, utc };
// An instant (milliseconds since 1970) with the date and time styles asked.
std::string format_moment(std::int64_t milliseconds, DateStyle date, TimeStyle time, Zone zone = Zone::local);

// An instant as a moment of recent activity: the short time alone when it falls on the same local day as
// `now`, else the abbreviated date and the short time.
std::string format_recent_instant(std::int64_t milliseconds, std::int64_t now);

// The text a value reads as in a field of that type and role; `currency` for prices.
std::string display_text(const std::optional<JSONValue>& value, std::optional<FieldType> type,
                         const std::optional<std::string>& role, const std::string& currency);
// The parts of a loan line joined by ", "; empty when no part applies.
std::string loan_text(const JSONValue& value);

// Whether a field shows while its card is read: items that are not empty for tags and galleries, any value
// but false for the others.
bool is_shown_when_reading(const Field& field, const std::map<std::string, JSONValue>& values,
                           const std::map<std::string, std::vector<std::string>>& items);

// The layout a card is drawn on, in the window's pane as in the floating panel: the stored wide layout or
// one field per row on 12 columns; for the compact kind the stored compact layout or the wide one stacked on
// 4 columns; kept to the existing fields.
CardLayout drawn_layout(const std::optional<CardLayout>& wide, const std::optional<CardLayout>& compact,
                        const std::vector<Field>& fields, bool compact_kind);
// The pages of a card: the layout drawn, and for each tab shown its index in that layout.
struct Pages {
  CardLayout layout;
  std::vector<std::size_t> tabs;
  // Reading a card that shows no field at all.
  bool empty = false;
};
// While editing, every tab of the layout; while reading, the layout kept to the shown fields and spread,
// without the titles of sections whose fields are all hidden, with only the tabs that hold a field.
Pages pages(const CardLayout& layout, const std::vector<Field>& fields,
            const std::map<std::string, JSONValue>& values,
            const std::map<std::string, std::vector<std::string>>& items, bool editing);
// The title of a tab as offered: "General" for an untitled one.
std::string tab_title(const std::string& title);
// The position to select among the shown tabs: the remembered tab of this card when it is shown, else 0.
std::size_t chosen_position(const Pages& pages, const std::optional<std::string>& card,
                            const std::optional<std::string>& remembered_card, std::int64_t remembered_tab);

// The size of a text rounded up to the next thousand, as the cut notes show it.
std::int64_t size_shown(std::size_t bytes);

}  // namespace quillex::app::card_display
