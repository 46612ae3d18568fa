// The open group's bubble and the grid of its cards.

#include "Quillex5/ui/table/group_bubble.hpp"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/table/tile_painter.hpp"

namespace quillex::app {
namespace {

// The cell of the card grid. The delegate's size, the view's grid, the scroll bar's test and the
// up and down keys all count with these two numbers, so a change here reaches them together. A
// tile is 8 smaller each way: 114 by 184.
constexpr int bubble_column_pitch = 122;
constexpr int bubble_row_pitch = 192;

// Draws a tile from the view's own lists. The model's rows carry no data, so the row number is all
// that is taken from the index: it finds the card's id, and the id finds the title, the picture
// and whether the card is chosen.
class GroupCardDelegate final : public QStyledItemDelegate {
 public:
  GroupCardDelegate(GroupCardsView& view, PaneCards cards)
      : QStyledItemDelegate(&view), view_(view), cards_(std::move(cards)) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {bubble_column_pitch - 8, bubble_row_pitch - 8};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto at = static_cast<std::size_t>(index.row());
    // The view replaces its list before it sets the model's row count, so a row is checked against
    // the list before it is used as an index.
    if (at >= view_.cards().size()) return;
    const std::string& card = view_.cards()[at];
    const auto title = view_.titles().find(card);
    const tile_painter::Tile tile{cards_.chosen().selected().contains(card), false,
                                  title == view_.titles().end() ? QString() : q(title->second), std::nullopt,
                                  true};
    const int pixels = picture_side(bubble_column_pitch, painter->device()->devicePixelRatioF());
    const auto entrance = view_.entrance(index.row());
    painter->save();
    painter->setOpacity(painter->opacity() * entrance.opacity);
    const QPointF middle = QRectF(option.rect).center();
    // Scales about the tile's middle: the origin moves there, the scale applies, and the origin
    // moves back. With the middle at (61, 96), a scale of 0.5 and a rise of 10, the middle lands
    // on (61, 106) and the tile shrinks evenly around it.
    painter->translate(middle.x(), middle.y() + entrance.rise);
    painter->scale(entrance.scale, entrance.scale);
    painter->translate(-middle);
    tile_painter::paint(*painter, option.rect, option.palette, tile, [&](QPainter& p, const QRectF& area) {
      tile_painter::paint_card(p, area, option.palette, cards_.rows().images(), view_.pictures(), card,
                               pixels);
    });
    painter->restore();
  }

 private:
  GroupCardsView& view_;
  PaneCards cards_;
};

}  // namespace

// Members are built in the order the class declares them, so pane_cards_ must stay ahead of
// frames_, which asks it for the scheduling.
GroupCardsView::GroupCardsView(const PaneViews& views, QWidget* parent)
    : QListView(parent),
      pane_cards_(views.cards),
      pictures_(views.pictures([this] { viewport()->update(); })),
      frames_(pane_cards_.scheduling(), [this] {
        // The repaint is asked for before the end is tested. It is carried out later, so the last
        // one already finds opened_ empty and draws the cards settled.
        viewport()->update();
        if (opened_ && static_cast<double>(frames_.now() - *opened_) < thumbnail_tiles::entrance_length())
          return true;
        opened_.reset();
        return false;
      }) {
  setObjectName(QStringLiteral("groupCards"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setGridSize(QSize(bubble_column_pitch, bubble_row_pitch));
  // Qt's own selection is off because the choice lives in the window model. The delegate reads it
  // there, and keys and clicks write it there.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  items_ = new QStandardItemModel(0, 1, this);
  setModel(items_);
  setItemDelegate(new GroupCardDelegate(*this, pane_cards_));
}

void GroupCardsView::show_cards(std::vector<std::string> cards) {
  // The same list again leaves the titles and any running entrance alone, so a group set anew with
  // unchanged cards does not come in a second time.
  if (cards == cards_) return;
  cards_ = std::move(cards);
  titles_ = pane_cards_.row_titles(cards_);
  items_->setRowCount(static_cast<int>(cards_.size()));
  fit_scroll_bar();
  if (MotionFrames::calm()) return;
  // The start time is set before the frames run, since each frame measures from it.
  opened_ = frames_.now();
  frames_.start();
}

thumbnail_tiles::Entrance GroupCardsView::entrance(int row) const {
  // Without a start time the default entrance is used, which is how cards are drawn once they have
  // settled.
  if (!opened_) return {};
  return thumbnail_tiles::card_entrance(static_cast<std::size_t>(std::max(row, 0)),
                                        static_cast<double>(frames_.now() - *opened_));
}

void GroupCardsView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fit_scroll_bar();
}

// The bubble is sized for its cards: a scroll bar shown while every row fits would take a column away. Judged
// on the view's own size, so showing or hiding the bar never changes the answer.
void GroupCardsView::fit_scroll_bar() {
  // At a width of 500 there are 4 columns, and 9 cards make (9 + 3) / 4 = 3 rows. They need 576,
  // so the bar stays off from a height of 572 up. At least one column is counted, or a very narrow
  // view would divide by zero.
  const int columns = std::max(1, width() / bubble_column_pitch);
  const int rows = (static_cast<int>(cards_.size()) + columns - 1) / columns;
  setVerticalScrollBarPolicy(rows * bubble_row_pitch <= height() + 4 ? Qt::ScrollBarAlwaysOff
                                                                     : Qt::ScrollBarAsNeeded);
}

void GroupCardsView::paintEvent(QPaintEvent* event) {
  // The delegate asks for its pictures during the base class's painting, so that call has to stand
  // between these two.
  pictures_->begin_paint();
  QListView::paintEvent(event);
  pictures_->end_paint();
}

void GroupCardsView::reveal_chosen() {
  const auto& chosen = pane_cards_.chosen().selected();
  // With several cards chosen, or none, there is no single place to scroll to, and the view stays
  // where it is.
  if (chosen.size() != 1) return;
  const auto at = std::ranges::find(cards_, *chosen.begin());
  if (at != cards_.end()) scrollTo(items_->index(static_cast<int>(at - cards_.begin()), 0));
}

void GroupCardsView::keyPressEvent(QKeyEvent* event) {
  // Left and right step one card, up and down a line of cards.
  const int columns = std::max(1, (viewport()->width() - 4 + 10) / bubble_column_pitch);
  // A viewport 500 wide gives 506 / 122 = 4 columns, so Down steps 4 cards on and Up 4 back.
  const std::map<int, int> steps{
      {Qt::Key_Left, -1}, {Qt::Key_Right, 1}, {Qt::Key_Up, -columns}, {Qt::Key_Down, columns}};
  if (const auto step = steps.find(event->key()); step != steps.end()) {
    // The step changes the window's choice and not Qt's current item, so the view has to be
    // scrolled to the new card by hand.
    pane_cards_.step_in_open_group(step->second);
    reveal_chosen();
    return event->accept();
  }
  if (event->key() == Qt::Key_Escape) {
    pane_cards_.close_group();
    return event->accept();
  }
  QListView::keyPressEvent(event);
}

void GroupCardsView::mousePressEvent(QMouseEvent* event) {
  QListView::mousePressEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  // A press between the tiles or after the last one leaves the choice as it was.
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= cards_.size()) return;
  pane_cards_.choose_card(cards_[static_cast<std::size_t>(index.row())]);
  viewport()->update();
}

void GroupCardsView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends an ordinary press ahead of the double click, so the card is already chosen by the
  // time it opens.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && static_cast<std::size_t>(index.row()) < cards_.size())
    pane_cards_.open_card(cards_[static_cast<std::size_t>(index.row())]);
}

GroupBubble::GroupBubble(const PaneViews& views, Grouping::Group group, QWidget* parent)
    : QFrame(parent), pane_cards_(views.cards) {
  setObjectName(QStringLiteral("groupBubble"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 10, 16);
  // A few points short of the room the size gives the header, so the cards never wrap a column early.
  row->setSpacing(12);
  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  pile_ = views.pile(this);
  pile_->setFixedSize(140, 150);
  header->addWidget(pile_, 0, Qt::AlignHCenter);
  name_ = title_label("", TitleSize::Third, this);
  header->addWidget(name_);
  count_ = new QLabel(this);
  header->addWidget(count_);
  header->addStretch(1);
  auto* column = new QWidget(this);
  // This column, the spacing of 12 and the side margins of 16 and 10 take 188 of the bubble's
  // width, besides its frame. The cards get all the rest, so widening any of these can cost them a
  // column.
  column->setFixedWidth(150);
  column->setLayout(header);
  row->addWidget(column, 0, Qt::AlignTop);
  auto* right = new QVBoxLayout;
  right->setSpacing(0);
  cards_ = new GroupCardsView(views, this);
  close_ = new QToolButton(this);
  right->addWidget(close_, 0, Qt::AlignRight);
  right->addWidget(cards_, 1);
  row->addLayout(right, 1);
  close_->setAutoRaise(true);
  close_->setIcon(icons::icon("xmark.circle.fill", palette().color(QPalette::PlaceholderText), 20));
  close_->setIconSize(QSize(20, 20));
  close_->setToolTip(q(phrases::filled(
      "common.escapeHelp", {{"action", phrases::without_access_key(phrases::text("group.close"))}})));
  connect(close_, &QToolButton::clicked, this, [this] { pane_cards_.close_group(); });
  // The choice can also change outside this grid. The borders are painted from it, so each change
  // of the chosen cards needs a repaint as well as a scroll.
  tokens_ = {pane_cards_.chosen().observe([this](ChosenChanges changed) {
    if (!changed.has(ChosenChange::Cards)) return;
    cards_->viewport()->update();
    cards_->reveal_chosen();
  })};
  // Comes after the widgets are built, because it writes into the pile, both labels and the grid.
  set_group(std::move(group));
  // Presses outside the bubble go to other widgets, so only a filter on the whole application sees
  // them. Qt removes the filter when the bubble is destroyed.
  qApp->installEventFilter(this);
}

void GroupBubble::set_group(Grouping::Group group) {
  group_ = std::move(group);
  pile_->show_images(group_.images, group_.id);
  name_->setText(q(group_.name));
  count_->setText(q(phrases::filled("common.cards", {{"count", std::to_string(group_.cards.size())}})));
  cards_->show_cards(group_.cards);
}

void GroupBubble::place(const QRect& anchor, const QSize& size, const QRect& bounds) {
  // The close button stands in its own row above the cards.
  const QSize fitted = (size + QSize(0, close_->sizeHint().height())).boundedTo(bounds.size());
  // Starts a little over the anchor's lower edge. The anchor, the bounds and the result are all in
  // the parent's coordinates.
  int y = anchor.bottom() - 8;
  // Goes above only if it fits there whole. For an anchor from 400 to 599, bounds from 0 to 799
  // and a height of 300, y is 591 and would end at 891; 400 - 300 = 100 is inside, so y becomes
  // 108.
  if (y + fitted.height() > bounds.bottom() && anchor.top() - fitted.height() >= bounds.top())
    y = anchor.top() - fitted.height() + 8;
  // QRect's bottom is its last row, so a bubble as high as the bounds gives an upper limit one
  // less than the top. The max keeps the limits in order, which std::clamp requires.
  y = std::clamp(y, bounds.top(), std::max(bounds.top(), bounds.bottom() - fitted.height()));
  const int x = std::clamp(anchor.center().x() - fitted.width() / 2, bounds.left(),
                           std::max(bounds.left(), bounds.right() - fitted.width()));
  setGeometry(QRect(QPoint(x, y), fitted));
  // Kept for the event filter, which lets presses on the anchor through without closing the group.
  anchor_ = anchor;
  raise();
  show();
}

// Returns false on every path, so the press still reaches the widget it was meant for, even when
// it closes the group.
bool GroupBubble::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) ||
      !isVisible() || !parentWidget() || !watched->isWidgetType())
    return false;
  // Menus and other windows leave the bubble alone.
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != window() || widget == this || isAncestorOf(widget)) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
  if (anchor_.contains(parentWidget()->mapFromGlobal(press->globalPosition().toPoint()))) return false;
  pane_cards_.close_group();
  return false;
}

void drop_bubble(GroupBubble*& bubble) {
  if (!bubble) return;
  // Hidden at once, so the event filter ignores further presses while the deletion waits for the
  // event loop. The caller's pointer is cleared too, which makes a second call do nothing.
  bubble->hide();
  bubble->deleteLater();
  bubble = nullptr;
}

void show_bubble(GroupBubble*& bubble, const PaneViews& views, const Grouping::Group& group,
                 QWidget* parent) {
  // The same group keeps its bubble, with its scroll position, and only takes the new contents. A
  // new bubble stays hidden until place() is called.
  if (bubble && bubble->group().id == group.id) return bubble->set_group(group);
  drop_bubble(bubble);
  bubble = new GroupBubble(views, group, parent);
}

}  // namespace quillex::app
