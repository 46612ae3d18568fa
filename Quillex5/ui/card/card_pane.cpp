// The card pane, the view of one card, its grid and its edition bar.
#include "Quillex5/ui/card/card_pane.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"
#include "Quillex5/ui/focus_ring.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

// The grey comes from a palette role instead of a fixed colour, so the label follows a change of
// theme.
QLabel* secondary(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// A placeholder of a title, a hint and, when given, one button.
QWidget* unavailable(const std::string& title, const std::string& hint, QWidget* parent) {
  // The column holds a stretch, the title, the hint and a second stretch, at positions 0 to 3.
  // CardView::rebuild() inserts its button by position, so a change of this order must be carried
  // there.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  QLabel* heading = title_label(title, TitleSize::Placeholder, box);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* description = secondary(hint, box);
  description->setAlignment(Qt::AlignCenter);
  column->addWidget(description);
  column->addStretch(1);
  return box;
}

}  // namespace

// A column count of zero or less becomes 1, so the metrics never work with an empty grid.
CardGridLayout::CardGridLayout(std::int64_t columns, double spacing, QWidget* parent)
    : QLayout(parent), metrics_{std::max<std::int64_t>(columns, 1), spacing} {
  setContentsMargins(16, 16, 16, 16);
}

// The layout owns its items, not the widgets: deleting a QWidgetItem leaves its widget to the
// parent widget.
CardGridLayout::~CardGridLayout() {
  for (auto& [item, cell] : items_) delete item;
}

// addChildWidget gives the widget the parent of the layout. Top alignment lets a cell shorter than
// its row keep its own height at the top instead of being stretched, while it still fills the
// width.
void CardGridLayout::add(QWidget* widget, GridCell cell) {
  addChildWidget(widget);
  auto* item = new QWidgetItem(widget);
  item->setAlignment(Qt::AlignTop);
  items_.emplace_back(item, cell);
  invalidate();
}

// QLayout requires this entry point. An item that comes through it has no position of its own and
// takes the default cell; the card page uses add().
void CardGridLayout::addItem(QLayoutItem* item) { items_.emplace_back(item, GridCell{}); }

// Qt walks a layout by raising the index until it gets null, so an index out of range must answer
// null.
QLayoutItem* CardGridLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].first : nullptr;
}

// The item leaves the list without being deleted: the caller owns it from here, and the destructor
// no longer sees it.
QLayoutItem* CardGridLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)].first;
  items_.erase(items_.begin() + index);
  return item;
}

// Measures the height of each row for a width without margins. Cells are collected in the order of
// items_, so the index the metrics hand back finds the item of that cell. An empty item, such as
// one whose widget is hidden, asks for no height; the others ask for their height at the spanned
// width, never less than their minimum.
std::vector<double> CardGridLayout::rows(double width) const {
  std::vector<GridCell> cells;
  for (const auto& [item, cell] : items_) cells.push_back(cell);
  return metrics_.row_heights(cells, width, [this](std::size_t i, double span) {
    QLayoutItem* item = items_[i].first;
    if (item->isEmpty()) return 0.0;
    const int w = static_cast<int>(std::floor(span));
    const int needed = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
    return static_cast<double>(std::max(needed, item->minimumSize().height()));
  });
}

// Takes the outer width and removes the margins before measuring. With margins of 16, a width of
// 332 measures the rows at 300; if they add up to 100.2, the answer is 101 + 32 = 133. Rounding up
// keeps the last row from losing a pixel.
int CardGridLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const double inner = width - margins.left() - margins.right();
  return static_cast<int>(std::ceil(metrics_.height(rows(inner)))) + margins.top() + margins.bottom();
}

// heightForWidth() removes the margins itself, so it is given the natural width with them added.
QSize CardGridLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = static_cast<int>(metrics_.natural_width());
  return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

// Only the margins are a firm minimum, so the page can become narrower than its natural width.
// With the horizontal scroll bar off, a wider minimum would leave cells out of reach.
QSize CardGridLayout::minimumSize() const {
  const QMargins margins = contentsMargins();
  return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

// Frames are computed from the inner corner, then moved by the margins and turned into whole
// pixels. Widths round down, as in rows(), so that text wraps as it was measured; heights round up
// so that nothing is cut. A frame 100.7 wide and 24.2 high becomes 100 by 25.
void CardGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const std::vector<double> heights = rows(inner.width());
  for (const auto& [item, cell] : items_) {
    const auto frame = metrics_.frame(cell, heights, inner.width());
    item->setGeometry(QRect(inner.x() + static_cast<int>(std::lround(frame.x)),
                            inner.y() + static_cast<int>(std::lround(frame.y)),
                            static_cast<int>(std::floor(frame.width)),
                            static_cast<int>(std::ceil(frame.height))));
  }
}

EditionBar::EditionBar(CardSource& source, QWidget* parent) : QWidget(parent), source_(source) {
  setObjectName("editionBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->addStretch(1);
  cancel_ = new QPushButton(q(shared_texts::cancel()), this);
  cancel_->setToolTip(q(phrases::text("card.cancelEditHelp")));
  done_ = new QPushButton(q(shared_texts::done()), this);
  done_->setDefault(true);
  row->addWidget(cancel_);
  row->addWidget(done_);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel_edition(source_); });
  // The condition is asked again at the click, since the button shows only what the last refresh()
  // found.
  connect(done_, &QPushButton::clicked, this, [this] {
    if (done_enabled(source_)) source_.toggle_editing();
  });
  // Whether Done is available depends on three things that change separately: the card source, the
  // states of the typed texts, and the changes waiting to be written. Each needs its own observer,
  // or the button would go stale; the refresh() at the end sets its first state.
  tokens_ = source_.observe([this](CardNotice) { refresh(); });
  tokens_.push_back(typed_text::Fields::shared().states().observe([this] { refresh(); }));
  // A change waiting to be written counts as a change of the edition.
  tokens_.push_back(CardWindow(source_).observe_waiting([this] { refresh(); }));
  refresh();
}

void EditionBar::refresh() {
  done_->setEnabled(done_enabled(source_));
  done_->setToolTip(q(done_help(source_)));
}

CardView::CardView(CardSource& source, bool compact, QWidget* parent)
    : QWidget(parent), source_(source), compact_(compact) {
  setObjectName("cardView");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // A Reread notice forces a new page even when the shape compares equal; other notices rebuild
  // only on a difference.
  tokens_ = source_.observe([this](CardNotice notice) {
    if (notice == CardNotice::Reread) reread_ = true;
    schedule();
  });
  rebuild();
}

CardView::~CardView() {
  // Editors commit as they go: they must go while the source they write through is still there.
  delete content_;
}

void CardView::set_compact(bool compact) {
  if (compact_ == compact) return;
  compact_ = compact;
  schedule();
}

// Everything the built page depends on, compared by schedule() to decide on a rebuild. Values and
// items count only while the card is read: during an edition a written value must not replace the
// editors under the user's cursor.
CardView::Shape CardView::shape() const {
  Shape out;
  out.card = source_.shown_card();
  out.editing = source_.editing_card();
  out.compact = compact_;
  out.layout = source_.layout(compact_);
  out.fields = source_.card_fields();
  if (!out.editing) {
    out.values = source_.card_values();
    out.items = source_.card_items();
  }
  out.family = source_.card_family_id();
  out.tab = source_.chosen_tab();
  return out;
}

// Gathers the notices of one turn of the event loop into one check: three in a row lead to at most
// one rebuild. The delay also matters for safety of calls in progress, since a notice may come
// from a signal of a widget inside content_, which rebuild() deletes. The flag is cleared first,
// so a notice sent during the rebuild schedules another check.
void CardView::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    if (reread_ || built_ != shape()) rebuild();
  });
}

// Must be called while the old page still stands. The focus is kept by object name because the
// widget itself is deleted; it stays empty when the keyboard is outside the page.
CardView::Place CardView::place() const {
  Place out;
  if (!page_) return out;
  out.scrolled = page_->verticalScrollBar()->value();
  if (QWidget* focus = QApplication::focusWidget(); focus && page_->isAncestorOf(focus))
    out.focus = focus->objectName();
  return out;
}

// Once the new page is laid out, it scrolls where the old one stood and its field takes the keyboard back.
void CardView::restore(const Place& place) {
  // The page is the context of the timer, so the call is dropped if another rebuild deletes that
  // page first. An empty name is turned away because findChild would otherwise take it as matching
  // any child.
  QTimer::singleShot(0, page_, [page = page_, place] {
    page->verticalScrollBar()->setValue(place.scrolled);
    if (place.focus.isEmpty()) return;
    if (auto* input = page->findChild<QWidget*>(place.focus)) input->setFocus();
  });
}

// Does nothing when the source already names a field to focus, or when the keyboard is already
// inside the content.
void CardView::focus_first_input() {
  if (!built_ || !built_->editing || source_.edit_focus() || !content_) return;
  if (QWidget* focus = QApplication::focusWidget(); focus && content_->isAncestorOf(focus)) return;
  // The first control of a field, in the card's tab order, that takes Tab: not the bar of the card's tabs.
  const auto in_field = [this](QWidget* widget) {
    for (QWidget* up = widget; up && up != content_; up = up->parentWidget())
      if (dynamic_cast<FieldEditor*>(up)) return true;
    return false;
  };
  // The focus chain is a ring through the whole window, so the walk ends on coming back to
  // content_ and skips widgets outside it. Visibility is asked relative to content_, which works
  // even before the window itself is shown.
  for (QWidget* next = content_->nextInFocusChain(); next && next != content_;
       next = next->nextInFocusChain())
    if (content_->isAncestorOf(next) && next->isVisibleTo(content_) && next->isEnabled() &&
        (next->focusPolicy() & Qt::TabFocus) && in_field(next)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
}

std::vector<QWidget*> CardView::cells() const {
  std::vector<QWidget*> out;
  if (!content_) return out;
  for (QWidget* widget : content_->findChildren<QWidget*>())
    if (dynamic_cast<FieldEditor*>(widget) || dynamic_cast<FieldReader*>(widget)) out.push_back(widget);
  return out;
}

void CardView::rebuild() {
  // shape() is evaluated before the exchange, so before holds the shape of the page still standing
  // and built_ that of the page to come.
  const std::optional<Shape> before = std::exchange(built_, shape());
  // Cleared before the old editors are deleted: a Reread notice caused by their last writes then
  // stays set for the next check.
  reread_ = false;
  // The same page built again (an undo, a change made elsewhere) keeps its place.
  const std::optional<Place> kept =
      before && before->same_page(*built_) ? std::optional(place()) : std::nullopt;
  // True also for a first build that finds the card already in edition.
  const bool opened = built_->editing && (!before || !before->editing);
  // The focus must be examined before content_ is deleted, which would take it away. The keyboard
  // is given back only when nothing holds it, or when it is in this view or in a widget around it;
  // a focus elsewhere, say in a list beside the card, is left alone.
  QWidget* focus = QApplication::focusWidget();
  const bool closed_with_keyboard = before && before->editing && !built_->editing &&
                                    (!focus || isAncestorOf(focus) || focus->isAncestorOf(this));
  // Deleted at once, not later: the editors write their typed text as they go, and the values read
  // for the new page below must already include it.
  delete content_;
  if (opened && opened_) opened_();
  if (opened) QTimer::singleShot(0, this, [this] { focus_first_input(); });
  if (closed_with_keyboard && give_back_focus_) QTimer::singleShot(0, this, give_back_focus_);
  page_ = nullptr;
  tabs_ = nullptr;
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  layout()->addWidget(content_);

  if (const auto family = shown_family(source_)) {
    // One line in a box of its own, with room below it: a page scrolled under it never meets its text.
    const QColor secondary_colour = palette().color(QPalette::PlaceholderText);
    const QColor tint = icons::color_of(family->color);
    QWidget* header =
        icons::icon_label(list_icons::symbol_name(*family),
                          tint.isValid() ? signal_on_window(*content_, tint, kVisibleMark) : secondary_colour,
                          q(family->name), secondary_colour, content_);
    header->setObjectName("familyHeader");
    header->layout()->setContentsMargins(16, 12, 16, 8);
    column->addWidget(header);
  }
  // Values and items come from the source, not from built_, which leaves them empty during an
  // edition.
  const card_display::Pages pages = card_display::pages(built_->layout, built_->fields, source_.card_values(),
                                                        source_.card_items(), built_->editing);
  if (pages.empty) {
    auto* empty = unavailable(phrases::text("card.emptyTitle"), phrases::text("card.emptyHint"), content_);
    auto* edit = new QPushButton(q(phrases::without_access_key(phrases::text("card.edit"))), empty);
    connect(edit, &QPushButton::clicked, this, [this] { source_.toggle_editing(); });
    // Position 3 is just after the hint and before the lower stretch, which keeps the button in
    // the centred group.
    static_cast<QVBoxLayout*>(empty->layout())->insertWidget(3, edit, 0, Qt::AlignCenter);
    column->addWidget(empty, 1);
    return;
  }
  // A single tab needs no bar. With none, page() is given 0 and, finding no such tab, builds an
  // empty sheet.
  if (pages.tabs.size() < 2) {
    column->addWidget(page(pages, pages.tabs.empty() ? 0 : pages.tabs.front()), 1);
    if (kept) restore(*kept);
    return;
  }
  const auto& remembered = built_->tab;
  const std::size_t chosen = card_display::chosen_position(
      pages, built_->card, remembered ? std::optional(remembered->card) : std::nullopt,
      remembered ? remembered->tab : 0);
  tabs_ = new QTabBar(content_);
  tabs_->setObjectName("cardTabs");
  tabs_->setExpanding(false);
  tabs_->setElideMode(Qt::ElideRight);
  for (const std::size_t tab : pages.tabs)
    tabs_->addTab(q(card_display::tab_title(pages.layout.tabs[tab].title)));
  // Set before the connection below: adding the first tab and selecting another both emit
  // currentChanged, which would otherwise be recorded as a choice of the user.
  tabs_->setCurrentIndex(static_cast<int>(chosen));
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 0);
  bar->addWidget(tabs_, 0, Qt::AlignHCenter);
  column->addLayout(bar);
  column->addWidget(page(pages, pages.tabs[chosen]), 1);
  // A position in the bar is not a tab of the layout, as some tabs may be left out. With tabs 0
  // and 2 shown, position 1 stands for tab 2, and 2 is what is stored. The handler keeps its own
  // copy because pages ends with this method.
  const std::vector<std::size_t> indices = pages.tabs;
  connect(tabs_, &QTabBar::currentChanged, this, [this, indices](int position) {
    const auto card = source_.shown_card();
    if (!card || position < 0 || position >= static_cast<int>(indices.size())) return;
    // The page is not switched here: the chosen tab is part of the shape, so the next check finds
    // the difference and rebuilds.
    source_.set_chosen_tab(CardTabChoice{*card, static_cast<std::int64_t>(indices[position])});
  });
  if (kept) restore(*kept);
}

QWidget* CardView::page(const card_display::Pages& pages, std::size_t tab) {
  auto* scroll = new QScrollArea(content_);
  scroll->setObjectName("cardPage");
  // Tab goes to the card's fields, the scroll following it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* sheet = new QWidget;
  auto* grid = new CardGridLayout(pages.layout.columns, 12, sheet);
  // The pointers lead into built_->fields and serve only during this call; editors and readers
  // receive the field itself. If an id occurs twice, the first field is kept.
  std::map<std::string, const Field*> by_id;
  for (const Field& field : built_->fields) by_id.emplace(field.id, &field);
  if (tab < pages.layout.tabs.size()) {
    for (const auto& item : pages.layout.tabs[tab].items) {
      const GridCell cell{item.x, item.y, item.w, item.h};
      if (const auto id = item.field()) {
        const auto found = by_id.find(std::string(*id));
        // An item whose field is not among the card's fields is passed over, and its cell stays
        // blank.
        if (found == by_id.end()) continue;
        QWidget* shown = built_->editing
                             ? static_cast<QWidget*>(new FieldEditor(source_, *found->second, sheet))
                             : new FieldReader(source_, *found->second, sheet);
        grid->add(shown, cell);
      } else {
        auto* title = new QLabel(q(item.content.text), sheet);
        // Without this, QLabel would guess the format, and a title such as <b>Notes</b> would lose
        // its tags.
        title->setTextFormat(Qt::PlainText);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        grid->add(title, cell);
      }
    }
  }
  scroll->setWidget(sheet);
  page_ = scroll;
  return scroll;
}

void CardView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only opens an edition: toggling during one would close it.
  if (!source_.editing_card()) source_.toggle_editing();
  QWidget::mouseDoubleClickEvent(event);
}

// Hears the keys that a focused control inside the view leaves unhandled. Accepting Escape stops
// it here, so CardPane, which answers the same key when it holds the keyboard itself, does not
// cancel a second time.
void CardView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && source_.editing_card()) {
    event->accept();
    cancel_edition(source_);
    return;
  }
  QWidget::keyPressEvent(event);
}

CardPane::CardPane(std::shared_ptr<CardCommands> commands, std::shared_ptr<StoredImages> images,
                   std::function<void()> customize, QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)), customize_(std::move(customize)) {
  setObjectName("cardPane");
  // Tab stops on the pane itself when none of its controls takes it, and a click on the card gives it the
  // keyboard for its keys (Escape ends the edition). It is heard as the card's panel, once as the keyboard
  // comes in: the views inside it carry no name of their own.
  setFocusPolicy(Qt::ClickFocus);
  // Its own drawing shows no focus: a card read without a control taking Tab, or only a message.
  focus_ring::show_around(*this);
  accessible_roles::panel(*this);
  setAccessibleName(q(phrases::text("card.paneName")));
  stack_ = new QStackedLayout(this);
  none_ = unavailable(phrases::text("multi.noneChosen"), phrases::text("card.chooseHint"), this);
  several_ = new ChosenCardsView(commands_, std::move(images), this);
  one_ = new QWidget(this);
  auto* column = new QVBoxLayout(one_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new EditionBar(source(), one_);
  card_ = new CardView(source(), false, one_);
  column->addWidget(bar_);
  column->addWidget(card_, 1);
  stack_->addWidget(none_);
  stack_->addWidget(several_);
  stack_->addWidget(one_);
  // Other kinds of change are passed over, since only the number of chosen cards and the edition
  // decide what the pane shows.
  tokens_ = {commands_->chosen().observe([this](ChosenChanges changed) {
    if (changed.any({ChosenChange::Cards, ChosenChange::Editing})) show_state();
  })};
  show_state();
}

CardPane::~CardPane() {
  // The card's editors go first: they commit through the source this pane holds.
  delete one_;
}

// Chooses the page by count: 0 shows the hint, 1 the card, 2 or more the view of several cards.
// The bar sits on the page of the single card, so it appears only there even when its own
// visibility is on.
void CardPane::show_state() {
  const std::size_t chosen = commands_->chosen().selected().size();
  if (chosen == 0) {
    stack_->setCurrentWidget(none_);
  } else if (chosen >= 2) {
    stack_->setCurrentWidget(several_);
  } else {
    stack_->setCurrentWidget(one_);
  }
  bar_->setVisible(commands_->chosen().editing());
}

void CardPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_ = event->size().width();
  // Called at each step of a resize; set_compact() returns at once unless the pane crosses the
  // compact limit.
  card_->set_compact(pane_is_compact(width_));
}

void CardPane::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && source().editing_card() &&
      stack_->currentWidget() == one_) {
    event->accept();
    cancel_edition(source());
    return;
  }
  QWidget::keyPressEvent(event);
}

void CardPane::contextMenuEvent(QContextMenuEvent* event) {
  // With no card or several, the event goes on to the default handling, as the commands below
  // concern one card.
  if (commands_->chosen().selected().size() != 1) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  const bool editing = source().editing_card();
  QAction* edit = menu.addAction(q(phrases::text(editing ? "card.done" : "card.edit")), this,
                                 [this] { source().toggle_editing(); });
  // Editing can always be opened, but the same entry, as Done, is enabled only once the edition
  // has changed something.
  edit->setEnabled(!editing || edition_changed(source()));
  if (editing)
    menu.addAction(q(phrases::text("card.cancelEditing")), this, [this] { cancel_edition(source()); });
  if (const auto& family = commands_->collection().family()) {
    menu.addSeparator();
    menu.addAction(q(shared_texts::customize_item(family)), this, [this] { customize_(); });
  }
  menu.exec(event->globalPos());
}

}  // namespace quillex::app
