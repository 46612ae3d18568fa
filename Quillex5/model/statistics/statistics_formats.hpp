#pragma once

// How the statistics pane writes its figures, all in the user's locale (`card_display::locale()`): counts,
// whole amounts of money, ratios and shares, month names, long days, how long ago a day was; and the
// thinning of a long curve before it is drawn. The report's months and days are read in UTC.
//
//   statistics_formats::format_amount(1234.5, "EUR");             // "€1,235" under en_US
//   statistics_formats::elapsed_since("2026-01-01", now);         // "2 months"
//
// Formatting goes through ICU; every function can be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/values/statistics_values.hpp"

namespace quillex::app::statistics_formats {

using Point = bridge::StatisticsPoint;

// A count with the locale's grouping.
std::string format_count(std::int64_t count);
// An amount in the currency, in whole units, rounded.
std::string format_amount(double amount, const std::string& currency);
// A number with exactly `fraction` fraction digits in the locale: 1.2 gives "1.2" in English, "1,2" in
// French.
std::string format_decimal(double number, int fraction);
// A share from 0 to 1 as a whole percentage in the locale.
std::string format_percent(double share);
// The standalone name of month m (1 for January; below 1 counts as 1, above 12 wraps around).
std::string month_name(std::int64_t month);
// A "yyyy-MM-dd" day with its weekday, day, month name and year; none for a text that is no such day.
std::optional<std::string> long_day(const std::string& day);
// How long ago the day was at `now` (milliseconds since 1970), in one unit written out: days up to 44, then
// months of 30 days up to 719, then years of 360 days; at least one day. None for no day or a text that is
// no "yyyy-MM-dd" day.
std::optional<std::string> elapsed_since(const std::optional<std::string>& day, std::int64_t now);
// At most k of the points, evenly spread, the first and the last always kept; all of them when k < 2 or
// there are no more than k.
std::vector<Point> thin(const std::vector<Point>& points, std::size_t k);

// The arrangement of the period bar: the first that fits the width, from the segmented picker with the count
// and the button on one row, through the segmented picker over them and the menu picker beside them, to
// everything stacked under the menu picker.
enum class PeriodBarLayout { SegmentedRow, SegmentedColumn, MenuRow, MenuColumn };
struct PeriodBarWidths {
  double segmented = 0;
  double menu = 0;
  double count = 0;
  double button = 0;
  double spacing = 12;
};
PeriodBarLayout period_bar_layout(const PeriodBarWidths& widths, double width);

}  // namespace quillex::app::statistics_formats
