/*
 * Draws a rating as a line of tool buttons and keeps the lit stars, the keyboard and the
 * accessible slider in step with one number, rating_. Input leaves that number alone: a click goes
 * out through actions_.click, while keys and a screen reader's new value pass through ask to
 * actions_.set. The owner answers with show_rating, the one place that stores a new number,
 * repaints the stars and announces the change. An action that is not followed by show_rating
 * therefore leaves the row as it was.
 */
#include "Quillex5/ui/card/star_row.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

constexpr int star_side = 18;
// Room for the focus ring around the stars, inside the row.
constexpr int ring_room = 3;

// Serves both as the row's spoken value and as each star's name, so the third star of five is
// named with the same words as a rating of three.
QString rating_text(std::int64_t filled, std::int64_t total) {
  return q(phrases::card_stars_name(std::to_string(filled), std::to_string(total)));
}

// The row as a slider of whole stars from none to all.
class StarRowAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit StarRowAccessible(StarRow* row) : QAccessibleWidget(row, QAccessible::Slider) {}

  // The value interface is a second base class, so the cast has to adjust the pointer before it
  // becomes a void*. Without this case Qt would find a slider that has no value to read or set.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return rating_text(row()->rating(), row()->total());
    return QAccessibleWidget::text(kind);
  }
  QVariant currentValue() const override { return QVariant::fromValue(row()->rating()); }
  void setCurrentValue(const QVariant& value) override { row()->ask(value.toLongLong()); }
  QVariant maximumValue() const override { return QVariant::fromValue(row()->total()); }
  QVariant minimumValue() const override { return QVariant::fromValue(std::int64_t{0}); }
  QVariant minimumStepSize() const override { return QVariant::fromValue(std::int64_t{1}); }

 private:
  StarRow* row() const { return static_cast<StarRow*>(widget()); }
};

}  // namespace

StarRow::StarRow(const std::string& id, std::int64_t total, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  // The row alone is a Tab stop; a click on a star gives it the focus, as the stars take none.
  setFocusPolicy(Qt::StrongFocus);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(ring_room, ring_room, ring_room, ring_room);
  line->setSpacing(2);
  // A total of 0 or less still makes one star, which keeps total() at 1 or more and the bounds of
  // both clamps in order.
  for (std::int64_t place = 1; place <= std::max<std::int64_t>(total, 1); ++place) {
    auto* star = new QToolButton(this);
    star->setAutoRaise(true);
    star->setFocusPolicy(Qt::NoFocus);
    star->setIconSize(QSize(star_side, star_side));
    star->setFixedSize(star_side + 2, star_side + 2);
    star->setStyleSheet("QToolButton { border: none; padding: 0; }");
    star->setObjectName(q("star." + id + "." + std::to_string(place)));
    star->setAccessibleName(rating_text(place, total));
    connect(star, &QToolButton::clicked, this, [this, place] { actions_.click(place); });
    line->addWidget(star);
    stars_.push_back(star);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  accessible_roles::replace(*this, new StarRowAccessible(this));
  // rating_ starts at 0, so a first show_rating(0) returns before painting; without this call such
  // a row would have no icons.
  paint_stars();
}

void StarRow::show_rating(std::int64_t filled) {
  filled = std::clamp<std::int64_t>(filled, 0, total());
  // An unchanged rating ends here, so repeated calls from the owner neither repaint nor announce
  // anything. The clamp comes first: 7 in a row of five counts as 5.
  if (filled == rating_) return;
  rating_ = filled;
  paint_stars();
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent changed(this, QVariant::fromValue(rating_));
  QAccessible::updateAccessibility(&changed);
}

// Only asks; rating_ stays as it is until show_rating. At five of five, Right asks for 6, which is
// clamped to 5 and equals the present rating, so the action is not called.
void StarRow::ask(std::int64_t rating) {
  rating = std::clamp<std::int64_t>(rating, 0, total());
  if (rating != rating_) actions_.set(rating);
}

void StarRow::paint_stars() {
  for (std::size_t i = 0; i < stars_.size(); ++i) {
    // Indexes count from 0 and places from 1: a rating of 3 lights indexes 0, 1 and 2, the stars
    // at places 1 to 3.
    const bool lit = static_cast<std::int64_t>(i) < rating_;
    stars_[i]->setIcon(icons::icon(lit ? "star.fill" : "star",
                                   lit ? icons::star_colour(palette()) : icons::hollow_star_colour(palette()),
                                   star_side));
  }
}

void StarRow::keyPressEvent(QKeyEvent* event) {
  const bool mirrored = isRightToLeft();
  switch (event->key()) {
    case Qt::Key_Right:
      ask(rating_ + (mirrored ? -1 : 1));
      break;
    case Qt::Key_Left:
      ask(rating_ + (mirrored ? 1 : -1));
      break;
    case Qt::Key_Up:
      ask(rating_ + 1);
      break;
    case Qt::Key_Down:
      ask(rating_ - 1);
      break;
    case Qt::Key_Home:
    case Qt::Key_0:
      ask(0);
      break;
    case Qt::Key_End:
      ask(total());
      break;
    default:
      // Other keys go to the base class, which ignores them so that the parent can still handle
      // them.
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void StarRow::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole stroke inside the
  // widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void StarRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The icons are made with colours taken from the palette at that moment, so they must be made
  // again when it changes.
  if (event->type() == QEvent::PaletteChange) paint_stars();
}

}  // namespace quillex::app
