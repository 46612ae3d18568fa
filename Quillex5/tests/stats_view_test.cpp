// The statistics pane in a collection window, offscreen: the View menu shows it in place of the panes, the
// period bar and the field menu change what it reads, a click on a statistic chooses its cards, the fields
// button opens the review of field roles, and the decade chart keeps its texts inside its card.
#include "Quillex5/ui/statistics/stats_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/statistics/statistics_cards.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_view.hpp"
#include "Quillex5/ui/roles/role_proposal_sheet.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/statistics/stats_cards.hpp"
#include "Quillex5/ui/statistics/stats_period_bar.hpp"
#include "Quillex5/ui/table/pane_area.hpp"
#include "Quillex5/ui/window/collection_window.hpp"

namespace quillex::app {
namespace {

class StatsViewTest : public DemoWindowTest {
 protected:
  StatsViewTest() : DemoWindowTest("stats", 30, 1200, 800) {}
  SourceStatistics& statistics() { return model().part<SourceStatistics>(); }
  QAction* view_action(const char* name) { return window_->findChild<QAction*>(name); }

  // The contrast of the hero's gain or loss over its card, on the palette the application has when the
  // statistics are first shown: the figure's own pen is its strongest red or green pixel; the sparkline
  // beside it is blue.
  double hero_figure_contrast() {
    EXPECT_WAIT_FOR(
        model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30, 10000);
    statistics().set_shown(true);
    EXPECT_WAIT_FOR(statistics().report(), 10000);
    EXPECT_TRUE(statistics().report() && statistics().report()->gain)
        << "the demo collection has prices paid and worth";
    StatsView* pane = window_->pane_area()->statistics();
    pane->set_still(true);
    auto* hero =
        pane->findChild<StatsCard*>(QString("statsCard%1").arg(static_cast<int>(StatsContentKind::Hero)));
    EXPECT_TRUE(hero);
    if (!hero) return 0;
    QWidget* content = hero->content();
    EXPECT_WAIT_FOR(content->isVisible() && content->height() > 0, 5000);
    const QColor card = content->palette().color(QPalette::Base);
    const QImage picture = content->grab().toImage();
    double strongest = 0;
    for (int y = 0; y < std::min(picture.height(), 40); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        const double hue = pixel.hsvHueF();
        if (pixel.hsvSaturationF() < 0.35 || (hue > 0.45 && hue < 0.9)) continue;
        strongest = std::max(strongest, contrast_over(pixel, card));
      }
    return strongest;
  }
};

TEST_F(StatsViewTest, TheViewMenuShowsThePaneWhoseControlsChangeWhatItReads) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  QAction* show = view_action("statistics");
  ASSERT_TRUE(show);
  ASSERT_TRUE(show->isEnabled());
  show->trigger();
  WAIT_FOR(window_->pane_area()->shown() == PaneArea::Shown::Statistics && statistics().report(), 10000);
  EXPECT_TRUE(show->isChecked());
  EXPECT_EQ(statistics().report()->count, 30);

  StatsView* pane = window_->pane_area()->statistics();
  auto* period = pane->findChild<QComboBox*>("statsPeriod");
  ASSERT_TRUE(period);
  EXPECT_EQ(period->count(), 4);
  EXPECT_EQ(period->currentText().toStdString(), "All");
  const auto count = period->parentWidget()->findChildren<QLabel*>();
  EXPECT_NE(
      std::ranges::find_if(count, [](QLabel* label) { return label->text() == "Cards in the list: 30"; }),
      count.end());
  const auto before = statistics().generation();
  period->setCurrentIndex(2);
  emit period->activated(2);
  WAIT_FOR(statistics().generation() == before + 1, 10000);
  EXPECT_EQ(model().rows().view_settings().period, "thisYear");

  // The period bar takes the first arrangement that fits its width; a still picture keeps the name and count.
  auto* bar = dynamic_cast<StatsPeriodBar*>(pane->findChild<QWidget*>("statsPeriodBar"));
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->segments()[2]->isChecked());
  bar->resize(2000, bar->heightForWidth(2000));
  EXPECT_EQ(bar->arrangement(), statistics_formats::PeriodBarLayout::SegmentedRow);
  EXPECT_TRUE(bar->segments().front()->isVisible());
  EXPECT_FALSE(bar->menu()->isVisible());
  bar->resize(150, bar->heightForWidth(150));
  EXPECT_EQ(bar->arrangement(), statistics_formats::PeriodBarLayout::MenuColumn);
  EXPECT_FALSE(bar->segments().front()->isVisible());
  EXPECT_TRUE(bar->menu()->isVisible());
  EXPECT_GT(bar->heightForWidth(150), bar->heightForWidth(2000));
  pane->set_still(true);
  EXPECT_FALSE(bar->menu()->isVisible());
  EXPECT_FALSE(bar->fields_button()->isVisible());
  EXPECT_TRUE(bar->count()->isVisible());
  pane->set_still(false);
  // The figures and bars settle.
  WAIT_FOR(!pane->moving(), 5000);

  // The split card's field menu reads another field, and its title follows.
  auto* split =
      pane->findChild<StatsCard*>(QString("statsCard%1").arg(static_cast<int>(StatsContentKind::Split)));
  ASSERT_TRUE(split);
  QMenu* menu = split->field_menu()->menu();
  emit menu->aboutToShow();
  QMenu* sub = menu->actions().front()->menu();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->title().toStdString(), "Breakdown: Langue");
  QAction* format = nullptr;
  for (QAction* entry : sub->actions())
    if (entry->text() == "Format") format = entry;
  ASSERT_TRUE(format);
  format->trigger();
  WAIT_FOR(statistics().generation() == before + 2, 10000);
  EXPECT_EQ(statistics().fields(Statistics::Measure::Split).front().label, "Format");
  EXPECT_EQ(split->findChildren<QLabel*>().front()->text().toStdString(), "By “Format”");

  // The fields button opens the review of the roles, which Cancel closes.
  auto* fields = pane->findChild<QPushButton*>("statsYourFields");
  ASSERT_TRUE(fields);
  fields->click();
  RoleProposalSheet* sheet = window_->role_sheet();
  WAIT_FOR(sheet->isVisible() && model().part<RoleReview>().proposals() &&
               !model().part<RoleReview>().proposals()->working,
           10000);
  EXPECT_FALSE(sheet->save_button()->isEnabled());
  sheet->reject();
  WAIT_FOR(!model().part<RoleReview>().proposals() && !sheet->isVisible(), 5000);

  show->trigger();
  WAIT_FOR(window_->pane_area()->shown() == PaneArea::Shown::Panes, 5000);
}

// A language model on this computer that finds no field.
class FindingNothing final : public core_services::RoleModel::LanguageModel {
 public:
  std::optional<core_services::RoleModel::Unavailable> unavailable() const override { return std::nullopt; }
  std::expected<std::string, std::string> respond(const std::string&, const std::string&,
                                                  const core_services::RoleModel::AnswerFormat&) override {
    return std::string("aucun");
  }
};

// With a model on this computer, the review of the fields offers its search, saying where it runs.
TEST_F(StatsViewTest, TheFieldsReviewOffersTheSearchOnThisComputer) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  model().part<RoleReview>().set_language_model(std::make_shared<FindingNothing>());
  statistics().set_shown(true);
  WAIT_FOR(window_->pane_area()->shown() == PaneArea::Shown::Statistics, 10000);
  auto* fields = window_->pane_area()->statistics()->findChild<QPushButton*>("statsYourFields");
  ASSERT_TRUE(fields);
  fields->click();
  RoleProposalSheet* sheet = window_->role_sheet();
  WAIT_FOR(sheet->isVisible() && model().part<RoleReview>().proposals() &&
               !model().part<RoleReview>().proposals()->working && sheet->search_button(),
           10000);
  EXPECT_EQ(sheet->search_button()->toolTip().toStdString(),
            "Search, on this computer, for a field for what is left empty: nothing leaves this computer");
  sheet->reject();
  WAIT_FOR(!model().part<RoleReview>().proposals() && !sheet->isVisible(), 5000);
}

TEST_F(StatsViewTest, AClickOnAMonthChoosesItsCardsAndLeavesThePane) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  statistics().set_shown(true);
  WAIT_FOR(statistics().report() && !statistics().report()->months.empty(), 10000);
  StatsView* pane = window_->pane_area()->statistics();
  auto* calendar =
      pane->findChild<StatsCard*>(QString("statsCard%1").arg(static_cast<int>(StatsContentKind::Calendar)));
  ASSERT_TRUE(calendar);
  auto* grid = calendar->findChild<QWidget*>("statsContent");
  ASSERT_TRUE(grid);
  WAIT_FOR(grid->isVisible() && grid->height() > 0, 5000);
  // Drawing the grid places its cells.
  grid->grab();
  // The cells of the most recent year start below the caption and the initials, after the year's column.
  const auto& month = statistics().report()->months;
  std::int64_t latest = 0;
  for (const auto& entry : month) latest = std::max(latest, entry.year);
  const auto first = std::ranges::find_if(month, [&](const auto& entry) { return entry.year == latest; });
  ASSERT_NE(first, month.end());
  bool chosen = false;
  for (int x = 0; x < grid->width() && !chosen; x += 4) {
    for (int y = 0; y < 80 && !chosen; y += 3) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), grid->mapToGlobal(QPointF(x, y)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(grid, &press);
      chosen = !statistics().shown();
    }
  }
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(model().chosen().selected().empty());
  WAIT_FOR(window_->pane_area()->shown() == PaneArea::Shown::Panes, 5000);
}

// The hero's sparkline is painted, yet a screen reader finds a chart there, named by what it shows.
TEST_F(StatsViewTest, TheHeroSparklineReadsAsANamedChart) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  statistics().set_shown(true);
  WAIT_FOR(statistics().report() && statistics_cards::has_curve(*statistics().report()), 10000);
  StatsView* pane = window_->pane_area()->statistics();
  auto* hero =
      pane->findChild<StatsCard*>(QString("statsCard%1").arg(static_cast<int>(StatsContentKind::Hero)));
  ASSERT_TRUE(hero);
  auto* content = hero->findChild<QWidget*>("statsContent");
  ASSERT_TRUE(content);
  WAIT_FOR(content->isVisible() && content->height() > 0, 5000);
  content->grab();
  auto* sparkline = content->findChild<QWidget*>("heroSparkline");
  ASSERT_TRUE(sparkline);
  EXPECT_TRUE(sparkline->isVisible());
  EXPECT_FALSE(sparkline->geometry().isEmpty());
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sparkline);
  EXPECT_EQ(read->role(), QAccessible::Chart);
  EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "The collection's value over the months");
  EXPECT_NE(QAccessible::queryAccessibleInterface(content)->indexOfChild(read), -1);
}

// On the default light palette, the one every user has at first, the demo's gain is darkened from its pale
// green until it reads on its white card.
TEST_F(StatsViewTest, OnTheDefaultLightPaletteTheGainReadsOnItsCard) {
  EXPECT_GE(hero_figure_contrast(), 4.5);
}

// On a dark card the hero's gain or loss, green or red, is written lighter until it reads.
TEST_F(StatsViewTest, OnADarkPaletteTheGainOrLossReadsOnItsCard) {
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35));
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
    dark.setColor(role, QColor(0x35, 0x35, 0x35));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(role, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  QApplication::setPalette(dark);
  EXPECT_GE(hero_figure_contrast(), 4.5);
  QApplication::setPalette(before);
}

// The fields button opens the review of the roles, its title after its symbol.
TEST_F(StatsViewTest, TheReviewOfRolesShowsItsSymbolBeforeItsTitle) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  statistics().set_shown(true);
  WAIT_FOR(statistics().report(), 10000);
  auto* fields = window_->pane_area()->statistics()->findChild<QPushButton*>("statsYourFields");
  ASSERT_TRUE(fields);
  fields->click();
  RoleProposalSheet* sheet = window_->role_sheet();
  WAIT_FOR(sheet->isVisible(), 10000);
  auto* symbol = sheet->findChild<QLabel*>("titleSymbol");
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol->isVisible());
  EXPECT_FALSE(symbol->pixmap().isNull());
  QLabel* title = nullptr;
  for (QLabel* label : sheet->findChildren<QLabel*>())
    if (label->text().toStdString() == phrases::text("roles.title")) title = label;
  ASSERT_TRUE(title);
  EXPECT_LT(symbol->geometry().right(), title->geometry().left());
  EXPECT_LT(std::abs(symbol->geometry().center().y() - title->geometry().center().y()), 4);
  sheet->reject();
  WAIT_FOR(!model().part<RoleReview>().proposals() && !sheet->isVisible(), 5000);
}

// Under a larger desktop font and in a narrow card, the count over the tallest column and the first and last
// columns' labels stay whole: no text reaches the content's top, left or right edge.
TEST_F(StatsViewTest, TheDecadeChartKeepsItsTextsInsideItsCard) {
  WAIT_FOR(model().rows().source() && !model().rows().loading() && model().rows().shown().size() == 30,
           10000);
  statistics().set_shown(true);
  WAIT_FOR(statistics().report() && statistics().report()->decades.size() >= 2, 10000);
  StatsView* pane = window_->pane_area()->statistics();
  pane->set_still(true);
  auto* card =
      pane->findChild<StatsCard*>(QString("statsCard%1").arg(static_cast<int>(StatsContentKind::Decades)));
  ASSERT_TRUE(card);
  QWidget* chart = card->content();
  QFont large = chart->font();
  large.setPointSizeF(13);
  chart->setFont(large);
  const QColor background = chart->palette().color(chart->backgroundRole());
  const auto inked = [&](const QImage& picture, int x, int y) {
    return std::abs(qGray(picture.pixel(x, y)) - qGray(background.rgb())) > 60;
  };
  for (const int width : {140, 200, 420}) {
    chart->resize(width, chart->heightForWidth(width));
    const QImage picture = chart->grab().toImage();
    const int right = picture.width() - 1;
    for (int y = 0; y < picture.height(); ++y) {
      EXPECT_FALSE(inked(picture, 0, y)) << width << ": left edge at " << y;
      EXPECT_FALSE(inked(picture, right, y)) << width << ": right edge at " << y;
    }
    for (int x = 0; x < picture.width(); ++x) EXPECT_FALSE(inked(picture, x, 0)) << width << ": top at " << x;
  }
}

}  // namespace
}  // namespace quillex::app
