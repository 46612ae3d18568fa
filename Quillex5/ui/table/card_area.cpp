// The card area: cards, pane edge and card pane, and the window's passing message.
#include "Quillex5/ui/table/card_area.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "Quillex5/ui/announcements.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

std::optional<double> stored_width(const core_services::Preferences& defaults) {
  const auto text = defaults.text(CardArea::width_key);
  if (!text) return std::nullopt;
  double width = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), width);
  if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(width))
    return std::nullopt;
  return width;
}

}  // namespace

PaneEdge::PaneEdge(std::function<double()> width, std::function<void(double)> resize, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), resize_(std::move(resize)) {
  setObjectName("paneEdge");
  setFixedWidth(9);
  setCursor(Qt::SizeHorCursor);
  setAttribute(Qt::WA_Hover);
}

void PaneEdge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(width() / 2, 0, 1, height()), palette().color(QPalette::Mid));
}

void PaneEdge::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_at_ = event->globalPosition().x();
  event->accept();
}

void PaneEdge::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_at_) return QWidget::mouseMoveEvent(event);
  if (const auto proposed = drag_.moved(width_(), event->globalPosition().x() - *pressed_at_))
    resize_(*proposed);
  event->accept();
}

void PaneEdge::mouseReleaseEvent(QMouseEvent* event) {
  pressed_at_.reset();
  drag_.end();
  event->accept();
}

ToastLabel::ToastLabel(std::shared_ptr<const Writing> writing, QWidget* over)
    : QLabel(over->window()), writing_(std::move(writing)), over_(over) {
  setObjectName("toast");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setMargin(8);
  setStyleSheet(
      "QLabel#toast { background: palette(window); border: 1px solid rgba(0,0,0,50); border-radius: 22px;"
      " padding-left: 10px; padding-right: 10px; }");
  QFont font = this->font();
  font.setWeight(QFont::Medium);
  setFont(font);
  setMinimumHeight(44);
  setMaximumHeight(fontMetrics().lineSpacing() * 3 + 28);
  fade_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(fade_);
  fading_ = new QPropertyAnimation(fade_, "opacity", this);
  fading_->setDuration(200);
  fading_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fading_, &QPropertyAnimation::finished, this, [this] {
    if (!writing_->toast()) hide();
  });
  over_->installEventFilter(this);
  tokens_ = {writing_->observe([this](WritingChanges changed) {
    if (changed.has(WritingChange::Toast)) follow();
  })};
  hide();
}

void ToastLabel::follow() {
  const auto& text = writing_->toast();
  if (text) {
    setText(QString::fromUtf8("\u24d8  ") + q(*text));
    place();
    show();
    raise();
  }
  fading_->stop();
  fading_->setStartValue(fade_->opacity());
  fading_->setEndValue(text ? 1.0 : 0.0);
  fading_->start();
}

// Told once the message shows, and again for the same message: each announcement is spoken.
void ToastLabel::announce(const std::string& text) { app::announce(*this, q(text)); }

void ToastLabel::place() {
  const QRect area(over_->mapTo(parentWidget(), QPoint(0, 0)), over_->size());
  const int width = std::min(area.width() - 32, std::max(200, sizeHint().width()));
  const int height = std::clamp(heightForWidth(width), minimumHeight(), maximumHeight());
  setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - 16 - height, width, height);
}

bool ToastLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == over_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
    place();
  return QLabel::eventFilter(watched, event);
}

CardArea::CardArea(QWidget* cards, CardPane* pane, std::shared_ptr<core_services::Preferences> defaults)
    : defaults_(std::move(defaults)), cards_(cards), pane_(pane) {
  setObjectName("cardArea");
  if (defaults_)
    if (const auto kept = stored_width(*defaults_)) width_ = *kept;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  edge_ = new PaneEdge([this] { return shown_; }, [this](double proposed) { propose_width(proposed); }, this);
  row->addWidget(cards, 1);
  row->addWidget(edge_);
  row->addWidget(pane_);
  // The cards may be laid out narrower than their contents ask, which the area allows only when its window
  // has no more room: else the layout, short of room, would push the pane past the area's right edge.
  cards_->setMinimumWidth(1);
  // A larger font or new controls in the cards' header change what the cards need.
  cards_->installEventFilter(this);
  measure_cards();
}

// The pane never makes the area wider than its window: narrower, the pane yields down to its least width.
// The cards keep what their contents need in the window's font, so that the pane is never pushed past the
// area's right edge; the window folds its sidebar before the area would be narrower than that.
void CardArea::measure_cards() {
  cards_least_ = std::max(cards_and_edge_width, static_cast<double>(cards_->minimumSizeHint().width() + 1));
  set_room(room_);
}

int CardArea::least_width() const {
  return static_cast<int>(std::lround(least_card_width + cards_least_)) + edge_->width() - 1;
}

void CardArea::set_room(int room) {
  room_ = room;
  const int pane_and_edge = static_cast<int>(least_card_width) + edge_->width() + 1;
  setMinimumWidth(std::max(pane_and_edge, std::min(least_width(), room)));
  apply_width();
}

bool CardArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cards_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
                            event->type() == QEvent::StyleChange))
    measure_cards();
  return QWidget::eventFilter(watched, event);
}

void CardArea::show_pane(bool shown) {
  pane_->setVisible(shown);
  edge_->setVisible(shown);
}

// The edge is a strip wider than the one-point line it stands for: the rest of it comes off the width.
double CardArea::detail_width() const { return width() - (edge_->width() - 1); }

void CardArea::propose_width(double proposed) {
  width_ = bounded_card_width(proposed, detail_width(), cards_least_);
  apply_width();
  if (defaults_) defaults_->set_text(width_key, std::to_string(static_cast<long long>(std::lround(width_))));
}

void CardArea::apply_width() {
  shown_ = bounded_card_width(width_, detail_width(), cards_least_);
  pane_->setFixedWidth(static_cast<int>(std::lround(shown_)));
}

void CardArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  apply_width();
}

}  // namespace quillex::app
