/*
 * Turns a computed report into display-ready values: phrases, formatted numbers, shares, and the
 * card ids or positions a click picks. Nothing is kept between calls; the report, currency, card
 * list and current time come in as arguments. The phrase and format helpers write the text, while
 * the functions here decide which entries qualify, in what order and how many. Some results feed
 * others: calendar() gives the maximum that heat_level() measures against, and month_of() gives
 * the entry, or null, that heat_level() and month_hover() take. loan_rows() and all_lent() share
 * one row limit.
 */
#include "Quillex5/model/statistics/statistics_cards.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/statistics_formats.hpp"
#include "Quillex5/model/window/card_display.hpp"

namespace quillex::app::statistics_cards {
namespace {

using namespace statistics_formats;

std::string untitled_or(const std::string& title) {
  return title.empty() ? phrases::text("stats.untitled") : title;
}

// The first character upper-cased, the rest as it is.
std::string capitalised(const std::string& text) {
  if (text.empty()) return text;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) return static_cast<char>(std::toupper(first)) + text.substr(1);
  // Latin-1 supplement lower-case letters (é, à…) written in two bytes.
  if (first == 0xC3 && text.size() > 1) {
    const auto second = static_cast<unsigned char>(text[1]);
    // In UTF-8 the capital's second byte is 0x20 below the small letter's: é (C3 A9) becomes É (C3
    // 89). B7 is the division sign, which has no capital, and BF (ÿ) stays out because its capital
    // lies outside this block.
    if (second >= 0xA0 && second <= 0xBE && second != 0xB7)
      return std::string{static_cast<char>(0xC3), static_cast<char>(second - 0x20)} + text.substr(2);
  }
  return text;
}

std::optional<Remark> day_remark(const Report& report, const std::vector<std::string>& cards) {
  if (!report.bestDay) return std::nullopt;
  const auto& day = *report.bestDay;
  // If long_day() cannot read the date, the raw text stands in, so the remark is still made.
  return Remark{"day", "shippingbox",
                phrases::stats_remark_day(day.count, long_day(day.date).value_or(day.date)),
                card_ids(day.cards, cards)};
}

std::optional<Remark> month_remark(const Report& report, const std::vector<std::string>& cards) {
  // The busiest month must stand out: a ratio of 1.1 gives no remark, while 1.2 is enough.
  if (!report.busiestMonth || report.busiestRatio < 1.2) return std::nullopt;
  const std::int64_t month = std::max<std::int64_t>(*report.busiestMonth, 1);
  Statistics::CardPositions positions;
  // Entries match on the month number alone, so March of one year and March of the next both add
  // their cards to the same remark.
  for (const auto& entry : report.months)
    if (entry.month == *report.busiestMonth)
      positions.insert(positions.end(), entry.cards.begin(), entry.cards.end());
  return Remark{
      "month", "calendar",
      phrases::stats_remark_month(capitalised(month_name(month)), format_decimal(report.busiestRatio, 1)),
      card_ids(positions, cards)};
}

std::optional<Remark> series_remark(const Report& report, const std::vector<std::string>& cards) {
  const bridge::StatisticsSeries* best = nullptr;
  for (const auto& series : report.series) {
    // A series qualifies when its highest number is at least 3 and one or two numbers are missing.
    // Complete series are passed over, and the upper bound of two is what lets the text below name
    // the gaps by index.
    if (series.highest < 3 || series.missing.empty() || series.missing.size() > 2) continue;
    // The strict comparison keeps the earlier series when two have the same number of owned cards.
    if (!best || series.owned > best->owned) best = &series;
  }
  if (!best) return std::nullopt;
  std::string missing;
  if (best->missing.size() == 1) {
    missing = phrases::filled("stats.missingOne", {{"number", std::to_string(best->missing[0])}});
  } else {
    const std::string link = AppLanguage::current() == "fr" ? " et " : " and ";
    missing = phrases::filled("stats.missingMany", {{"numbers", std::to_string(best->missing[0]) + link +
                                                                    std::to_string(best->missing[1])}});
  }
  return Remark{"series", "books.vertical", phrases::stats_remark_series(best->name, missing),
                card_ids(best->cards, cards)};
}

std::optional<Remark> gain_remark(const Report& report) {
  const bridge::StatisticsValued* best = nullptr;
  double best_ratio = 0;
  for (const auto& valued : report.top) {
    // Cards with no price paid, or a price of zero or less, have no meaningful ratio; skipping
    // them also keeps the division below from dividing by zero.
    if (!valued.paid || *valued.paid <= 0) continue;
    const double ratio = valued.value / *valued.paid;
    if (!best || ratio > best_ratio) {
      best = &valued;
      best_ratio = ratio;
    }
  }
  // The threshold applies to the exact ratio and the text to the rounded one: a card bought for 10
  // and worth 26 gives 2.6, written as 3, while one worth 19 gives 1.9 and no remark.
  if (!best || best_ratio < 2) return std::nullopt;
  return Remark{"gain",
                "chart.line.uptrend.xyaxis",
                phrases::stats_remark_gain(untitled_or(best->title), format_decimal(best_ratio, 0)),
                {best->card}};
}

std::optional<Remark> loan_remark(const Report& report, std::int64_t now) {
  if (report.loans.empty()) return std::nullopt;
  // The first late loan in report order takes precedence; with none late, the first loan of the
  // report is used. The list is known to be non-empty here, so front() is valid.
  const auto late = std::ranges::find_if(report.loans, [](const auto& loan) { return loan.late; });
  const auto& loan = late != report.loans.end() ? *late : report.loans.front();
  const auto since = elapsed_since(loan.since, now);
  // Both phrases need the elapsed time, so a loan whose start day is absent or unreadable gives no
  // remark.
  if (!since) return std::nullopt;
  const std::string title = untitled_or(loan.title);
  if (loan.late)
    return Remark{"loan",
                  "exclamationmark.triangle",
                  phrases::stats_remark_loan_late(loan.borrower, title, *since),
                  {loan.card}};
  return Remark{"loan",
                "person.crop.circle.badge.clock",
                phrases::stats_remark_loan(loan.borrower, title, *since),
                {loan.card}};
}

}  // namespace

// Takes the value separately from the Figure so that a number can be written at a value other than
// the final one. A gain's plus is added by hand because the formatter writes none by default; a
// loss arrives as a negative number and gets its minus from the formatter.
std::string figure_text(Figure::Kind kind, double value, const std::string& currency) {
  switch (kind) {
    case Figure::Kind::Count:
      return format_count(std::llround(value));
    case Figure::Kind::Gain:
      return "+" + format_amount(value, currency);
    case Figure::Kind::Amount:
    case Figure::Kind::Loss:
      break;
  }
  return format_amount(value, currency);
}

bool has_curve(const Report& report) { return report.curve.size() >= 2; }

// Builds the figures in display order. Owned is added unconditionally, the others when their count
// is positive or their value present, so callers should go by the kind and not by a fixed index.
std::vector<Figure> hero_figures(const Report& report, const std::string& currency) {
  std::vector<Figure> figures;
  const auto add = [&](Figure::Kind kind, double value, std::string caption) {
    figures.push_back({kind, value, figure_text(kind, value, currency), std::move(caption)});
  };
  add(Figure::Kind::Count, static_cast<double>(report.owned),
      report.wished < 1 ? phrases::text("stats.owned") : phrases::stats_owned_and_wishes(report.wished));
  if (report.worthCount > 0)
    add(Figure::Kind::Amount, report.worth, phrases::stats_estimated(report.worthCount));
  if (report.paidCount > 0)
    add(Figure::Kind::Amount, report.paid, phrases::stats_paid_over(report.paidCount));
  // A gain of exactly zero counts as a gain, not a loss; the kind and the caption test the same
  // condition and must stay in step.
  if (report.gain)
    add(*report.gain >= 0 ? Figure::Kind::Gain : Figure::Kind::Loss, *report.gain,
        *report.gain >= 0 ? phrases::stats_gain(report.gainCount) : phrases::stats_loss(report.gainCount));
  return figures;
}

std::vector<Remark> remarks(const Report& report, const std::vector<std::string>& cards, std::int64_t now) {
  std::vector<Remark> found;
  // All five candidates are worked out before the loop, and their order is their priority: when
  // all five exist, the loan remark is the one dropped. The loop variable is a copy because the
  // elements of an initializer list are const, which is what makes the move below effective.
  for (auto remark : {day_remark(report, cards), month_remark(report, cards), series_remark(report, cards),
                      gain_remark(report), loan_remark(report, now)}) {
    if (remark && found.size() < 4) found.push_back(std::move(*remark));
  }
  return found;
}

Calendar calendar(const Report& report) {
  Calendar grid;
  // The set removes repeated years and sorts them ascending, so walking it backwards gives the
  // most recent first whatever order the months come in.
  std::set<std::int64_t> years;
  for (const auto& month : report.months) {
    years.insert(month.year);
    grid.most = std::max(grid.most, month.count);
  }
  for (auto year = years.rbegin(); year != years.rend() && grid.years.size() < 18; ++year)
    grid.years.push_back(*year);
  // With 20 distinct years, 18 are drawn and this is 2.
  grid.earlier = static_cast<std::int64_t>(years.size() - grid.years.size());
  return grid;
}

// The result points into the report's own months, so it is valid only while that report lives and
// its months are not changed.
const bridge::StatisticsMonth* month_of(const Report& report, std::int64_t year, std::int64_t month) {
  for (const auto& entry : report.months)
    if (entry.year == year && entry.month == month) return &entry;
  return nullptr;
}

// Splits the range up to the busiest month into five levels. With most at 10, a count of 1 gives
// 0.4999, cut to 0, so level 1; 5 gives 2.4995, so level 3; 10 gives 4.999, so level 5. The factor
// just under 5 keeps the maximum from reaching 6, and min() covers a count larger than most.
int heat_level(const bridge::StatisticsMonth* month, std::int64_t most) {
  if (!month || month->count <= 0) return 0;
  const double share =
      static_cast<double>(month->count) / static_cast<double>(std::max<std::int64_t>(most, 1));
  return std::min(5, static_cast<int>(share * 4.999) + 1);
}

std::string month_label(std::int64_t year, std::int64_t month) {
  return month_name(month) + " " + std::to_string(year);
}

std::string month_hover(const bridge::StatisticsMonth* month, const std::string& label,
                        const std::string& currency) {
  // A null entry means the report has nothing for that month, and the caption says so. The paid
  // amount appears only when it is above zero; otherwise the count stands alone.
  if (!month) return phrases::filled("stats.monthNone", {{"label", label}});
  if (month->paid > 0)
    return phrases::stats_month_paid(month->count, label, format_amount(month->paid, currency));
  return phrases::common_label_value(label, format_count(month->count));
}

std::string series_header(const Report& report) {
  return phrases::stats_series_count(report.seriesCount, format_count(report.wholeSeries));
}

std::vector<SeriesRow> series_rows(const Report& report) {
  std::vector<SeriesRow> rows;
  for (const auto& series : report.series) {
    if (rows.size() == 8) break;
    SeriesRow row;
    row.name = series.name;
    row.positions = series.cards;
    const auto m = static_cast<std::int64_t>(series.missing.size());
    // Without a highest number there is nothing to measure against: the row shows its card count
    // and share keeps its default of 1.
    if (series.highest < 1) {
      row.figures = phrases::common_cards(series.owned);
    } else {
      // Progress counts distinct numbers reached, not owned cards: a highest number of 12 with 2
      // missing gives 10 / 12, whatever series.owned says.
      row.figures = format_count(series.highest - m) + " / " + format_count(series.highest);
      row.share = static_cast<double>(series.highest - m) / static_cast<double>(series.highest);
    }
    row.complete = series.missing.empty();
    if (!series.missing.empty()) {
      std::string numbers;
      // At most six missing numbers are written out; with 9 missing, the phrase below lists six
      // and says 3 more.
      for (std::size_t i = 0; i < std::min<std::size_t>(6, series.missing.size()); ++i) {
        if (i > 0) numbers += ", ";
        numbers += phrases::filled("stats.number", {{"number", std::to_string(series.missing[i])}});
      }
      row.missing = m <= 6 ? phrases::filled("stats.missingList", {{"numbers", numbers}})
                           : phrases::stats_missing_list_more(m - 6, numbers);
    }
    row.help = phrases::stats_row_choose_help(series.owned,
                                              phrases::filled("common.quoted", {{"text", series.name}}));
    rows.push_back(std::move(row));
  }
  return rows;
}

// On a tie the earlier decade wins. An empty list also gives 0, so check that there are decades
// before using the result as an index.
std::size_t top_decade(const Report& report) {
  std::size_t top = 0;
  for (std::size_t i = 1; i < report.decades.size(); ++i)
    if (report.decades[i].count > report.decades[top].count) top = i;
  return top;
}

// Divides by 7 rounding up, so that at most seven labels are written: 7 decades give a step of 1,
// 8 give 2, 15 give 3. The lower bound keeps the step at 1 for an empty axis.
std::size_t decade_label_step(std::size_t decades) { return std::max<std::size_t>(1, (decades + 6) / 7); }

std::vector<FillRow> fill_rows(const std::vector<StatisticsFill>& fills) {
  std::vector<StatisticsFill> partial;
  // Fully filled fields are left out, and the test on total must come before share() is used,
  // since share() divides by it.
  for (const auto& fill : fills)
    if (fill.total > 0 && fill.filled < fill.total) partial.push_back(fill);
  const auto share = [](const StatisticsFill& fill) {
    return static_cast<double>(fill.filled) / static_cast<double>(fill.total);
  };
  // The stable sort keeps fields with equal shares in the order they were given. It runs before
  // the cut to eight, so the emptiest fields are the ones kept.
  std::ranges::stable_sort(partial, [&](const auto& a, const auto& b) { return share(a) < share(b); });
  std::vector<FillRow> rows;
  for (const auto& fill : partial) {
    if (rows.size() == 8) break;
    rows.push_back({fill.label, share(fill), format_percent(share(fill)),
                    phrases::stats_field_filled(fill.filled, fill.label, format_count(fill.total))});
  }
  return rows;
}

std::string loans_header(const Report& report) {
  const auto n = static_cast<std::int64_t>(report.loans.size());
  // Late loans are counted over the whole report, including those beyond the rows that loan_rows()
  // returns.
  const auto late = std::ranges::count_if(report.loans, [](const auto& loan) { return loan.late; });
  return late > 0 ? phrases::stats_lent_late(n, format_count(late)) : phrases::stats_lent(n);
}

std::vector<LoanRow> loan_rows(const Report& report, std::int64_t now) {
  std::vector<LoanRow> rows;
  for (const auto& loan : report.loans) {
    if (rows.size() == loan_row_count) break;
    // A loan without a readable start day keeps its row, with no elapsed text, unlike in
    // loan_remark().
    rows.push_back(
        {loan.card, loan.borrower, untitled_or(loan.title), loan.late, elapsed_since(loan.since, now)});
  }
  return rows;
}

std::optional<LentCards> all_lent(const Report& report) {
  // Six loans fit their rows and give none; with seven, the line covers all seven, not just the
  // one left over.
  if (report.loans.size() <= loan_row_count) return std::nullopt;
  LentCards lent{phrases::stats_choose_lent(static_cast<std::int64_t>(report.loans.size())), {}};
  for (const auto& loan : report.loans) lent.cards.push_back(loan.card);
  return lent;
}

std::vector<TopRow> top_rows(const Report& report, const std::string& currency) {
  std::vector<TopRow> rows;
  for (std::size_t i = 0; i < report.top.size(); ++i) {
    const auto& valued = report.top[i];
    std::optional<std::string> paid;
    // An absent price and a price of zero or less are treated alike: the row has no paid text.
    if (valued.paid && *valued.paid > 0)
      paid = phrases::filled("stats.paidPrice",
                             {{"price", card_display::format_price(*valued.paid, currency, true)}});
    rows.push_back({valued.card, std::to_string(i + 1), untitled_or(valued.title), std::move(paid),
                    card_display::format_price(valued.value, currency, true)});
  }
  return rows;
}

double bar_scale(const std::vector<bridge::StatisticsCount>& bars, std::int64_t others) {
  // Starting from at least 1 keeps the scale above zero for an empty list or for bars that are all
  // zero.
  double scale = std::max<double>(1, static_cast<double>(others));
  for (const auto& bar : bars) scale = std::max(scale, static_cast<double>(bar.count));
  return scale;
}

std::vector<FieldMenu> field_menus(const SourceStatistics& statistics,
                                   const std::vector<Statistics::Measure>& measures) {
  std::vector<FieldMenu> menus;
  for (const Statistics::Measure measure : measures) {
    const auto fields = statistics.fields(measure);
    const std::string name = SourceStatistics::measure_label(measure);
    // The first field is taken as the one being read; with no fields, the title is the measure's
    // name alone and no label is checked.
    const std::optional<std::string> current =
        fields.empty() ? std::nullopt : std::optional(fields.front().label);
    // The fields' labels are the user's: in a menu they take no access key.
    FieldMenu menu{
        measure, current ? phrases::common_label_value(name, phrases::as_menu_value(*current)) : name, {}};
    const bool by_role = Statistics::role(measure).has_value();
    const bool chosen = statistics.has_chosen_fields(measure);
    if (by_role) menu.choices.push_back({phrases::text("stats.byRole"), std::nullopt, !chosen});
    // The current label is checked if the user chose it or if the measure has no role. While a
    // role decides, the check stays on the role entry, even though the title names the field it
    // led to.
    for (const std::string& label : statistics.offered_labels(measure))
      menu.choices.push_back(
          {phrases::as_menu_value(label), label, current && *current == label && (chosen || !by_role)});
    menus.push_back(std::move(menu));
  }
  return menus;
}

}  // namespace quillex::app::statistics_cards
