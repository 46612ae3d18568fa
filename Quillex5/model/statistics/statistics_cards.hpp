#pragma once

// What each card of the statistics pane shows, worked out from the core's report and nothing else: the
// texts, levels, shares and the cards a click chooses. The pane's widgets only draw these.
//
//   for (const Remark& remark : statistics_cards::remarks(report, cards, now)) tile(remark.text,
//   remark.cards);
//
// Pure functions of their arguments; the texts come in the interface language and the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/statistics/source_statistics.hpp"

namespace quillex::app::statistics_cards {

using Report = Statistics::Report;

// A figure of the hero card.
struct Figure {
  enum class Kind { Count, Amount, Gain, Loss };
  Kind kind = Kind::Count;
  double value = 0;
  std::string text;
  std::string caption;
};
// A figure's number written at a value: a count rounded to a whole, an amount, a gain with its sign.
std::string figure_text(Figure::Kind kind, double value, const std::string& currency);
// Owned (always), worth, paid, then gain or loss, each when the report has it.
std::vector<Figure> hero_figures(const Report& report, const std::string& currency);
// Whether the report's value curve can be drawn: it needs two months.
bool has_curve(const Report& report);

struct Remark {
  std::string id;
  std::string symbol;
  std::string text;
  std::vector<std::string> cards;
};
// The remarks of the report in their order (day, month, series, gain, loan), at most four, each with the ids
// of its cards, `cards` being those the report was computed over; `now` in milliseconds since 1970 dates the
// loans.
std::vector<Remark> remarks(const Report& report, const std::vector<std::string>& cards, std::int64_t now);

// The heat grid of arrivals: the years drawn, most recent first (at most 18), and the busiest month's count.
struct Calendar {
  std::vector<std::int64_t> years;
  std::int64_t most = 1;
  // Years left out of the grid.
  std::int64_t earlier = 0;
};
Calendar calendar(const Report& report);
// The month entry of that year and month, or none.
const bridge::StatisticsMonth* month_of(const Report& report, std::int64_t year, std::int64_t month);
// 0 for no card, else 1 to 5 by the month's count against the busiest.
int heat_level(const bridge::StatisticsMonth* month, std::int64_t most);
// The month's name and year, and what the caption says while the pointer is over its cell.
std::string month_label(std::int64_t year, std::int64_t month);
std::string month_hover(const bridge::StatisticsMonth* month, const std::string& label,
                        const std::string& currency);

struct SeriesRow {
  std::string name;
  std::string figures;
  double share = 1;
  bool complete = true;
  std::string missing;
  std::string help;
  // The series' cards, as positions in the cards the report was computed over.
  Statistics::CardPositions positions;
};
// The header and the first eight series.
std::string series_header(const Report& report);
std::vector<SeriesRow> series_rows(const Report& report);

// The decade whose bar carries the count, and which labels the axis writes.
std::size_t top_decade(const Report& report);
std::size_t decade_label_step(std::size_t decades);

struct FillRow {
  std::string label;
  double share = 0;
  std::string percent;
  std::string help;
};
// The fields some counted cards leave empty, least filled first, at most eight.
std::vector<FillRow> fill_rows(const std::vector<StatisticsFill>& fills);

struct LoanRow {
  std::string card;
  std::string borrower;
  std::string title;
  bool late = false;
  std::optional<std::string> elapsed;
};
std::string loans_header(const Report& report);
// The first loans, at most `loan_row_count`.
constexpr std::size_t loan_row_count = 6;
std::vector<LoanRow> loan_rows(const Report& report, std::int64_t now);
// With more loans than their rows show, the line that chooses every lent card; none otherwise.
struct LentCards {
  std::string text;
  std::vector<std::string> cards;
  bool operator==(const LentCards&) const = default;
};
std::optional<LentCards> all_lent(const Report& report);

struct TopRow {
  std::string card;
  std::string rank;
  std::string title;
  std::optional<std::string> paid;
  std::string value;
};
std::vector<TopRow> top_rows(const Report& report, const std::string& currency);

// The scale of a bar list: its longest bar, at least 1.
double bar_scale(const std::vector<bridge::StatisticsCount>& bars, std::int64_t others);

// The field menu of a card: per measure, a submenu named after the measure and the field it reads, first
// "by its role" for a measure that has one (checked while no field is chosen for it), then the labels of the
// fields it accepts, the one it reads checked.
struct FieldChoice {
  std::string title;
  // None for the choice of the role's field.
  std::optional<std::string> label;
  bool checked = false;
  bool operator==(const FieldChoice&) const = default;
};
struct FieldMenu {
  Statistics::Measure measure;
  std::string title;
  std::vector<FieldChoice> choices;
  bool operator==(const FieldMenu&) const = default;
};
std::vector<FieldMenu> field_menus(const SourceStatistics& statistics,
                                   const std::vector<Statistics::Measure>& measures);

}  // namespace quillex::app::statistics_cards
