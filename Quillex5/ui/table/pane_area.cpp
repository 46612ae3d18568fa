// The card area's screens and its panes.
#include "Quillex5/ui/table/pane_area.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/empty_pane.hpp"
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
  auto* placard = new QWidget;
  auto* column = new QVBoxLayout(placard);
  column->setAlignment(Qt::AlignCenter);
  symbol = new QLabel;
  symbol->setAlignment(Qt::AlignCenter);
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
  const QColor grey = label->palette().color(QPalette::PlaceholderText);
  label->setPixmap(icons::icon(symbol, grey, 40).pixmap(40, 40));
}

}  // namespace

PaneBody::PaneBody(std::shared_ptr<AppModel> model, int index, std::shared_ptr<SharedRowIds> shared)
    : model_(std::move(model)), index_(index) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  header_ = new PaneHeader(model_, index_, this);
  grid->addWidget(header_, 0, 0);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  grid->addWidget(divider, 1, 0);
  views_ = new QStackedWidget(this);
  table_ = new RowsTable(model_, std::move(shared));
  views_->addWidget(table_);
  grid->addWidget(views_, 2, 0);
  grid->setRowStretch(2, 1);
  overlay_ = placard(symbol_, title_, hint_);
  overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  grid->addWidget(overlay_, 2, 0, Qt::AlignCenter);
  if (index_ == 0) {
    empty_ = new EmptyCollectionView(model_->part<WindowAppearance>(), model_->part<CollectionCovers>());
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(empty_, 2, 0, Qt::AlignCenter);
  }
  setMinimumHeight(160);
  tokens_ = {model_->rows().observe([this](RowsChanges changed) {
               if (changed.has(RowsChange::Panes) || changed.has(RowsChange::Source)) show_view();
               show_overlay();
             }),
             model_->collection().observe([this](CollectionChanges changed) {
               if (changed.has(CollectionChange::Lists)) show_overlay();
             }),
             model_->writing().observe([this](WritingChanges changed) {
               if (changed.has(WritingChange::Status) && model_->rows().loading()) show_overlay();
             })};
  show_view();
  show_overlay();
}

QWidget* PaneBody::cards() const { return views_->currentWidget(); }

void PaneBody::show_view() {
  using model::views::PaneView;
  const auto& panes = model_->rows().panes();
  const auto at = static_cast<std::size_t>(index_);
  const PaneView view = at < panes.size() ? panes[at].view : PaneView(PaneView::Table);
  if (view == PaneView::Table) return views_->setCurrentWidget(table_);
  if (view == PaneView::Gallery) {
    if (!gallery_) views_->addWidget(gallery_ = new GalleryView(model_, index_));
    return views_->setCurrentWidget(gallery_);
  }
  if (!grid_) views_->addWidget(grid_ = new ThumbnailGrid(model_, index_));
  views_->setCurrentWidget(grid_);
}

// The first rule that holds: reading, rows to show, an empty family or collection in the upper pane, a search
// without result, else the source's own empty message.
void PaneBody::show_overlay() {
  const SourceRows& rows = model_->rows();
  const bool searching = !rows.search().empty();
  const auto& source = rows.source();
  if (empty_) empty_->hide();
  if (rows.loading()) {
    symbol_->clear();
    title_->setText(q(model_->writing().status()));
    hint_->clear();
  } else if (!rows.shown().empty()) {
    overlay_->hide();
    return;
  } else if (searching) {
    show_symbol(symbol_, "magnifyingglass");
    title_->setText(q(phrases::filled("search.noResults", {{"search", rows.search()}})));
    hint_->clear();
  } else {
    const bool list = source && source->kind == SourceKind::List;
    const bool trash = source && source->kind == SourceKind::Trash;
    if (index_ == 0 && !list && !trash) {
      overlay_->hide();
      empty_->show_texts(empty_pane_title(*model_), empty_pane_hint(*model_));
      empty_->show();
      return;
    }
    show_symbol(symbol_, list ? "line.3.horizontal.decrease.circle" : trash ? "trash" : "rectangle.stack");
    title_->setText(q(empty_pane_title(*model_)));
    hint_->setText(q(empty_pane_hint(*model_)));
  }
  overlay_->show();
}

PaneArea::PaneArea(std::shared_ptr<AppModel> model, StatsParts statistics) : model_(std::move(model)) {
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);

  progress_ = new QWidget;
  auto* reading = new QVBoxLayout(progress_);
  reading->setAlignment(Qt::AlignCenter);
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setMaximumWidth(240);
  progress_text_ = new QLabel;
  progress_text_->setAlignment(Qt::AlignCenter);
  reading->addWidget(bar, 0, Qt::AlignCenter);
  reading->addWidget(progress_text_);

  QLabel *symbol, *title, *hint;
  no_collection_ = placard(symbol, title, hint);
  show_symbol(symbol, "books.vertical");
  title->setText(q(shared_texts::no_collection()));
  no_source_ = placard(symbol, no_source_title_, no_source_hint_);
  show_symbol(symbol, "books.vertical");
  no_source_title_->setWordWrap(true);
  no_source_title_->setTextFormat(Qt::PlainText);

  split_ = new QSplitter(Qt::Vertical);
  split_->setChildrenCollapsible(false);
  // Both panes show the same rows: their tables make one copy of the rows' ids.
  const auto ids = std::make_shared<SharedRowIds>();
  for (int index = 0; index < 2; ++index) split_->addWidget(panes_[index] = new PaneBody(model_, index, ids));

  statistics_ = new StatsView(std::move(statistics));
  // The statistics take the upper pane's place under its header.
  auto* statistics_page = new QWidget;
  auto* statistics_column = new QVBoxLayout(statistics_page);
  statistics_column->setContentsMargins(0, 0, 0, 0);
  statistics_column->setSpacing(0);
  statistics_column->addWidget(statistics_header_ = new PaneHeader(model_, 0));
  statistics_column->addWidget(statistics_, 1);
  for (QWidget* page :
       {progress_, no_collection_, no_source_, static_cast<QWidget*>(split_), statistics_page})
    pages_->addWidget(page);
  tokens_ = {model_->rows().observe([this](RowsChanges) { show_content(); }),
             model_->writing().observe([this](WritingChanges changed) {
               if (changed.has(WritingChange::Status)) show_content();
             }),
             model_->collection().observe([this](CollectionChanges changed) {
               if (changed.has(CollectionChange::Opened)) show_content();
             }),
             model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown)) show_content();
             })};
  show_content();
}

RowsTable* PaneArea::table() const { return panes_[0]->table(); }

void PaneArea::set_no_collection_view(QWidget* view) {
  const bool current = pages_->currentWidget() == no_collection_;
  pages_->insertWidget(pages_->indexOf(no_collection_), view);
  pages_->removeWidget(no_collection_);
  no_collection_->deleteLater();
  no_collection_ = view;
  if (current) pages_->setCurrentWidget(view);
}

void PaneArea::show_content() {
  const SourceRows& rows = model_->rows();
  if (rows.loading() && rows.shown().empty()) {
    shown_ = Shown::Progress;
    progress_text_->setText(q(model_->writing().status()));
    pages_->setCurrentWidget(progress_);
  } else if (!model_->collection().id()) {
    shown_ = Shown::NoCollection;
    pages_->setCurrentWidget(no_collection_);
  } else if (!rows.source()) {
    shown_ = Shown::NoSource;
    no_source_title_->setText(q(empty_pane_title(*model_)));
    no_source_hint_->setText(q(empty_pane_hint(*model_)));
    pages_->setCurrentWidget(no_source_);
  } else if (model_->sheets().shown(Sheet::Statistics)) {
    shown_ = Shown::Statistics;
    pages_->setCurrentWidget(statistics_->parentWidget());
  } else {
    shown_ = Shown::Panes;
    panes_[1]->setVisible(rows.panes().size() >= 2);
    panes_[0]->setVisible(!rows.panes().empty());
    pages_->setCurrentWidget(split_);
  }
}

}  // namespace quillex::app
