// The motion of the statistics pane on virtual time: springs that settle, a figure that counts up from zero
// and rolls to a new value, bars that grow and then follow their counts, calm landing everything at once;
// the hero figure's text at a rolled value; and the arrangement of the period bar by width.
#include "Quillex5/model/statistics/stats_motion.hpp"

#include <gtest/gtest.h>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/statistics/statistics_cards.hpp"
#include "Quillex5/model/statistics/statistics_formats.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"

namespace quillex::app {
namespace {

TEST(StatsMotion, SpringsStartAtZeroSettleExactlyAndTheDampedOnesNeverGoBack) {
  for (const Spring spring : {kFigureRoll, kBarsGrow, kBarsChange}) {
    EXPECT_EQ(spring.progress(0), 0);
    EXPECT_EQ(spring.progress(spring.settle()), 1);
    EXPECT_EQ(spring.progress(spring.settle() + 1000), 1);
    EXPECT_GT(spring.settle(), 500);
    EXPECT_LT(spring.settle(), 2500);
  }
  // Without bounce, every step moves on.
  double before = 0;
  for (double t = 10; t < kFigureRoll.settle(); t += 10) {
    EXPECT_GE(kFigureRoll.progress(t), before) << t;
    before = kFigureRoll.progress(t);
  }
  EXPECT_GT(kFigureRoll.progress(450), 0.5);
}

TEST(StatsMotion, AFigureCountsUpThenRollsFromWhereItIsAndCalmLandsAtOnce) {
  ManualScheduler clock;
  MovingValue figure;
  figure.go(120, clock.now(), kFigureRoll, false);
  EXPECT_EQ(figure.at(clock.now()), 0) << "a new figure starts from nothing";
  EXPECT_TRUE(figure.moving(clock.now()));
  clock.advance(Milliseconds(300));
  const double midway = figure.at(clock.now());
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 120);
  // A new value on the way rolls from the value shown, not from the old target.
  figure.go(60, clock.now(), kFigureRoll, false);
  EXPECT_DOUBLE_EQ(figure.at(clock.now()), midway);
  // The same value again does not restart the roll.
  clock.advance(Milliseconds(100));
  const double later = figure.at(clock.now());
  figure.go(60, clock.now(), kFigureRoll, false);
  EXPECT_DOUBLE_EQ(figure.at(clock.now()), later);
  clock.advance(Milliseconds(static_cast<std::int64_t>(kFigureRoll.settle())));
  EXPECT_EQ(figure.at(clock.now()), 60);
  EXPECT_FALSE(figure.moving(clock.now()));

  MovingValue calm;
  calm.go(120, clock.now(), kFigureRoll, true);
  EXPECT_EQ(calm.at(clock.now()), 120);
  EXPECT_FALSE(calm.moving(clock.now()));
  // A roll under way lands when calm comes.
  figure.go(500, clock.now(), kFigureRoll, false);
  figure.go(500, clock.now(), kFigureRoll, true);
  EXPECT_EQ(figure.at(clock.now()), 500);
}

TEST(StatsMotion, BarsGrowFromNothingThenFollowTheirCounts) {
  ManualScheduler clock;
  BarLengths bars;
  bars.follow({1.0, 0.5}, clock.now(), false);
  EXPECT_EQ(bars.at(clock.now()), (std::vector<double>{0, 0}));
  clock.advance(Milliseconds(static_cast<std::int64_t>(kBarsGrow.settle())));
  EXPECT_EQ(bars.at(clock.now()), (std::vector<double>{1.0, 0.5}));
  EXPECT_FALSE(bars.moving(clock.now()));
  // A change stretches and shrinks from the lengths drawn; a bar that comes grows from nothing.
  bars.follow({0.25, 1.0, 0.75}, clock.now(), false);
  EXPECT_EQ(bars.at(clock.now()), (std::vector<double>{1.0, 0.5, 0}));
  EXPECT_TRUE(bars.moving(clock.now()));
  clock.advance(Milliseconds(static_cast<std::int64_t>(kBarsChange.settle())));
  EXPECT_EQ(bars.at(clock.now()), (std::vector<double>{0.25, 1.0, 0.75}));

  BarLengths calm;
  calm.follow({1.0, 0.2}, clock.now(), true);
  EXPECT_EQ(calm.at(clock.now()), (std::vector<double>{1.0, 0.2}));
  EXPECT_FALSE(calm.moving(clock.now()));
}

TEST(StatsMotion, AHeroFigureIsWrittenAtTheValueItHasRolledTo) {
  phrases::use_locale({});
  card_display::use_locale("en_US");
  using statistics_cards::Figure;
  EXPECT_EQ(statistics_cards::figure_text(Figure::Kind::Count, 1233.6, "EUR"), "1,234");
  EXPECT_EQ(statistics_cards::figure_text(Figure::Kind::Gain, 12, "EUR"),
            "+" + statistics_formats::format_amount(12, "EUR"));
  EXPECT_EQ(statistics_cards::figure_text(Figure::Kind::Loss, -12, "EUR"),
            statistics_formats::format_amount(-12, "EUR"));
}

TEST(StatsPeriodBarLayout, TakesTheFirstArrangementThatFits) {
  using statistics_formats::PeriodBarLayout;
  // Segmented 300, menu 120, count 200, button 100, spacing 12.
  const statistics_formats::PeriodBarWidths widths{300, 120, 200, 100, 12};
  const struct {
    double width;
    PeriodBarLayout expected;
  } cases[] = {
      {624, PeriodBarLayout::SegmentedRow},    {900, PeriodBarLayout::SegmentedRow},
      {623, PeriodBarLayout::SegmentedColumn}, {312, PeriodBarLayout::SegmentedColumn},
      {311, PeriodBarLayout::MenuColumn},      {299, PeriodBarLayout::MenuColumn},
      {0, PeriodBarLayout::MenuColumn},
  };
  for (const auto& each : cases)
    EXPECT_EQ(statistics_formats::period_bar_layout(widths, each.width), each.expected) << each.width;
  // With a wide segmented picker, the menu picker keeps the row.
  const statistics_formats::PeriodBarWidths wide{500, 120, 200, 100, 12};
  EXPECT_EQ(statistics_formats::period_bar_layout(wide, 499), PeriodBarLayout::MenuRow);
  EXPECT_EQ(statistics_formats::period_bar_layout(wide, 444), PeriodBarLayout::MenuRow);
  EXPECT_EQ(statistics_formats::period_bar_layout(wide, 443), PeriodBarLayout::MenuColumn);
}

}  // namespace
}  // namespace quillex::app
