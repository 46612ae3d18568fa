/*
 * Writes numbers, money, months, days and durations through ICU in the user's locale, and holds
 * two pieces of plain arithmetic: thinning a curve and choosing the period bar's layout. ICU calls
 * share one status code per function; a call given a failed status does nothing, so a single check
 * at the end covers the chain. On failure the number and month writers fall back to plainer text,
 * while long_day() and elapsed_since() return none and leave the choice to the caller. The locale
 * is asked for at each call and not stored here.
 */
#include "Quillex5/model/statistics/statistics_formats.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::statistics_formats {
namespace {

std::string stats_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale stats_locale() { return icu::Locale(card_display::locale().c_str()); }

}  // namespace

std::string format_count(std::int64_t count) { return phrases::number(count); }

std::string format_amount(double amount, const std::string& currency) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::CurrencyUnit unit(icu::StringPiece(currency.c_str()), status);
  // A currency that is not three characters long, or that ICU rejects, still gives a number: the
  // rounded amount without a symbol.
  if (currency.size() != 3 || U_FAILURE(status)) return format_decimal(amount, 0);
  const auto formatted = icu::number::NumberFormatter::withLocale(stats_locale())
                             .unit(unit)
                             .precision(icu::number::Precision::integer())
                             .formatDouble(amount, status);
  const icu::UnicodeString text = formatted.toString(status);
  return U_FAILURE(status) ? format_decimal(amount, 0) : stats_utf8(text);
}

std::string format_decimal(double number, int fraction) {
  UErrorCode status = U_ZERO_ERROR;
  const auto formatted = icu::number::NumberFormatter::withLocale(stats_locale())
                             .precision(icu::number::Precision::fixedFraction(fraction))
                             .formatDouble(number, status);
  const icu::UnicodeString text = formatted.toString(status);
  // The fallback ignores both the locale and the requested fraction digits: std::to_string writes
  // six decimals.
  return U_FAILURE(status) ? std::to_string(number) : stats_utf8(text);
}

std::string format_percent(double share) {
  UErrorCode status = U_ZERO_ERROR;
  // The percent unit adds only the sign; the scale does the multiplication, so 0.42 becomes 42%.
  // Removing the scale would write 0%. The fallback multiplies by 100 itself.
  const auto formatted = icu::number::NumberFormatter::withLocale(stats_locale())
                             .unit(icu::NoUnit::percent())
                             .scale(icu::number::Scale::powerOfTen(2))
                             .precision(icu::number::Precision::integer())
                             .formatDouble(share, status);
  const icu::UnicodeString text = formatted.toString(status);
  return U_FAILURE(status) ? std::to_string(std::lround(share * 100)) + "%" : stats_utf8(text);
}

std::string month_name(std::int64_t month) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DateFormatSymbols symbols(stats_locale(), status);
  std::int32_t count = 0;
  // The standalone form is the name used without a day beside it, which differs in languages that
  // inflect month names. The array belongs to symbols, so a name must be copied out before the
  // function returns.
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
  if (U_FAILURE(status) || count < 12) return std::to_string(month);
  // Clamping before the modulo keeps the index from going negative: 0 and 1 give January, 12 gives
  // December, 13 gives January again.
  const std::int64_t index = (std::max<std::int64_t>(month, 1) - 1) % 12;
  return stats_utf8(names[index]);
}

std::optional<std::string> long_day(const std::string& day) {
  const auto date = card_display::read_day(day);
  if (!date) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = stats_locale();
  std::unique_ptr<icu::DateTimePatternGenerator> patterns(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return std::nullopt;
  // The skeleton names the wanted parts only; ICU picks their order, punctuation and spelling for
  // the locale.
  const icu::UnicodeString pattern = patterns->getBestPattern(icu::UnicodeString("EEEEdMMMMyyyy"), status);
  icu::SimpleDateFormat writer(pattern, locale, status);
  if (U_FAILURE(status)) return std::nullopt;
  // The day is read in UTC, so it must be written in UTC: midnight UTC shown in a zone west of it
  // would fall on the previous day. The writer takes ownership of the zone.
  writer.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  icu::UnicodeString out;
  writer.format(*date, out);
  return stats_utf8(out);
}

std::optional<std::string> elapsed_since(const std::optional<std::string>& day, std::int64_t now) {
  if (!day) return std::nullopt;
  const auto date = card_display::read_day(*day);
  if (!date) return std::nullopt;
  // Both times are in milliseconds, and the cast drops the unfinished day.
  const auto days = static_cast<std::int64_t>((static_cast<double>(now) - *date) / 1000.0 / 86400.0);
  // Today, yesterday and days still to come, which give a negative count, are written as one day.
  const std::int64_t n = days < 2 ? 1 : days;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::MeasureUnit> unit;
  std::int64_t value = n;
  // Integer division sets the steps: 45 days give 1 month, 100 give 3, 719 give 23, and 720 give 2
  // years, so one year is never written.
  if (days <= 44) {
    unit.reset(icu::MeasureUnit::createDay(status));
  } else if (days <= 719) {
    unit.reset(icu::MeasureUnit::createMonth(status));
    value = n / 30;
  } else {
    unit.reset(icu::MeasureUnit::createYear(status));
    value = n / 360;
  }
  if (U_FAILURE(status)) return std::nullopt;
  const auto formatted = icu::number::NumberFormatter::withLocale(stats_locale())
                             .unit(*unit)
                             .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                             .formatInt(value, status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  return stats_utf8(text);
}

std::vector<Point> thin(const std::vector<Point>& points, std::size_t k) {
  const std::size_t n = points.size();
  // Past this test k is at least 2, so the division below has a non-zero divisor, and k is below
  // n, so the positions lie more than 1 apart and no point is taken twice.
  if (k < 2 || k >= n) return points;
  std::vector<Point> kept;
  kept.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    // For 6 points cut to 4 the positions are 0, 1.67, 3.33 and 5, which round to 0, 2, 3 and 5.
    const double at = static_cast<double>(i) * static_cast<double>(n - 1) / static_cast<double>(k - 1);
    kept.push_back(points[static_cast<std::size_t>(std::round(at))]);
  }
  return kept;
}

// The order of the tests is the order of preference. With segmented 400, menu 120, count 80,
// button 100 and spacing 12, the first three layouts need 604, 400 and 324; below 324 the stacked
// menu is returned without a test of its own.
PeriodBarLayout period_bar_layout(const PeriodBarWidths& widths, double width) {
  const double count_and_button = widths.count + widths.spacing + widths.button;
  if (widths.segmented + widths.spacing + count_and_button <= width) return PeriodBarLayout::SegmentedRow;
  if (std::max(widths.segmented, count_and_button) <= width) return PeriodBarLayout::SegmentedColumn;
  if (widths.menu + widths.spacing + count_and_button <= width) return PeriodBarLayout::MenuRow;
  return PeriodBarLayout::MenuColumn;
}

}  // namespace quillex::app::statistics_formats
