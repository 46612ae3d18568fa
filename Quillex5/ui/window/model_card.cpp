/*
 * Lays cards out in a scrolling grid and paints them with eased hover and selection. The function
 * that adds a card stores its title, detail, picture and a ready-made shadow image on the list
 * item, and painting reads them back by role. On a resize the grid works out columns and card
 * width, hands the width to its delegate, then takes the cell height from the delegate's size
 * hint, so the delegate must exist before the first fit. Pointer and selection changes set targets
 * in a per-card record of motion; the frame callback repaints the viewport and asks for more
 * frames while a card is still moving.
 */
#include "Quillex5/ui/window/model_card.hpp"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include "Quillex5/ui/colours.hpp"
#include "Quillex5/ui/icons.hpp"

namespace quillex::app::model_card {
namespace {

// Item data under these roles is written when a card is added and read back in paint.
constexpr int kDetailRole = Qt::UserRole + 20;
constexpr int kPictureRole = Qt::UserRole + 21;
constexpr int kShadeRole = Qt::UserRole + 22;

// The grid's margins at its sides and ends, and the space between its cards.
constexpr int kGridSide = 24;
constexpr int kGridEnd = 8;
constexpr int kGridSpacing = 18;

constexpr double kRadius = 12;
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kLineGap = 3;

QFont title_font(QFont font) {
  font.setBold(true);
  return font;
}

// Two points smaller than the view's font but at least 7: 10 gives 8, and 8 gives 7. A font sized
// in pixels reports -1 point and so also gets 7.
QFont detail_font(QFont font) {
  font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
  return font;
}

// The picture's shadow follows its own outline: its shape in black, blurred by a trip through a small copy.
QImage shade_of(const QImage& picture) {
  // A card without a picture gets a null shade, and paint then draws the placeholder icon and uses
  // neither image.
  if (picture.isNull()) return {};
  // A third of the size the picture is painted at: a 400 by 400 picture fits the box as 112 by
  // 112, and its shade is 37 by 37. The floor of 1 by 1 keeps a very long, thin picture from
  // rounding to an empty image, which a painter could not open.
  const QSize small =
      (QSizeF(picture.size()).scaled(160, 112, Qt::KeepAspectRatio) / 3).toSize().expandedTo({1, 1});
  QImage shade = picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter tint(&shade);
  // SourceIn keeps the shade's own alpha and replaces its colour, so opaque pixels become black at
  // alpha 46 and clear ones stay clear.
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(shade.rect(), QColor(0, 0, 0, 46));
  return shade;
}

// A soft shadow under a rounded rectangle: rings of falling strength out to the radius.
void soft_shadow(QPainter& painter, const QRectF& card, double strength, double radius, double down) {
  // At least one ring, so the divisions by the count below hold even for a tiny radius.
  const int rings = std::max(1, static_cast<int>(radius + 0.5));
  painter.setPen(Qt::NoPen);
  for (int ring = rings; ring >= 1; --ring) {
    const double grow = radius * ring / rings;
    // The factor 2 / (rings + 1) makes the alphas add up to about strength * 255, whatever the
    // number of rings. With strength 0.06 and radius 3 the rings get 2.55, 5.1 and 7.65 from the
    // outside in, 15.3 together, each cut to a whole number when drawn. The rings overlap, so the
    // shadow is darkest near the card.
    const double alpha = strength * 255 * 2 / (rings + 1) * (1 - static_cast<double>(ring - 1) / rings);
    painter.setBrush(QColor(0, 0, 0, std::clamp(static_cast<int>(alpha), 0, 255)));
    const QRectF ring_rect = card.adjusted(-grow / 2, -grow / 2 + down, grow / 2, grow / 2 + down);
    painter.drawRoundedRect(ring_rect, kRadius + grow / 2, kRadius + grow / 2);
  }
}

// The detail on at most two lines, the second ending in an ellipsis when the text goes on.
void draw_detail(QPainter& painter, const QString& text, const QFont& font, const QRectF& area) {
  const QFontMetricsF metrics(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  double y = area.top();
  for (int line_number = 0; line_number < 2; ++line_number) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(area.width());
    // Text that ends exactly with the second line is not cut; an ellipsis is needed only when
    // characters remain after it.
    const bool last = line_number == 1 && line.textStart() + line.textLength() < text.size();
    if (last) {
      // Elides everything from the second line's start, not just that line's part, since the
      // metrics must see the text overflow to add the ellipsis. Line breaks in the rest become
      // spaces, which keeps it on one line.
      const QString rest =
          metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, area.width());
      painter.drawText(QPointF(area.left(), y + metrics.ascent()), rest);
    } else {
      const QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
      painter.drawText(QPointF(area.left(), y + metrics.ascent()), shown);
    }
    y += metrics.lineSpacing();
  }
  layout.endLayout();
}

}  // namespace

// The item joins the list on construction and belongs to it. The shade is made once here, so that
// frames of an animation need not rescale the picture. A screen reader gets the title and detail
// joined, as the detail is otherwise just painted.
QListWidgetItem* add(QListWidget& list, const QString& title, const QString& detail, const QImage& picture) {
  auto* item = new QListWidgetItem(title, &list);
  item->setData(kDetailRole, detail);
  item->setData(kPictureRole, picture);
  item->setData(kShadeRole, shade_of(picture));
  item->setData(Qt::AccessibleTextRole, title + ", " + detail);
  item->setToolTip(detail);
  return item;
}

Grid::Grid(Scheduling scheduling, QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setWrapping(true);
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Each card stands centred in its cell, half the spacing from the cell's sides: the margins hold the rest.
  setViewportMargins(kGridSide - kGridSpacing / 2, kGridEnd, kGridSide - kGridSpacing / 2, kGridEnd);
  // The cards stand on the sheet, margins and all.
  viewport()->setBackgroundRole(QPalette::Window);
  // The delegate is a child of the view, which frees it; setItemDelegate takes no ownership. It
  // has to be set before fit, which uses it.
  delegate_ = new Delegate(*this, std::move(scheduling));
  setItemDelegate(delegate_);
  fit();
}

void Grid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  // With a current card but nothing selected, a plain arrow selects that card instead of moving
  // off it. The next arrow finds a selection and moves as usual.
  if (arrow && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() &&
      currentIndex().isValid()) {
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// The scroll range is known once the base class has run. Setting a policy lays the view out again,
// so it is set only when it differs.
void Grid::updateGeometries() {
  QListWidget::updateGeometries();
  const Qt::ScrollBarPolicy policy =
      verticalScrollBar()->maximum() > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void Grid::resizeEvent(QResizeEvent* event) {
  // Comes before the base class, so that the list handles the resize with the new cell size.
  fit();
  QListWidget::resizeEvent(event);
}

// As many columns as the room holds at the cards' least width, the cards sharing it up to their most; what
// they leave goes to both sides.
void Grid::fit() {
  const QMargins margins = viewportMargins();
  // The width with the margins added back does not depend on the margins, so the resize that
  // setting them causes arrives at the same numbers and the repetition ends.
  const int region = viewport()->width() + margins.left() + margins.right();
  const int room = region - 2 * kGridSide;
  // N cards have N - 1 gaps between them; adding one gap to the room lets each card count with a
  // gap of its own. A room too narrow for one card still gives one column.
  const int columns = std::max(1, (room + kGridSpacing) / (kWidth + kGridSpacing));
  const int card = std::clamp((room - (columns - 1) * kGridSpacing) / columns, kWidth, kMostWidth);
  // Each cell is a card with half the spacing on both sides. When the cells fill the room exactly,
  // the left margin is 24 - 9 = 15 and the right one 14, the missing pixel being the spare one the
  // list needs.
  const int cells = columns * (card + kGridSpacing);
  const int left = std::max(0, kGridSide - kGridSpacing / 2 + (room + kGridSpacing - cells) / 2);
  // The list starts a new row once a cell would reach the viewport's last column of pixels.
  const int right = std::max(0, region - left - cells - 1);
  delegate_->set_card_width(card);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  setGridSize({card + kGridSpacing, delegate_->sizeHint(option, QModelIndex()).height() + kGridSpacing});
  if (margins != QMargins(left, kGridEnd, right, kGridEnd))
    setViewportMargins(left, kGridEnd, right, kGridEnd);
}

Delegate::Delegate(QAbstractItemView& view, Scheduling scheduling)
    : QStyledItemDelegate(&view),
      view_(view),
      viewport_(view.viewport()),
      frames_(std::move(scheduling), [this] {
        // Repaints first and then tells whether a card is still moving, which decides if frames go
        // on.
        viewport_->update();
        return std::ranges::any_of(looks_, [this](const Looks& look) {
          return look.hovered.moving(frames_.now()) || look.chosen.moving(frames_.now());
        });
      }) {
  // Without tracking, moves would arrive only while a button is held.
  viewport_->setMouseTracking(true);
  viewport_->installEventFilter(this);
  // Cards that lost the selection ease out and those that gained it ease in, each keeping the
  // hover target the pointer gives it.
  const auto follow_choice = [this](const QItemSelection& chosen, const QItemSelection& left) {
    for (const QModelIndex& index : left.indexes()) {
      chosen_.remove(index);
      ease(index, index == under_pointer_, false);
    }
    for (const QModelIndex& index : chosen.indexes()) {
      chosen_.insert(index);
      ease(index, index == under_pointer_, true);
    }
  };
  connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this, follow_choice);
}

double Delegate::hovered(const QModelIndex& index) const {
  return looks_.value(index).hovered.at(frames_.now());
}
double Delegate::chosen(const QModelIndex& index) const {
  return looks_.value(index).chosen.at(frames_.now());
}

// Sets both targets at once, so a caller that changes one must pass the other as it stands. The
// persistent key keeps a record with its card when rows move.
void Delegate::ease(const QModelIndex& index, bool hovered, bool chosen) {
  constexpr EaseOut curve{0.15};
  Looks& look = looks_[QPersistentModelIndex(index)];
  look.hovered.go(hovered ? 1 : 0, frames_.now(), curve, MotionFrames::calm());
  look.chosen.go(chosen ? 1 : 0, frames_.now(), curve, MotionFrames::calm());
  frames_.start();
}

void Delegate::follow_pointer(const QPoint& at) {
  // A negative x stands for a pointer that has left, and the view is then not asked for a card.
  const QModelIndex now = at.x() < 0 ? QModelIndex() : view_.indexAt(at);
  if (now == under_pointer_) return;
  // Copied before the member is overwritten, so the old card can ease out. Its row may have been
  // removed meanwhile, hence the validity test.
  const QPersistentModelIndex before = under_pointer_;
  under_pointer_ = now;
  if (before.isValid()) ease(before, false, chosen_.contains(before));
  if (now.isValid()) ease(now, true, chosen_.contains(now));
}

bool Delegate::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's events arrive while the view is being destroyed too, a leave among them: that one must not
  // touch the view.
  if (watched == viewport_ && event->type() == QEvent::MouseMove)
    follow_pointer(static_cast<QMouseEvent*>(event)->position().toPoint());
  else if (watched == viewport_ && event->type() == QEvent::Leave)
    follow_pointer({-1, -1});
  return QStyledItemDelegate::eventFilter(watched, event);
}

void Delegate::set_card_width(int width) {
  // Clamped before the comparison, so that a width out of range that ends up as the current one
  // causes no new layout.
  width = std::clamp(width, kWidth, kMostWidth);
  if (width == card_width_) return;
  card_width_ = width;
  emit sizeHintChanged(QModelIndex());
  viewport_->update();
}

// Depends on the font and card width alone, not on the index: fit can ask with an invalid index,
// and item sizes are uniform. Two detail lines are reserved even when the text needs one.
QSize Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics title(title_font(option.font));
  const QFontMetrics detail(detail_font(option.font));
  return {card_width_, kPictureHeight + kPadY + title.height() + kLineGap + 2 * detail.lineSpacing() + kPadY};
}

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const double hovered = this->hovered(index);
  const double chosen = this->chosen(index);
  const QSize size = sizeHint(option, index);
  // QRect's centre is a whole number rounded down: for a rect 218 wide at x 0 it is 108, and the 1
  // added gives the true middle, 109. The 4 pixels above the card hold the focus ring, 3 out plus
  // half its 2-wide pen.
  QRectF card(QPointF(option.rect.center().x() + 1 - size.width() / 2.0, option.rect.top() + 4),
              QSizeF(size));
  card.translate(0, -2 * hovered);
  const QColor accent = option.palette.color(QPalette::Highlight);
  const QColor text = option.palette.color(QPalette::Text);

  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // Painted before the clip is set, which would otherwise cut off what lies outside the card.
  // Hovering takes the blur from 3 to 10 and the drop from 1 to 5 while the card rises by 2.
  soft_shadow(*painter, card, 0.06 + 0.10 * hovered, 3 + 7 * hovered, 1 + 4 * hovered);

  QPainterPath outline;
  outline.addRoundedRect(card, kRadius, kRadius);
  painter->save();
  painter->setClipPath(outline);
  const QRectF picture_area(card.topLeft(), QSizeF(card.width(), kPictureHeight));
  QLinearGradient fill(picture_area.topLeft(), picture_area.bottomLeft());
  fill.setColorAt(0, QColor(128, 128, 128, 15));
  fill.setColorAt(1, QColor(128, 128, 128, 41));
  painter->fillRect(picture_area, fill);
  const QImage picture = index.data(kPictureRole).value<QImage>();
  if (picture.isNull()) {
    const QColor tertiary(128, 128, 128, 110);
    const QRectF mark(picture_area.center() - QPointF(22, 22), QSizeF(44, 44));
    painter->drawPixmap(mark.topLeft(), icons::icon("square.dashed", tertiary, 44).pixmap(QSize(44, 44)));
  } else {
    // The same 160 by 112 box as in shade_of, so picture and shade keep one shape. Full hover
    // enlarges it by a twentieth, from 160 to 168 wide.
    const QSizeF fitted = QSizeF(picture.size()).scaled(160, 112, Qt::KeepAspectRatio) * (1 + 0.05 * hovered);
    const QRectF place(picture_area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter->drawImage(place.translated(0, 3).adjusted(-6, -6, 6, 6), index.data(kShadeRole).value<QImage>());
    painter->drawImage(place, picture);
  }
  const QRectF text_area(picture_area.bottomLeft(), card.bottomRight());
  painter->fillRect(text_area, option.palette.color(QPalette::Base));
  const QFont title = title_font(option.font);
  const QFont detail = detail_font(option.font);
  const QRectF lines = text_area.adjusted(kPadX, kPadY, -kPadX, -kPadY);
  painter->setPen(text);
  painter->setFont(title);
  const QFontMetricsF title_metrics(title);
  painter->drawText(
      QPointF(lines.left(), lines.top() + title_metrics.ascent()),
      title_metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, lines.width()));
  painter->setPen(colours::with_opacity(text, 0.6));
  painter->setFont(detail);
  draw_detail(*painter, index.data(kDetailRole).toString(), detail,
              lines.adjusted(0, title_metrics.height() + kLineGap, 0, 0));
  // Ends the rounded clip, so the focus ring can be drawn outside the card.
  painter->restore();

  // The border inside the edge: a thin grey line that grows into the accent's wide one as the card is chosen.
  const double width = 1 + 2 * chosen;
  painter->setPen(QPen(colours::mixed(colours::with_opacity(text, 0.22), accent, chosen), width));
  painter->setBrush(Qt::NoBrush);
  // A pen is centred on its path, so moving in by half its width keeps the outer edge on the
  // card's. Fully chosen, the line is 3 wide, the inset 1.5 and the radius 10.5.
  const double inset = width / 2;
  painter->drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
  if (chosen > 0) {
    painter->setOpacity(chosen);
    const int mark = 22;
    const QRectF place(card.right() - 8 - mark, card.top() + 8, mark, mark);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawEllipse(place.adjusted(3, 3, -3, -3));
    painter->drawPixmap(place.topLeft(),
                        icons::icon("checkmark.circle.fill", accent, mark).pixmap(QSize(mark, mark)));
  }
  // The keyboard's place, chosen or not, rings the card in the accent while the grid has the focus: Tab lands
  // on a grid where nothing is chosen yet, and the ring shows which card Space would choose.
  if (option.state & QStyle::State_HasFocus) {
    // The mark above may have left the opacity partway through its fade.
    painter->setOpacity(1);
    painter->setPen(QPen(accent, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(card.adjusted(-3, -3, 3, 3), kRadius + 3, kRadius + 3);
  }
  painter->restore();
}

}  // namespace quillex::app::model_card
