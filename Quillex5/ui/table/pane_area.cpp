// The card area's screens and its panes.
#include "Quillex5/ui/table/pane_area.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/statistics/stats_view.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"
#include "Quillex5/ui/table/pane_header.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/table/thumbnail_grid.hpp"

namespace quillex::app {
namespace {

// A symbol over a title and a hint, centred: the look of every empty screen of the card area.
QWidget* placard(QLabel*& symbol, QLabel*& title, QLabel*& hint) {
  // The three labels go back through the references, so the caller can fill them later. The widget
  // has no parent yet: the caller has to put it in a layout or a stack, which then owns it.
  auto* placard = new QWidget;
  auto* column = new QVBoxLayout(placard);
  column->setAlignment(Qt::AlignCenter);
  symbol = new QLabel;
  symbol->setAlignment(Qt::AlignCenter);
  accessible_roles::decoration(*symbol);
  title = title_label("", TitleSize::Placeholder);
  title->setWordWrap(false);
  title->setAlignment(Qt::AlignCenter);
  hint = new QLabel;
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(symbol);
  column->addWidget(title);
  column->addWidget(hint);
  return placard;
}

void show_symbol(QLabel* label, const std::string& symbol) {
  // The colour is read when the symbol is set, so the picture keeps that grey until the next call.
  const QColor grey = label->palette().color(QPalette::PlaceholderText);
  label->setPixmap(icons::icon(symbol, grey, 40).pixmap(40, 40));
}

}  // namespace

// The header and a line stand above one cell, which holds the cards and, laid over them, the
// screens for a pane with nothing to show. The table is built at once; the gallery and the grid
// wait until their view is first chosen.
PaneBody::PaneBody(const PaneViews& views, int index, std::shared_ptr<SharedRowIds> shared)
    : views_(views), index_(index) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  header_ = new PaneHeader(views_, index_, this);
  grid->addWidget(header_, 0, 0);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  grid->addWidget(divider, 1, 0);
  stack_ = new QStackedWidget(this);
  table_ = new RowsTable(views_, std::move(shared));
  stack_->addWidget(table_);
  grid->addWidget(stack_, 2, 0);
  grid->setRowStretch(2, 1);
  overlay_ = placard(symbol_, title_, hint_);
  // The overlay shares its cell with the cards, so mouse events have to pass through it to reach
  // the view underneath.
  overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  grid->addWidget(overlay_, 2, 0, Qt::AlignCenter);
  // Pane 0 alone gets the empty collection's screen, laid in the same cell and just as open to the
  // mouse.
  if (index_ == 0) {
    empty_ = views_.empty_collection();
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(empty_, 2, 0, Qt::AlignCenter);
  }
  setMinimumHeight(160);
  const PaneCards& cards = views_.cards;
  // Every change of the rows can alter what the overlay says, but only a change of the panes or
  // the source can call for another view.
  tokens_ = {cards.rows().observe([this](RowsChanges changed) {
               if (changed.has(RowsChange::Panes) || changed.has(RowsChange::Source)) show_view();
               show_overlay();
             }),
             cards.collection().observe([this](CollectionChanges changed) {
               if (changed.has(CollectionChange::Lists)) show_overlay();
             }),
             cards.writing().observe([this](WritingChanges changed) {
               // The writing status matters to the overlay only while the rows are loading, so
               // other status changes are passed over.
               if (changed.has(WritingChange::Status) && views_.cards.rows().loading()) show_overlay();
             })};
  // The observers report changes only, so the first state is set here.
  show_view();
  show_overlay();
}

QWidget* PaneBody::cards() const { return stack_->currentWidget(); }

void PaneBody::show_view() {
  using model::views::PaneView;
  const auto& panes = views_.cards.rows().panes();
  const auto at = static_cast<std::size_t>(index_);
  // A pane the model does not list falls back to the table: with one pane listed, index 1 is past
  // the end. Both bodies exist all the time, so this is an ordinary case.
  const PaneView view = at < panes.size() ? panes[at].view : PaneView(PaneView::Table);
  if (view == PaneView::Table) return stack_->setCurrentWidget(table_);
  if (view == PaneView::Gallery) {
    // Built once and then kept in the stack, so going to another view and back finds the same
    // gallery.
    if (!gallery_) stack_->addWidget(gallery_ = new GalleryView(views_, index_));
    return stack_->setCurrentWidget(gallery_);
  }
  if (!grid_) stack_->addWidget(grid_ = new ThumbnailGrid(views_, index_));
  stack_->setCurrentWidget(grid_);
}

void PaneBody::show_overlay() {
  using Kind = PaneCards::Overlay::Kind;
  const auto shown = views_.cards.overlay(static_cast<std::size_t>(index_));
  if (empty_) empty_->setVisible(shown.kind == Kind::empty_collection);
  if (shown.kind == Kind::empty_collection) empty_->show_texts(shown.title, shown.hint);
  // The empty collection has its own screen, so the general overlay steps aside for it as well as
  // when there is nothing to say.
  if (shown.kind == Kind::none || shown.kind == Kind::empty_collection) return overlay_->hide();
  // The label is used again for every message, so a message without a symbol must remove the last
  // one's picture.
  if (shown.symbol.empty())
    symbol_->clear();
  else
    show_symbol(symbol_, shown.symbol);
  title_->setText(q(shown.title));
  hint_->setText(q(shown.hint));
  overlay_->show();
}

PaneArea::PaneArea(const PaneViews& views) : cards_(views.cards) {
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);

  progress_ = new QWidget;
  auto* reading = new QVBoxLayout(progress_);
  reading->setAlignment(Qt::AlignCenter);
  auto* bar = new QProgressBar;
  // A range from 0 to 0 makes Qt show a busy bar without a percentage, and the status text below
  // tells how things stand.
  bar->setRange(0, 0);
  bar->setMaximumWidth(240);
  progress_text_ = new QLabel;
  progress_text_->setAlignment(Qt::AlignCenter);
  reading->addWidget(bar, 0, Qt::AlignCenter);
  reading->addWidget(progress_text_);

  // Only the screen without a source keeps its title and hint as members, as its texts change. The
  // other one's title is written once, here.
  QLabel *symbol, *title, *hint;
  no_collection_ = placard(symbol, title, hint);
  show_symbol(symbol, "books.vertical");
  title->setText(q(shared_texts::no_collection()));
  no_source_ = placard(symbol, no_source_title_, no_source_hint_);
  show_symbol(symbol, "books.vertical");
  no_source_title_->setWordWrap(true);
  // Plain text shows the title letter for letter, even if it holds something that looks like
  // markup.
  no_source_title_->setTextFormat(Qt::PlainText);

  split_ = new QSplitter(Qt::Vertical);
  split_->setChildrenCollapsible(false);
  // Both panes show the same rows: their tables make one copy of the rows' ids.
  const auto ids = std::make_shared<SharedRowIds>();
  for (int index = 0; index < 2; ++index) split_->addWidget(panes_[index] = new PaneBody(views, index, ids));

  statistics_ = new StatsView(views.statistics);
  // The statistics take the upper pane's place under its header.
  auto* statistics_page = new QWidget;
  auto* statistics_column = new QVBoxLayout(statistics_page);
  statistics_column->setContentsMargins(0, 0, 0, 0);
  statistics_column->setSpacing(0);
  statistics_column->addWidget(statistics_header_ = new PaneHeader(views, 0));
  statistics_column->addWidget(statistics_, 1);
  for (QWidget* page :
       {progress_, no_collection_, no_source_, static_cast<QWidget*>(split_), statistics_page})
    pages_->addWidget(page);
  // What page() answers can depend on the rows, the writing, the collection and the sheets, so a
  // change in each of them leads to the same show_content.
  tokens_ = {cards_.rows().observe([this](RowsChanges) { show_content(); }),
             cards_.writing().observe([this](WritingChanges changed) {
               if (changed.has(WritingChange::Status)) show_content();
             }),
             cards_.collection().observe([this](CollectionChanges changed) {
               if (changed.has(CollectionChange::Opened)) show_content();
             }),
             cards_.sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown) || changed.has(SheetsChange::Busy)) show_content();
             })};
  show_content();
}

RowsTable* PaneArea::table() const { return panes_[0]->table(); }

void PaneArea::set_no_collection_view(QWidget* view) {
  // Asked before the stack is touched, because taking out the current page makes Qt choose
  // another.
  const bool current = pages_->currentWidget() == no_collection_;
  // The new view goes in at the old one's index. If that is 1, the old page moves to 2 and is then
  // removed, so the order of the pages stays the same.
  pages_->insertWidget(pages_->indexOf(no_collection_), view);
  pages_->removeWidget(no_collection_);
  no_collection_->deleteLater();
  // show_content and later calls find the page through this pointer, so it must name the new view
  // before either runs.
  no_collection_ = view;
  if (current) pages_->setCurrentWidget(view);
}

void PaneArea::show_content() {
  // The model decides which page is due; this method only fills in its texts and brings it
  // forward.
  shown_ = cards_.page();
  switch (shown_) {
    case Shown::Progress:
      progress_text_->setText(q(cards_.writing().status()));
      return pages_->setCurrentWidget(progress_);
    case Shown::NoCollection:
      return pages_->setCurrentWidget(no_collection_);
    case Shown::NoSource:
      no_source_title_->setText(q(cards_.empty_title()));
      no_source_hint_->setText(q(cards_.empty_hint()));
      return pages_->setCurrentWidget(no_source_);
    case Shown::Statistics:
      // The layout made the statistics a child of the page that also holds their header, so the
      // parent is what the stack knows.
      return pages_->setCurrentWidget(statistics_->parentWidget());
    case Shown::Panes: {
      // Two panes are shown when the model lists two, the upper one alone when it lists one. This
      // comes before the focus is handed over, which needs to know whether the upper pane is
      // visible.
      panes_[1]->setVisible(cards_.rows().panes().size() >= 2);
      panes_[0]->setVisible(!cards_.rows().panes().empty());
      // A page of no content of its own that held the keyboard (the new collection's button, a progress)
      // hands it to the cards it gave way to, not to the first control Qt finds after it.
      const QWidget* focused = window()->focusWidget();
      const QWidget* page = pages_->currentWidget();
      // Worked out before the page changes, since hiding a page takes the focus away from it. The
      // panes and the statistics are left out: focus within them is not moved to the cards.
      const bool hand_over = focused && page && page != split_ && page != statistics_->parentWidget() &&
                             page->isAncestorOf(focused);
      pages_->setCurrentWidget(split_);
      // Visibility is judged relative to this area, so it holds even while the window is not yet
      // on screen. The focus goes to whichever of table, gallery or grid the pane now shows.
      if (hand_over && panes_[0]->isVisibleTo(this)) panes_[0]->cards()->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

}  // namespace quillex::app
