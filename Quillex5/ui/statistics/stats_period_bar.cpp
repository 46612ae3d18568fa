// The period bar of the statistics pane.

#include "Quillex5/ui/statistics/stats_period_bar.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

using statistics_formats::PeriodBarLayout;
using Period = Statistics::Period;

namespace {

// Also handed to period_bar_layout() along with the widths, so the arrangement is chosen with the
// same gap that place() puts between the items.
constexpr int kPeriodSpacing = 12;
constexpr int kPeriodLines = 8;

// Takes the larger of the two hints in each direction, so a control is not placed smaller than its
// minimum hint.
QSize hinted(const QWidget* widget) { return widget->sizeHint().expandedTo(widget->minimumSizeHint()); }

// A label's text on one line.
QSize one_line(const QLabel* label) {
  // Measured from the font and the text, because a label that wraps words hints at the size of a
  // wrapped block, and refresh() turns wrapping on for the count.
  const QFontMetrics metrics(label->font());
  return {metrics.horizontalAdvance(label->text()) + 2, metrics.height()};
}

}  // namespace

StatsPeriodBar::StatsPeriodBar(StatsParts parts) : parts_(std::move(parts)) {
  setObjectName("statsPeriodBar");
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const QString help = q(phrases::text("stats.periodHelp"));
  segmented_ = new QWidget(this);
  segmented_->setObjectName("statsPeriodSegments");
  segmented_->setToolTip(help);
  auto* row = new QHBoxLayout(segmented_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  menu_ = new QComboBox(this);
  menu_->setObjectName("statsPeriod");
  menu_->setToolTip(help);
  menu_->setAccessibleName(q(phrases::text("stats.period")));
  // The position in all_periods becomes both the button's id and the menu's row, so either control
  // hands choose() the same number for the same period.
  for (std::size_t i = 0; i < Statistics::all_periods.size(); ++i) {
    const QString name = q(SourceStatistics::period_name(Statistics::all_periods[i]));
    auto* segment = new QToolButton(segmented_);
    segment->setText(name);
    segment->setCheckable(true);
    segment->setAutoRaise(false);
    group_->addButton(segment, static_cast<int>(i));
    row->addWidget(segment);
    segments_.push_back(segment);
    menu_->addItem(name);
  }
  // Both signals answer the user's choice, not setChecked() or setCurrentIndex(), so refresh() can
  // set the controls without coming back into choose().
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { choose(static_cast<std::size_t>(id)); });
  connect(menu_, &QComboBox::activated, this, [this](int index) { choose(static_cast<std::size_t>(index)); });
  name_ = new QLabel(this);
  QFont semibold = name_->font();
  semibold.setWeight(QFont::DemiBold);
  name_->setFont(semibold);
  count_ = new QLabel(this);
  count_->setObjectName("statsCount");
  count_->setForegroundRole(QPalette::PlaceholderText);
  fields_ = new QPushButton(icons::icon("wand.and.stars"), q(phrases::text("stats.yourFields")), this);
  fields_->setObjectName("statsYourFields");
  fields_->setToolTip(q(phrases::text("stats.yourFieldsHelp")));
  connect(fields_, &QPushButton::clicked, this,
          [this] { parts_.review->propose(parts_.review->source_families()); });
  refresh();
}

// A menu index of -1 becomes a huge std::size_t here and is turned away by the bound.
void StatsPeriodBar::choose(std::size_t period) {
  if (period >= Statistics::all_periods.size()) return;
  parts_.statistics->choose_period(Statistics::all_periods[period]);
  refresh();
}

void StatsPeriodBar::set_still(bool still) {
  still_ = still;
  refresh();
}

void StatsPeriodBar::refresh() {
  const SourceStatistics& statistics = *parts_.statistics;
  // The kind's number serves as button id and menu row, which requires all_periods to list the
  // kinds in the order of their numbers.
  const auto current = static_cast<int>(static_cast<Period::Kind>(statistics.period()));
  if (QAbstractButton* segment = group_->button(current)) segment->setChecked(true);
  menu_->setCurrentIndex(current);
  name_->setText(q(SourceStatistics::period_name(statistics.period())));
  count_->setText(q(statistics.count_text()));
  updateGeometry();
  // The labels have their new texts by now, which place() needs since it measures them.
  const Placed placed = place(width());
  arrangement_ = placed.arrangement;
  // Only the stacked arrangement reserves height for a wrapped count; the others give it a single
  // line.
  count_->setWordWrap(!still_ && arrangement_ == PeriodBarLayout::MenuColumn);
  // A widget shows exactly when the arrangement gave it a frame: in a menu row, for instance, the
  // segments and the period's name are hidden.
  for (QWidget* widget : std::initializer_list<QWidget*>{segmented_, menu_, name_, count_, fields_})
    widget->setVisible(
        std::ranges::any_of(placed.frames, [widget](const auto& f) { return f.first == widget; }));
  for (const auto& [widget, frame] : placed.frames) widget->setGeometry(frame);
}

// Works out frames without moving any widget, so heightForWidth() can ask about widths the bar
// does not have.
StatsPeriodBar::Placed StatsPeriodBar::place(int width) const {
  Placed placed;
  const QSize count = one_line(count_);
  const QSize button = hinted(fields_);
  // Puts the items side by side from the left edge, centred on the tallest, and returns that
  // height. With items 200x30 and 80x20 at top 0, the second lands at x 212, y 5.
  const auto line = [&](std::initializer_list<std::pair<QWidget*, QSize>> items, int top) {
    int height = 0;
    for (const auto& item : items) height = std::max(height, item.second.height());
    int x = 0;
    for (const auto& [widget, size] : items) {
      placed.frames.emplace_back(widget,
                                 QRect(x, top + (height - size.height()) / 2, size.width(), size.height()));
      x += size.width() + kPeriodSpacing;
    }
    return height;
  };
  // A still picture skips the choice by width, so its arrangement keeps the default value.
  if (still_) {
    placed.height = line({{name_, one_line(name_)}, {count_, count}}, 0);
    return placed;
  }
  const QSize segmented = hinted(segmented_);
  const QSize menu = hinted(menu_);
  placed.arrangement = statistics_formats::period_bar_layout(
      {double(segmented.width()), double(menu.width()), double(count.width()), double(button.width()),
       double(kPeriodSpacing)},
      width);
  switch (placed.arrangement) {
    case PeriodBarLayout::SegmentedRow:
      placed.height = line({{segmented_, segmented}, {count_, count}, {fields_, button}}, 0);
      break;
    case PeriodBarLayout::SegmentedColumn: {
      // The second line starts below the first and its gap: segments 30 high put it at 38.
      const int top = line({{segmented_, segmented}}, 0) + kPeriodLines;
      placed.height = top + line({{count_, count}, {fields_, button}}, top);
      break;
    }
    case PeriodBarLayout::MenuRow:
      placed.height = line({{menu_, menu}, {count_, count}, {fields_, button}}, 0);
      break;
    case PeriodBarLayout::MenuColumn: {
      int top = line({{menu_, menu}}, 0) + kPeriodLines;
      // The count wraps within the width.
      const int wrapped =
          QFontMetrics(count_->font())
              .boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, count_->text())
              .height();
      // The count takes the whole width and at least one line's height, so an empty text still
      // keeps its place.
      placed.frames.emplace_back(count_,
                                 QRect(0, top, std::max(width, 1), std::max(wrapped, count.height())));
      top += std::max(wrapped, count.height()) + kPeriodLines;
      placed.height = top + line({{fields_, button}}, top);
      break;
    }
  }
  return placed;
}

int StatsPeriodBar::heightForWidth(int width) const { return place(width).height; }

QSize StatsPeriodBar::sizeHint() const { return {600, heightForWidth(600)}; }

// The bar has no layout of its own, so a new width means choosing the arrangement and placing the
// children again.
void StatsPeriodBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

}  // namespace quillex::app
