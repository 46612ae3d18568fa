/*
 * Builds the statistics pane and keeps it in step with its data. StatsView switches between a busy
 * page and a scrolled StatsContent, depending on whether a report exists, and refreshes when the
 * statistics or the rows report a change. That refresh runs down through the period bar, the
 * framed cards and the remarks, and ends with the CardColumns, which place their cards again
 * because heights may have changed. The drawn contents get the shared StatsParts and no figures
 * from here. CardColumns uses one calculation of frames both to tell its height and to place its
 * cards.
 */
#include "Quillex5/ui/statistics/stats_view.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/statistics/stats_cards.hpp"
#include "Quillex5/ui/statistics/stats_period_bar.hpp"

namespace quillex::app {

using Measure = Statistics::Measure;

// The column of the pane: the period bar, the hero card, the remarks, the cards and the today cards.
class StatsContent final : public QWidget {
 public:
  explicit StatsContent(StatsParts parts) : parts_(std::move(parts)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    bar_ = new StatsPeriodBar(parts_);
    column->addWidget(bar_);
    column->addWidget(card("stats.cardCollection", {Measure::Value, Measure::PurchasePrice, Measure::Wish},
                           StatsContentKind::Hero));
    // The remarks stand without a card frame, so they are added to painted_ here; card() does that
    // for the framed contents.
    remarks_ = make_stats_content(StatsContentKind::Remarks, parts_);
    painted_.push_back(remarks_);
    column->addWidget(remarks_);
    auto* middle = new CardColumns(340, 14);
    middle->add(card("stats.cardArrivals", {Measure::PurchaseDate}, StatsContentKind::Calendar));
    middle->add(card("stats.cardValue", {Measure::PurchaseDate, Measure::Value, Measure::PurchasePrice},
                     StatsContentKind::Curve));
    middle->add(card("stats.cardSeries", {Measure::Series, Measure::Number}, StatsContentKind::Series));
    middle->add(card("stats.cardPeople", {Measure::People}, StatsContentKind::People));
    middle->add(card("stats.cardDecades", {Measure::Year}, StatsContentKind::Decades));
    middle->add(card(
        [this] {
          // Runs whenever the card reads its title, so the title follows the field in use and
          // falls back to a general one when there is none.
          const auto fields = parts_.statistics->fields(Measure::Split);
          return q(fields.empty() ? phrases::text("stats.split")
                                  : phrases::filled("stats.cardSplit", {{"field", fields.front().label}}));
        },
        {Measure::Split}, StatsContentKind::Split));
    middle->add(card("stats.cardTop", {Measure::Value, Measure::Title}, StatsContentKind::Top));
    column->addWidget(middle);
    auto* today = new QLabel(q(phrases::text("stats.today")));
    today->setForegroundRole(QPalette::PlaceholderText);
    QFont semibold = today->font();
    semibold.setWeight(QFont::DemiBold);
    today->setFont(semibold);
    today->setContentsMargins(0, 6, 0, 0);
    column->addWidget(today);
    auto* lower = new CardColumns(340, 14);
    lower->add(card("stats.cardLoans", {Measure::Loan}, StatsContentKind::Loans));
    lower->add(card("stats.cardFields", {}, StatsContentKind::Fill));
    column->addWidget(lower);
    // Takes up the height left over in a tall window, so the cards stay together at the top.
    column->addStretch(1);
    columns_ = {middle, lower};
  }

  void refresh() {
    const SourceStatistics& statistics = *parts_.statistics;
    bar_->refresh();
    for (StatsCard* card : cards_) card->refresh();
    // Hidden without a report or when there is nothing to draw, so the column leaves no double
    // gap. The floor of 340 gives a usable answer before the first layout, when the width may
    // still be tiny.
    remarks_->setVisible(statistics.report() &&
                         remarks_->heightForWidth(std::max(remarks_->width(), 340)) > 0);
    remarks_->updateGeometry();
    // Placing the cards directly matters when the columns keep their size: no resize event would
    // come, though single cards may have grown or shrunk.
    for (CardColumns* columns : columns_) {
      columns->updateGeometry();
      columns->relayout();
    }
    layout()->invalidate();
  }

  const std::vector<StatsCard*>& cards() const { return cards_; }
  StatsPeriodBar* period_bar() const { return bar_; }
  void set_still(bool still) {
    bar_->set_still(still);
    for (PaintedContent* content : painted_) content->set_still(still);
  }
  bool moving() const {
    return std::ranges::any_of(painted_, [](const PaintedContent* content) { return content->moving(); });
  }

 private:
  // Enters the content in painted_, for stillness and motion, and the frame in cards_, for
  // refreshing. The object name carries the kind's number, so the calendar card is "statsCard2".
  StatsCard* card(std::function<QString()> title, std::vector<Measure> measures, StatsContentKind kind) {
    PaintedContent* content = make_stats_content(kind, parts_);
    painted_.push_back(content);
    auto* made = new StatsCard(parts_, std::move(title), std::move(measures), content);
    made->setObjectName(QString("statsCard%1").arg(static_cast<int>(kind)));
    cards_.push_back(made);
    return made;
  }
  // Keeps only the pointer to the key, which must therefore outlive the card, as a string literal
  // does.
  StatsCard* card(const char* key, std::vector<Measure> measures, StatsContentKind kind) {
    return card([key] { return q(phrases::text(key)); }, std::move(measures), kind);
  }

  StatsParts parts_;
  StatsPeriodBar* bar_ = nullptr;
  PaintedContent* remarks_ = nullptr;
  std::vector<PaintedContent*> painted_;
  std::vector<StatsCard*> cards_;
  std::vector<CardColumns*> columns_;
};

StatsView::StatsView(StatsParts parts) : parts_(std::move(parts)) {
  setObjectName("statsView");
  pages_ = new QStackedLayout(this);
  progress_ = new QWidget;
  auto* centred = new QVBoxLayout(progress_);
  auto* busy = new QProgressBar;
  // An empty range makes the bar show activity without a percentage.
  busy->setRange(0, 0);
  busy->setMaximumWidth(160);
  centred->addStretch(1);
  centred->addWidget(busy, 0, Qt::AlignCenter);
  centred->addStretch(1);
  pages_->addWidget(progress_);
  scroll_ = new QScrollArea;
  // The content follows the viewport's width, from which the columns are counted, up to the
  // maximum set below.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Tab goes to the statistics' controls, the scroll following it; the wheel and the scroll bar move them.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setBackgroundRole(QPalette::Window);
  content_ = new StatsContent(parts_);
  content_->setMaximumWidth(1400);
  scroll_->setWidget(content_);
  pages_->addWidget(scroll_);
  // Observing starts after the pages and the content exist, since both callbacks use them.
  tokens_ = {parts_.statistics->observe([this](StatisticsChanges) { refresh(); }),
             parts_.rows->observe([this](RowsChanges) { refresh(); })};
  // Picks the page for a report that may already be there, without waiting for a change.
  refresh();
}

void StatsView::set_still(bool still) { content_->set_still(still); }

bool StatsView::moving() const { return content_->moving(); }

void StatsView::refresh() {
  const bool ready = parts_.statistics->report().has_value();
  pages_->setCurrentWidget(ready ? static_cast<QWidget*>(scroll_) : progress_);
  if (ready) content_->refresh();
}

// Solves n * minimum + (n - 1) * spacing <= width for n. With 340 and 14, a width of 693 gives one
// column and 694 gives two. The result is at least 1, so frames() can divide by it.
int CardColumns::columns(int width, int minimum, int spacing) {
  const int count = (width + spacing) / (minimum + spacing);
  return count < 2 ? 1 : count;
}

CardColumns::CardColumns(int minimum, int spacing) : minimum_(minimum), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The order of adding is the order in which frames() hands out places.
void CardColumns::add(QWidget* card) {
  card->setParent(this);
  cards_.push_back(card);
}

// Each column's running height includes the gap after its last card, so it is the top of the next
// one. At width 708 two columns of 347 start at x 0 and 361; cards 200 and 100 high fill the first
// row, and a third goes to the second column at y 114.
std::vector<QRect> CardColumns::frames(int width) const {
  const int count = columns(width, minimum_, spacing_);
  const int column_width = (width - (count - 1) * spacing_) / count;
  std::vector<int> heights(static_cast<std::size_t>(count), 0);
  std::vector<QRect> placed;
  for (QWidget* card : cards_) {
    // Among equal heights the first is found, so ties go to the left and the first card lands at
    // the top left.
    const auto shortest = static_cast<std::size_t>(std::ranges::min_element(heights) - heights.begin());
    const int height = card->heightForWidth(column_width);
    placed.emplace_back(static_cast<int>(shortest) * (column_width + spacing_), heights[shortest],
                        column_width, height);
    heights[shortest] += height + spacing_;
  }
  return placed;
}

int CardColumns::heightForWidth(int width) const {
  int bottom = 0;
  // QRect's bottom() is one less than top plus height, hence the 1. Reading the frames leaves out
  // the gap after the last card, and no cards give 0.
  for (const QRect& frame : frames(std::max(width, 10))) bottom = std::max(bottom, frame.bottom() + 1);
  return bottom;
}

void CardColumns::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// frames() returns one frame per card in the same order, so one index serves both lists.
void CardColumns::relayout() {
  const auto placed = frames(width());
  for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setGeometry(placed[i]);
}

}  // namespace quillex::app
