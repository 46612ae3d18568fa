// What the statistics cards show from a report: the remarks, their thresholds and their drawn symbols, the
// heat levels, the rows of series, fills and loans, and the formats of amounts, elapsed days and thinned
// curves.
#include "Quillex5/model/statistics/statistics_cards.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <iterator>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/statistics_formats.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/icons.hpp"

namespace quillex::app {
namespace {

using namespace statistics_cards;
using namespace statistics_formats;

// 2026-03-01T00:00:00Z.
constexpr std::int64_t kNow = 1772323200000;

// The tests compare whole English sentences and en_US figures such as "993 / 1,000" or "€1,235",
// so both locales are set before each test and no result hangs on the machine or on a test that
// ran earlier.
class StatisticsCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phrases::use_locale({});
    card_display::use_locale("en_US");
  }
};

TEST_F(StatisticsCardsTest, RemarksFollowTheirRulesAndAtMostFourShow) {
  // The report's lists hold positions in these cards.
  const std::vector<std::string> cards = {"d", "m1", "m2", "x", "s0", "s1", "s2"};
  Report report = Statistics::empty_report();
  EXPECT_TRUE(remarks(report, cards, kNow).empty());
  // The day is not a real date, and its text is expected to come through unchanged in the remark.
  report.bestDay = bridge::StatisticsDay{"2024-13-40", 5, {0}};
  report.busiestMonth = 0;
  report.busiestRatio = 1.2;
  // Month 0 is January. Its entries in 2023 and 2024 hold positions 1 and 2, so the remark gathers
  // "m1" and "m2" across the years and leaves out "x", which belongs to month 3.
  report.months = {{2023, 0, 2, 0, {1}}, {2024, 0, 1, 0, {2}}, {2024, 3, 1, 0, {3}}};
  // "Near" is the one remarked, although "Also" comes after it with a single number missing: the
  // gap's size alone does not decide.
  report.series = {{"Two", 10, 2, {1}, {4}}, {"Near", 10, 5, {4, 7}, {5}}, {"Also", 10, 5, {1}, {6}}};
  report.top = {{"t1", "", 40, 20}, {"t2", "Cheap", 9, 0}};
  report.loans = {{"l1", "Dune", "Ana", std::nullopt, true}, {"l2", "Solaris", "Bo", "2026-02-20", false}};
  const auto found = remarks(report, cards, kNow);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].text, "Cards added all at once on 2024-13-40: 5.");
  EXPECT_EQ(found[1].text, "January is your month: 1.2 times more arrivals than an average month.");
  EXPECT_EQ(found[1].cards, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(found[2].text, "“Near”: all that's missing is nos. 4 and 7.");
  EXPECT_EQ(found[3].text, "“Untitled” is worth 2 times its price.");

  // Below the thresholds, and the first late loan without a day, nothing is remarked.
  report.bestDay.reset();
  // Each value sits just under its limit: 1.19 where 1.2 was remarked, and 39.8 / 20 = 1.99 where
  // 40 / 20 = 2 was.
  report.busiestRatio = 1.19;
  report.series.clear();
  report.top = {{"t1", "A", 39.8, 20}};
  EXPECT_TRUE(remarks(report, cards, kNow).empty());
  // From 1 January to kNow is 59 days, which is written as one full month, not rounded up to two.
  report.loans[0].since = "2026-01-01";
  ASSERT_EQ(remarks(report, cards, kNow).size(), 1u);
  EXPECT_EQ(remarks(report, cards, kNow)[0].text, "Ana has had “Dune” for 1 month, and it's overdue.");
}

// A symbol the drawings do not know would show as the neutral square on its tile.
TEST_F(StatisticsCardsTest, EveryRemarkHasADrawingOfItsSymbol) {
  Report report = Statistics::empty_report();
  const std::vector<std::string> cards = {"d", "s"};
  report.bestDay = bridge::StatisticsDay{"2024-05-01", 5, {0}};
  report.busiestMonth = 5;
  report.busiestRatio = 2;
  report.series = {{"Near", 10, 5, {4}, {1}}};
  report.top = {{"t", "Dune", 40, 10}};
  std::vector<Remark> found = remarks(report, cards, kNow);
  // Loans get reports of their own because the first report already yields four remarks, the most
  // that show. Each of these two adds one, which makes the six expected below.
  for (const bool late : {false, true}) {
    Report lent = Statistics::empty_report();
    lent.loans = {{"l", "Dune", "Ana", "2026-01-01", late}};
    std::ranges::move(remarks(lent, cards, kNow), std::back_inserter(found));
  }
  ASSERT_EQ(found.size(), 6u);
  for (const Remark& remark : found) {
    const std::string drawing = icons::drawing_of(remark.symbol);
    EXPECT_NE(drawing, icons::fallback()) << remark.id << ": " << remark.symbol;
    EXPECT_TRUE(QFile::exists(icons::folder() + '/' + QString::fromStdString(drawing) + ".svg")) << drawing;
  }
}

TEST_F(StatisticsCardsTest, CardsCutAndFormatTheirLists) {
  // Against a busiest month of 10, counts scale to five levels: 8 gives 4 and 2 gives 1. A count
  // of 1 would be half a level but still gives 1, so it stays distinct from an empty month.
  const std::vector<std::pair<std::int64_t, int>> levels = {{10, 5}, {8, 4}, {2, 1}, {1, 1}, {0, 0}};
  for (const auto& [count, level] : levels) {
    const bridge::StatisticsMonth month{2024, 1, count, 0, {}};
    EXPECT_EQ(heat_level(&month, 10), level) << count;
  }
  EXPECT_EQ(heat_level(nullptr, 10), 0);

  Report report = Statistics::empty_report();
  // A series with no highest number shows its plain count and a full share. "Gaps" runs to 1,000
  // with seven numbers missing, hence 993; six of them are written out and the seventh is only
  // counted.
  report.series = {{"Whole", 3, 0, {}, {}}, {"Gaps", 20, 1000, {1, 2, 3, 4, 5, 6, 1000}, {}}};
  const auto rows = series_rows(report);
  EXPECT_EQ(rows[0].figures, "Cards: 3");
  EXPECT_EQ(rows[0].share, 1);
  EXPECT_EQ(rows[1].figures, "993 / 1,000");
  EXPECT_EQ(rows[1].missing, "Missing no. 1, no. 2, no. 3, no. 4, no. 5, no. 6 and others: 1");

  // Complete fields and those with no cards are dropped; the rest go from least to most filled. 2
  // of 4 and 3 of 6 tie at 50% and keep their given order.
  const auto fills =
      fill_rows({{"All", 4, 4}, {"None", 0, 0}, {"Half", 2, 4}, {"Quarter", 1, 4}, {"Also half", 3, 6}});
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].label, "Quarter");
  EXPECT_EQ(fills[1].label, "Half");
  EXPECT_EQ(fills[2].label, "Also half");
  EXPECT_EQ(fills[1].percent, "50%");
  EXPECT_EQ(fills[0].help, "“Quarter”: cards filled in: 1 of 4");

  // Seven loans are one more than the rows show, while the header still counts them all.
  for (int i = 0; i < 7; ++i)
    report.loans.push_back({"c" + std::to_string(i), "", "Bo", std::nullopt, i == 3});
  EXPECT_EQ(loans_header(report), "Cards lent: 7; overdue: 1");
  EXPECT_EQ(loan_rows(report, kNow).size(), 6u);
  EXPECT_EQ(loan_rows(report, kNow)[0].title, "Untitled");
  EXPECT_EQ(all_lent(report),
            (LentCards{phrases::stats_choose_lent(7), {"c0", "c1", "c2", "c3", "c4", "c5", "c6"}}));
  // With six loans every one has its row, so the choice of all lent cards is no longer offered.
  report.loans.pop_back();
  EXPECT_EQ(all_lent(report), std::nullopt);
  // 1990 and 2000 tie at 5, and the earlier position wins.
  report.decades = {{"1980", 2, {}}, {"1990", 5, {}}, {"2000", 5, {}}};
  EXPECT_EQ(top_decade(report), 1u);
  // The step grows so that at most seven labels are written: 8 decades at step 2 give four, 15 at
  // step 3 give five.
  EXPECT_EQ(decade_label_step(7), 1u);
  EXPECT_EQ(decade_label_step(8), 2u);
  EXPECT_EQ(decade_label_step(15), 3u);
  // A curve needs two months.
  for (const std::size_t months : {0u, 1u, 2u}) {
    report.curve.resize(months);
    EXPECT_EQ(has_curve(report), months == 2) << months;
  }
}

TEST_F(StatisticsCardsTest, FormatsWriteWholeAmountsElapsedTimeAndThinCurves) {
  EXPECT_EQ(format_amount(1234.56, "EUR"), "€1,235");
  EXPECT_EQ(format_decimal(1.2, 1), "1.2");
  // 12 and 0 cannot both belong to one run of twelve months, so an index past the end gives the
  // nearest month instead of failing.
  EXPECT_EQ(month_name(12), "December");
  EXPECT_EQ(month_name(0), "January");
  // The current day and a future one both count as 1 day. Days are written up to 44, and months
  // start at 45. The change from 719 days (23 months) to 720 (2 years) fits months of 30 days, and
  // 1,000 days are still 2 years because the remainder is cut.
  const std::vector<std::pair<std::string, std::string>> elapsed = {
      {"2026-03-01", "1 day"},     {"2026-02-28", "1 day"},   {"2026-02-27", "2 days"},
      {"2027-01-01", "1 day"},     {"2026-01-16", "44 days"}, {"2026-01-15", "1 month"},
      {"2024-03-12", "23 months"}, {"2024-03-11", "2 years"}, {"2023-06-05", "2 years"}};
  for (const auto& [day, text] : elapsed) EXPECT_EQ(elapsed_since(day, kNow), text) << day;
  for (const std::optional<std::string>& bad :
       {std::optional<std::string>(""), std::optional<std::string>("03/01/2026"),
        std::optional<std::string>()})
    EXPECT_FALSE(elapsed_since(bad, kNow));

  std::vector<bridge::StatisticsPoint> points;
  // The month field serves as a running index here, so the checks can tell which points were kept.
  for (int i = 0; i < 300; ++i) points.push_back({2000, i, 0, static_cast<double>(i)});
  const auto thinned = thin(points, 120);
  ASSERT_EQ(thinned.size(), 120u);
  EXPECT_EQ(thinned.front().month, 0);
  EXPECT_EQ(thinned.back().month, 299);
  // A limit of 1 cannot keep both the first and the last point, so the curve comes back whole, as
  // does one already shorter than its limit.
  EXPECT_EQ(thin(points, 1).size(), 300u);
  EXPECT_EQ(thin(std::vector(points.begin(), points.begin() + 60), 120).size(), 60u);
}

}  // namespace
}  // namespace quillex::app
