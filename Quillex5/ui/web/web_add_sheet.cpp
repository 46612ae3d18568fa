// The add-from-the-web sheet, a thin view over its `WebAddState`.
#include "Quillex5/ui/web/web_add_sheet.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/web/scanner_watch.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {
namespace {

// Builds the sheet's widgets once and afterwards redraws them from `WebAddState`, which owns the
// query, badges, results, chosen cards, scans and the progress of an add. User actions call the
// state's parts; the state reports a set of changes, and `follow_parts` turns it into redraws of
// the panes concerned. The lists are emptied and refilled at each redraw, so the selection,
// current row, scroll position and flashes are kept outside the rows and put back by key or id.
// `rows_` runs parallel to the result list and must grow with it.
QFont sheet_font(const QWidget& widget, qreal scale, QFont::Weight weight = QFont::Normal) {
  QFont font = widget.font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(weight);
  return font;
}

QProgressBar* sheet_spinner(QWidget* parent) {
  auto* spinner = new QProgressBar(parent);
  // A range from 0 to 0 is Qt's busy indicator, which moves without a value.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(28, 8);
  return spinner;
}

QPushButton* sheet_link(const std::string& text, QWidget* parent) {
  auto* link = new QPushButton(web_action_text(text), parent);
  link->setFlat(true);
  link->setAutoDefault(false);
  link->setCursor(Qt::PointingHandCursor);
  // Its text stands level with the thumbnails of the rows above it.
  link->setStyleSheet(
      "QPushButton { color: palette(link); border: none; text-align: left; padding: 2px 6px; }");
  return link;
}

// `takeAt` hands over the item, so it is deleted here by hand. A stretch has no widget and goes
// with its item alone.
void clear_layout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Out of the sheet at once, deleted once whatever signal it may be sending has returned.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace

WebAddSheet::WebAddSheet(std::shared_ptr<WebAddState> state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
  setObjectName("webAddSheet");
  setWindowTitle(q(phrases::text("web.title")));
  // Made before the panes, whose rows take a reference to it.
  thumbnails_ = std::make_unique<WebThumbnails>(state_->completions());
  actions_.preview = [this](const bridge::WebHit& shown, QWidget* anchor) { open_preview(shown, anchor); };
  actions_.choose_film = [this](const bridge::WebHit& own, const std::vector<bridge::WebHit>& candidates,
                                const std::string& hint,
                                QWidget* anchor) { open_film_choice(own, candidates, hint, anchor); };
  // The sheet closes itself when the add reports it was whole; after any other end it stays open.
  state_->adding().set_finished([this](bool whole) {
    if (whole) accept();
  });

  SheetFrame frame(*this, sheet_shapes::web_add, sheet_sizes::web_add);
  auto* header = new QHBoxLayout;
  frame.header().addLayout(header);
  header->addWidget(title_label(phrases::text("web.title"), TitleSize::Third, this));
  header->addStretch();
  family_ = new QComboBox(this);
  family_->setObjectName("webFamily");
  family_->setMaximumWidth(260);
  const std::vector<Family>& families = state_->sources().families();
  for (const Family& family : families) family_->addItem(q(family.name), q(family.id));
  // With fewer than two families there is nothing to choose, so the box is hidden, but it still
  // exists for the code that sets its index and state.
  family_->setVisible(families.size() >= 2);
  family_->setAccessibleName(q(phrases::text("web.family")));
  // `activated` comes from the user's choice and not from `setCurrentIndex`, so `show_body` can
  // set the shown family without sending it back to the state.
  connect(family_, &QComboBox::activated, this,
          [this](int index) { state_->set_family_id(family_->itemData(index).toString().toStdString()); });
  header->addWidget(family_);

  body_ = new QStackedWidget(this);
  question_ = make_category_question();
  body_->addWidget(question_);
  no_source_ = web_text_label("", body_, true);
  no_source_->setAlignment(Qt::AlignCenter);
  no_source_->setContentsMargins(24, 24, 24, 24);
  body_->addWidget(no_source_);
  main_ = new QWidget(body_);
  auto* main_layout = new QVBoxLayout(main_);
  main_layout->setContentsMargins(0, 0, 0, 0);
  main_layout->setSpacing(0);
  auto* search_area = new QVBoxLayout;
  search_area->setContentsMargins(16, 16, 16, 16);
  search_area->setSpacing(6);
  build_search_area(search_area);
  main_layout->addLayout(search_area);
  main_layout->addWidget(sheet_divider(Qt::Horizontal, main_));
  auto* panes = new QHBoxLayout;
  panes->setSpacing(0);
  panes->addWidget(build_results_pane(), 1);
  panes->addWidget(sheet_divider(Qt::Vertical, main_));
  panes->addWidget(build_basket_pane());
  main_layout->addLayout(panes, 1);
  body_->addWidget(main_);
  frame.body().addWidget(body_, 1);
  build_bottom_bar(frame.buttons());

  // The widgets all exist from here on, which the handlers need. Observing starts before codes are
  // taken, so changes reported from then on reach the panes; the calls after it draw the first
  // contents whether or not anything changed.
  follow_parts();
  show_body();
  take_codes();
  show_search_bar();
  show_results();
  show_basket();
  show_bottom();
  focus_body();
}

void WebAddSheet::build_search_area(QVBoxLayout* area) {
  auto* search_row = new QHBoxLayout;
  search_row->setSpacing(10);
  kind_ = new QComboBox(main_);
  kind_->setObjectName("webBadgeKind");
  kind_->setToolTip(q(phrases::text("web.badgeKind")));
  kind_->setAccessibleName(kind_->toolTip());
  connect(kind_, &QComboBox::activated, this, [this](int index) {
    const QString kind = kind_->itemData(index).toString();
    // The entry for all kinds has empty data, which the state takes as no kind. The focus then
    // returns to the search field, ready for typing.
    state_->badges().set_kind(kind.isEmpty() ? std::nullopt : std::optional(kind.toStdString()));
    search_->setFocus();
  });
  search_row->addWidget(kind_);
  search_ = new QLineEdit(main_);
  search_->setObjectName("webSearch");
  accessible_roles::clear_button(*search_);
  search_->setMinimumHeight(28);
  // `textEdited` is sent for typing and not for `setText`, so writing the state's query back into
  // the field starts no loop.
  connect(search_, &QLineEdit::textEdited, this,
          [this](const QString& text) { state_->searching().set_query(text.toStdString()); });
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    state_->submit();
    search_->setFocus();
  });
  search_row->addWidget(search_, 1);
  finding_ = sheet_spinner(main_);
  finding_->setObjectName("webFindingBadges");
  search_row->addWidget(finding_);
  search_button_ = new QPushButton(q(phrases::without_access_key(shared_texts::search())), main_);
  search_button_->setObjectName("webSearchButton");
  search_button_->setAutoDefault(false);
  connect(search_button_, &QPushButton::clicked, this, [this] {
    state_->submit();
    search_->setFocus();
  });
  search_row->addWidget(search_button_);
  // Without a relay the button is not made and `phone_` stays unset. `show_phone` uses both, and
  // this button is what calls it.
  if (state_->services().relay) {
    phone_ = new QToolButton(main_);
    phone_->setObjectName("webPhone");
    phone_->setIcon(icons::icon("qrcode", {}, 18));
    phone_->setToolTip(q(phrases::text("web.phone")));
    phone_->setAccessibleName(q(phrases::text("web.phone")));
    connect(phone_, &QToolButton::clicked, this, [this] { show_phone(); });
    search_row->addWidget(phone_);
  }
  area->addLayout(search_row);
  badge_row_ = new QWidget(main_);
  badge_row_->setObjectName("webBadgeRow");
  chips_ = new QHBoxLayout(badge_row_);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  area->addWidget(badge_row_);
  auto* notices = new QWidget(main_);
  notices_ = new QVBoxLayout(notices);
  notices_->setContentsMargins(0, 0, 0, 0);
  area->addWidget(notices);
}

QWidget* WebAddSheet::build_results_pane() {
  auto* pane = new QWidget(main_);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(16, 12, 16, 0);
  head->setSpacing(12);
  QLabel* title = title_label(phrases::text("web.results"), TitleSize::Headline, pane);
  title->setWordWrap(false);
  head->addWidget(title);
  tallies_ = new QWidget(pane);
  tallies_->setObjectName("webTallies");
  auto* tallies = new QHBoxLayout(tallies_);
  tallies->setContentsMargins(0, 0, 0, 0);
  tallies->setSpacing(12);
  head->addWidget(tallies_);
  head->addStretch();
  selection_ = new QPushButton(pane);
  selection_->setObjectName("webSelectionButton");
  selection_->setAutoDefault(false);
  connect(selection_, &QPushButton::clicked, this,
          [this] { state_->choice().toggle_chosen(selected_results()); });
  head->addWidget(selection_);
  sort_menu_ = new QComboBox(pane);
  sort_menu_->setObjectName("webSort");
  sort_menu_->setToolTip(q(phrases::text("web.sort")));
  sort_menu_->setAccessibleName(sort_menu_->toolTip());
  for (const WebSort sort : web_sorts)
    sort_menu_->addItem(q(phrases::text("web.sort." + web_sort_name(sort))), q(web_sort_name(sort)));
  // The index is set before the signal is connected, and the box starts on the sort the state
  // already has.
  sort_menu_->setCurrentIndex(sort_menu_->findData(q(web_sort_name(state_->searching().sort()))));
  connect(sort_menu_, &QComboBox::activated, this, [this](int index) {
    state_->searching().set_sort(
        web_sort_named(sort_menu_->itemData(index).toString().toStdString()).value_or(WebSort::Image));
  });
  head->addWidget(sort_menu_);
  layout->addLayout(head);
  troubles_ = new QWidget(pane);
  troubles_->setObjectName("webTroubles");
  auto* troubles = new QVBoxLayout(troubles_);
  troubles->setContentsMargins(16, 0, 16, 0);
  troubles->setSpacing(4);
  layout->addWidget(troubles_);
  results_message_ = web_text_label("", pane, true);
  results_message_->setObjectName("webResultsMessage");
  results_message_->setAlignment(Qt::AlignCenter);
  results_message_->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(results_message_, 1);
  results_ = new QListWidget(pane);
  results_->setObjectName("webResults");
  results_->setAccessibleName(title->text());
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The rows draw their own texts over the selection, in their own colours (a green mark, a secondary line):
  // a light tint of the highlight keeps them readable.
  QPalette tinted = results_->palette();
  QColor tint = tinted.color(QPalette::Highlight);
  tint.setAlpha(60);
  tinted.setColor(QPalette::Highlight, tint);
  results_->setPalette(tinted);
  // Keys are kept instead of row numbers because each redraw makes new rows. A redraw also changes
  // the list's selection itself; without the `redrawing_` check, emptying the list would wipe the
  // keys that are to be restored.
  connect(results_, &QListWidget::itemSelectionChanged, this, [this] {
    if (redrawing_) return;
    selected_keys_.clear();
    for (QListWidgetItem* item : results_->selectedItems())
      if (const auto hit = hit_at(results_->row(item))) selected_keys_.insert(web_hit_key(*hit));
    show_selection();
  });
  // Activating a row inside the selection toggles the whole selection, a row outside it that row
  // alone: with A and B selected, activating B toggles both, activating C just C. Headings and
  // links have no hit and do nothing here.
  connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (const auto hit = hit_at(results_->row(item))) {
      WebChoice& choice = state_->choice();
      if (selected_keys_.contains(web_hit_key(*hit)))
        choice.toggle_chosen(selected_results());
      else
        choice.toggle_chosen(choice.selected_results({web_hit_key(*hit)}, state_->searching().sort()));
    }
  });
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(results_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A click below the last row finds no item, which gives row -1, then no hit and no menu.
    // `popup` returns at once, so the menu must delete itself when it closes.
    if (QMenu* menu = results_menu(results_->row(results_->itemAt(at)))) {
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(results_->viewport()->mapToGlobal(at));
    }
  });
  layout->addWidget(results_, 1);
  return pane;
}

QWidget* WebAddSheet::build_basket_pane() {
  auto* pane = new QWidget(main_);
  // The basket keeps this width; the results pane has the stretch and takes what is left.
  pane->setFixedWidth(340);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  basket_title_ = title_label("", TitleSize::Headline, pane);
  basket_title_->setObjectName("webBasketTitle");
  basket_title_->setContentsMargins(16, 12, 16, 0);
  basket_title_->setMinimumHeight(30);
  layout->addWidget(basket_title_);
  basket_message_ = web_text_label(phrases::text("web.basketEmpty"), pane, true);
  basket_message_->setObjectName("webBasketEmpty");
  basket_message_->setAlignment(Qt::AlignCenter);
  basket_message_->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(basket_message_, 1);
  basket_ = new QListWidget(pane);
  basket_->setObjectName("webBasket");
  basket_->setSelectionMode(QAbstractItemView::NoSelection);
  basket_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  basket_->setFrameShape(QFrame::NoFrame);
  layout->addWidget(basket_, 1);
  return pane;
}

void WebAddSheet::build_bottom_bar(SheetButtons& bottom) {
  credits_ = web_text_label("", this, true);
  credits_->setObjectName("webCredits");
  credits_->setFont(sheet_font(*credits_, 0.92));
  // Long credits are held to two lines, plus 2 pixels, so they cannot push the bottom bar up.
  credits_->setMaximumHeight(credits_->fontMetrics().lineSpacing() * 2 + 2);
  bottom.lead(credits_, 1);
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName("webAddProgress");
  progress_bar_->setFixedWidth(120);
  progress_bar_->setTextVisible(false);
  bottom.trail(progress_bar_);
  progress_ = web_text_label("", this);
  progress_->setObjectName("webAdding");
  progress_->setWordWrap(false);
  bottom.trail(progress_);
  // Cancel stops an add under way, and otherwise asks before the chosen cards are forgotten.
  cancel_ = bottom.button(shared_texts::cancel());
  cancel_->setObjectName("webCancel");
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (state_->adding().progress()) {
      state_->adding().stop_add();
    } else {
      close_or_ask();
    }
  });
  // Return presses Add from where no field or list takes it (keyPressEvent).
  add_ = bottom.button("");
  add_->setObjectName("webAdd");
  connect(add_, &QPushButton::clicked, this, [this] { state_->adding().add(); });
}

QWidget* WebAddSheet::make_category_question() {
  auto* page = new QWidget(this);
  page->setObjectName("webCategoryQuestion");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  layout->addStretch();
  QLabel* question = title_label("", TitleSize::Third, page);
  question->setObjectName("webCategoryTitle");
  question->setAlignment(Qt::AlignCenter);
  layout->addWidget(question);
  QLabel* lead = web_text_label(phrases::text("web.categoryLead"), page, true);
  lead->setAlignment(Qt::AlignCenter);
  layout->addWidget(lead);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  // Each handler copies its category, since the loop variable does not outlast the building of the
  // page.
  for (const std::string& category : web_categories()) {
    auto* button = new QPushButton(q(web_category_name(category)), page);
    button->setObjectName(q("webCategory." + category));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, category] { state_->set_category(category); });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  return page;
}

void WebAddSheet::show_body() {
  const WebFamilySources& sources = state_->sources();
  // Remembered so that the focus moves just when the page changes. A redraw of the same page
  // leaves it where the user is typing.
  QWidget* const shown = body_->currentWidget();
  if (!sources.category()) {
    question_->findChild<QLabel*>("webCategoryTitle")
        ->setText(q(phrases::filled("web.categoryQuestion", {{"family", sources.family_name()}})));
    body_->setCurrentWidget(question_);
  } else if (sources.sources().empty()) {
    // Two cases share this page: the category has sources but none is in use, or it has none at
    // all.
    no_source_->setText(
        q(phrases::text(sources.category_has_sources() ? "web.noSourceTicked" : "web.noSource")));
    body_->setCurrentWidget(no_source_);
  } else {
    body_->setCurrentWidget(main_);
  }
  if (body_->currentWidget() != shown) focus_body();
  family_->setCurrentIndex(family_->findData(q(sources.family_id())));
}

// The keyboard starts on the page shown: its search field, or its first category. A focus left in the page
// that went would otherwise pass on to the next control shown, the bottom bar's Cancel.
void WebAddSheet::focus_body() {
  // The page without sources has no control to start on, so the focus is left alone there.
  if (body_->currentWidget() == main_)
    search_->setFocus();
  else if (body_->currentWidget() == question_)
    question_->findChild<QPushButton*>()->setFocus();
}

void WebAddSheet::show_search_bar() {
  const WebBadges& taken = state_->badges();
  const WebSearching& searching = state_->searching();
  const std::vector<std::string> kinds = state_->sources().badge_kinds();
  // The kinds depend on the family's sources, so the box is refilled each time. A kind that is no
  // longer offered is not found, gives -1, and falls back to entry 0, all kinds.
  kind_->clear();
  kind_->addItem(q(phrases::text("web.badgeAll")), QString());
  for (const std::string& kind : kinds) kind_->addItem(q(badge_kind_text(kind)), q(kind));
  kind_->setCurrentIndex(std::max(0, kind_->findData(q(taken.kind().value_or("")))));
  kind_->setVisible(!kinds.empty());
  // `setText` moves the caret to the end, even with equal text. Typing in the middle of the query
  // comes back here as a change, and the comparison keeps the caret in place.
  if (search_->text() != q(searching.query())) search_->setText(q(searching.query()));
  search_->setPlaceholderText(q(badge_prompt_text(taken.kind())));
  search_->setAccessibleName(search_->placeholderText());
  search_button_->setEnabled(searching.can_search());
  finding_->setVisible(taken.finding());

  clear_layout(chips_);
  // The narrowing box was among the widgets just cleared. Unless the pointer is reset,
  // `show_badge_list` could anchor its popover to a box that is going away.
  narrow_ = nullptr;
  const std::vector<bridge::WebBadge>& badges = taken.taken();
  const auto chevron = [this] {
    auto* sign = new QLabel(badge_row_);
    sign->setPixmap(icons::icon("chevron.right", web_faint(*badge_row_, 0.47), 12).pixmap(12, 12));
    accessible_roles::decoration(*sign);
    chips_->addWidget(sign);
  };
  for (std::size_t at = 0; at < badges.size(); ++at) {
    if (at > 0) chevron();
    // The handler holds its own copy of the badge, because `badges` refers to the state's list,
    // which the removal changes.
    chips_->addWidget(new WebBadgeChip(
        badges[at],
        [this, badge = badges[at]] {
          state_->badges().remove_badge(badge);
          search_->setFocus();
        },
        badge_row_));
  }
  if (const std::optional<std::string> narrower = taken.narrowing_kind()) {
    chevron();
    narrow_ = new QComboBox(badge_row_);
    narrow_->setObjectName("webNarrow");
    narrow_->setToolTip(q(phrases::text("web.badgeNarrow")));
    narrow_->setAccessibleName(narrow_->toolTip());
    narrow_->addItem(q(phrases::text("web.badgeAll")), QString());
    narrow_->addItem(q(badge_kind_text(*narrower)), q(*narrower));
    // Entry 1 is the narrower kind and is shown while the state narrows by it; in any other case
    // entry 0, all kinds, is shown.
    narrow_->setCurrentIndex(taken.narrowing() == narrower ? 1 : 0);
    connect(narrow_, &QComboBox::activated, this, [this](int index) {
      const QString kind = narrow_->itemData(index).toString();
      state_->badges().narrow(kind.isEmpty() ? std::nullopt : std::optional(kind.toStdString()));
    });
    chips_->addWidget(narrow_);
  }
  if (const auto source = searching.badge_source()) {
    QLabel* only =
        web_text_label(phrases::filled("web.badgesOnly", {{"source", source->name}}), badge_row_, true);
    only->setFont(sheet_font(*only, 0.92));
    chips_->addWidget(only);
  }
  chips_->addStretch();
  badge_row_->setVisible(!badges.empty());
  show_badge_list();

  clear_layout(notices_);
  for (const std::string& text : state_->adding().notices())
    notices_->addWidget(web_signed_line("info.circle", text, true, this));
}

// The list is a popover under the control its choice came from: the search field, or the narrowing picker.
// It stays while its choice is open, so that its filter field keeps what is typed and the focus.
void WebAddSheet::show_badge_list() {
  const std::optional<WebBadgeChoice>& choice = state_->badges().choosing();
  // A list goes when its choice has ended or another choice, known by its id, has taken its place.
  // The same id falls through to the update further down.
  if (badge_list_ && (!choice || choice->id != badge_list_->choice_id())) {
    badge_list_->hide();
    badge_list_->deleteLater();
    badge_list_ = nullptr;
  }
  if (!choice) return;
  if (badge_list_) {
    badge_list_->show_choice(*choice);
    badge_list_->adjustSize();
    return;
  }
  badge_list_ = new WebBadgeList(
      state_, *choice,
      application_web_source_world(state_->scheduling(), state_->services().defaults).account, main_);
  // The list is made as a child of the page, and the popup flag turns it into a window of its own.
  // Changing the flags hides a widget, so this comes before it is shown.
  badge_list_->setWindowFlags(Qt::Popup);
  badge_list_->setAttribute(Qt::WA_DeleteOnClose);
  // The narrowing box is the anchor just when the choice came from it and it is visible; otherwise
  // the search field is, which exists at all times.
  QWidget* anchor =
      !choice->from_field && narrow_ && narrow_->isVisible() ? static_cast<QWidget*>(narrow_) : search_;
  badge_list_->setFixedWidth(460);
  badge_list_->adjustSize();
  badge_list_->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
  badge_list_->show();
  if (badge_list_->filter()) badge_list_->filter()->setFocus();
}

std::optional<bridge::WebHit> WebAddSheet::hit_at(int row) const {
  // Row -1, which Qt gives for no current or clicked row, ends here too. Headings, notes and links
  // are inside the range but hold an empty entry, so callers treat them like no row.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(row)];
}

WebHitRow* WebAddSheet::hit_row(int row) const {
  if (!hit_at(row)) return nullptr;
  return dynamic_cast<WebHitRow*>(results_->itemWidget(results_->item(row)));
}

QString WebAddSheet::row_text(int row) const {
  QListWidgetItem* item = results_->item(row);
  return item ? item->data(Qt::AccessibleTextRole).toString() : QString();
}

WebBasketRow* WebAddSheet::basket_row(int row) const {
  QListWidgetItem* item = basket_->item(row);
  return item ? dynamic_cast<WebBasketRow*>(basket_->itemWidget(item)) : nullptr;
}

// Adds the list item and its entry in `rows_` together, which keeps the two parallel. The entry is
// empty and the item not selectable; `add_hit_rows` changes both for a result.
void WebAddSheet::add_pane_row(QWidget* widget, const QString& text) {
  auto* item = new QListWidgetItem(results_);
  item->setFlags(Qt::ItemIsEnabled);
  item->setData(Qt::AccessibleTextRole, text);
  // Before the first layout the viewport can be very narrow, which would make wrapped text far too
  // high; 360 is the least width measured with. If the height for that width is 40 and the size
  // hint says 52, the row gets 52. The width hint of 0 keeps a row from asking for horizontal
  // scrolling.
  const int width = std::max(results_->viewport()->width(), 360);
  const int height =
      widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  item->setSizeHint(QSize(0, std::max(height, widget->sizeHint().height())));
  results_->setItemWidget(item, widget);
  rows_.push_back(std::nullopt);
}

void WebAddSheet::add_hit_rows(const std::vector<bridge::WebHit>& hits,
                               const std::optional<std::string>& source_name, bool named) {
  // The flat list mixes sources, so each row names its own. A source not among the results leaves
  // the name the caller passed.
  std::map<std::string, std::string> names;
  for (const WebResults& entry : state_->searching().results())
    names.emplace(entry.source.id, entry.source.name);
  for (const bridge::WebHit& hit : hits) {
    std::optional<std::string> name = source_name;
    if (named)
      if (const auto found = names.find(hit.source); found != names.end()) name = found->second;
    // The row is drawn from the result as its source gave it, which its completion is found by.
    const bridge::WebHit own = state_->completions().as_given(hit);
    auto* row = new WebHitRow(state_, own, name, *thumbnails_, actions_, results_);
    add_pane_row(row, row->text());
    // Fills the empty entry `add_pane_row` has just pushed. It must follow that call directly, or
    // the hit would land on another row.
    rows_.back() = own;
    results_->item(results_->count() - 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
}

// Before any search the pane says what a search will show; a search that found nothing anywhere says so
// above the troubles; otherwise the results, flat in the chosen order or in one section per source.
void WebAddSheet::show_results() {
  // From here until the flag is cleared the list's selection signals are ignored, so
  // `selected_keys_` survives the emptying and is what the new rows are selected from.
  redrawing_ = true;
  const int scrolled = results_->verticalScrollBar()->value();
  // Read before the list and `rows_` are emptied, and held as a copy, since it is compared with
  // the new rows at the end.
  const std::optional<bridge::WebHit> current = hit_at(results_->currentRow());
  results_->clear();
  rows_.clear();
  show_results_head();
  const WebSearching& searching = state_->searching();
  const std::vector<WebResults>& results = searching.results();
  const std::optional<std::string> message = searching.message();
  results_message_->setText(q(message.value_or("")));
  results_message_->setVisible(message.has_value());
  results_->setVisible(!message);
  if (!message && searching.sort() == WebSort::Source) {
    for (const WebResults& entry : results) {
      auto* head = new QWidget(results_);
      auto* row = new QHBoxLayout(head);
      row->setContentsMargins(4, 8, 4, 2);
      row->setSpacing(6);
      QLabel* name = web_text_label(entry.source.name, head);
      name->setWordWrap(false);
      name->setFont(sheet_font(*name, 0.92, QFont::DemiBold));
      row->addWidget(name);
      if (entry.loading) row->addWidget(sheet_spinner(head));
      row->addStretch();
      add_pane_row(head, q(entry.source.name));
      // The note that nothing was found needs a source that has finished, without trouble and
      // without hits. A failed source has its trouble line above the list instead.
      if (!entry.loading && !entry.trouble && entry.hits.empty()) {
        QLabel* nothing = web_text_label(phrases::text("web.nothing"), results_, true);
        nothing->setFont(sheet_font(*nothing, 0.92));
        nothing->setContentsMargins(4, 0, 4, 0);
        add_pane_row(nothing, nothing->text());
      }
      std::vector<bridge::WebHit> shown;
      for (const bridge::WebHit& hit : entry.hits) shown.push_back(state_->completions().hit_to_add(hit));
      add_hit_rows(shown, std::nullopt, false);
      // The link is left out while the source loads, so a second click cannot ask for the same
      // page again.
      if (!entry.loading && entry.more) {
        QPushButton* more = sheet_link(phrases::text("web.more"), results_);
        more->setObjectName(q("webMore." + entry.source.id));
        // The id is copied, because `entry` belongs to the state's results, which loading more
        // changes.
        connect(more, &QPushButton::clicked, this,
                [this, id = entry.source.id] { state_->searching().load_more(id); });
        add_pane_row(more, more->text());
      }
    }
  } else if (!message) {
    add_hit_rows(searching.sorted_hits(searching.sort()), std::nullopt, true);
    for (const WebResults& entry : results) {
      if (!entry.more || entry.loading) continue;
      QPushButton* more =
          sheet_link(phrases::filled("web.moreFrom", {{"source", entry.source.name}}), results_);
      more->setObjectName(q("webMore." + entry.source.id));
      connect(more, &QPushButton::clicked, this,
              [this, id = entry.source.id] { state_->searching().load_more(id); });
      add_pane_row(more, q(phrases::filled("web.moreFrom", {{"source", entry.source.name}})));
    }
  }
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (!rows_[row]) continue;
    const std::string key = web_hit_key(*rows_[row]);
    // The keyboard goes on from the row it was on, so that Shift and an arrow still extend the selection.
    if (current && key == web_hit_key(*current))
      results_->setCurrentRow(static_cast<int>(row), QItemSelectionModel::NoUpdate);
    // Keys whose row is absent now stay in `selected_keys_`, so their rows are selected again if a
    // later redraw brings them back.
    if (selected_keys_.contains(key)) results_->item(static_cast<int>(row))->setSelected(true);
  }
  results_->verticalScrollBar()->setValue(scrolled);
  redrawing_ = false;
  // The selection button was not updated while the signals were ignored, so it is brought up to
  // date here.
  show_selection();
}

// The tallies once a search was made, and one trouble line a source that failed, with the re-link of an
// account where the failure calls for it.
void WebAddSheet::show_results_head() {
  clear_layout(tallies_->layout());
  clear_layout(troubles_->layout());
  const WebSearching& searching = state_->searching();
  for (const WebResults& entry : searching.results()) {
    // Tallies wait for a search to have been made; the trouble lines below do not depend on it.
    if (searching.searched_text()) {
      auto* tally = new QWidget(tallies_);
      tally->setObjectName(q("webTally." + entry.source.id));
      auto* row = new QHBoxLayout(tally);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(4);
      const std::string said = WebSearching::tally(entry);
      QLabel* text = web_text_label(said, tally, true);
      text->setWordWrap(false);
      text->setFont(sheet_font(*text, 0.92));
      row->addWidget(text);
      if (entry.loading) row->addWidget(sheet_spinner(tally));
      tally->setAccessibleName(q(said));
      tallies_->layout()->addWidget(tally);
    }
    if (!entry.trouble) continue;
    troubles_->layout()->addWidget(
        web_signed_line("exclamationmark.triangle",
                        state_->sources().trouble_text(*entry.trouble, entry.source), true, troubles_));
    if (state_->sources().relinks(entry.source, entry.trouble)) {
      auto* relink = new WebAccountRelinkView(
          entry.source,
          application_web_source_world(state_->scheduling(), state_->services().defaults).account,
          state_->services().defaults, [this, id = entry.source.id] { state_->searching().search_again(id); },
          troubles_);
      relink->setObjectName(q("webRelink." + entry.source.id));
      relink->setContentsMargins(24, 0, 0, 0);
      troubles_->layout()->addWidget(relink);
    }
  }
  // Hidden when empty, so the layout leaves no gap above the results.
  troubles_->setVisible(troubles_->layout()->count() > 0);
}

std::vector<bridge::WebHit> WebAddSheet::selected_results() const {
  // The selection is stored as an unordered matter of keys; the state turns them into hits for the
  // current sort. The result can be shorter than the key set.
  return state_->choice().selected_results(selected_keys_, state_->searching().sort());
}

void WebAddSheet::show_selection() {
  const std::vector<bridge::WebHit> selected = selected_results();
  selection_->setText(
      web_action_text(phrases::without_access_key(state_->choice().selection_title(selected))));
  // The button is for acting on several results at once. A single one is toggled by activating it
  // or from its menu.
  selection_->setVisible(selected.size() >= 2);
}

// The menu is opened on the selection when the row clicked is in it, else on that row alone.
QMenu* WebAddSheet::results_menu(int row) {
  const std::optional<bridge::WebHit> hit = hit_at(row);
  if (!hit) return nullptr;
  const std::vector<bridge::WebHit> selected =
      selected_keys_.contains(web_hit_key(*hit))
          ? selected_results()
          : state_->choice().selected_results({web_hit_key(*hit)}, state_->searching().sort());
  // The keys may match no hit the state still knows; a menu without anything to act on is not
  // opened.
  if (selected.empty()) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName("webResultsMenu");
  menu->addAction(q(state_->choice().selection_title(selected)), this,
                  [this, selected] { state_->choice().toggle_chosen(selected); });
  return menu;
}

void WebAddSheet::show_basket() {
  const std::vector<WebBasketLine> lines = state_->scans().basket_lines();
  basket_title_->setText(q(state_->choice().basket_title()));
  basket_->setAccessibleName(basket_title_->text());
  const int scrolled = basket_->verticalScrollBar()->value();
  basket_->clear();
  basket_message_->setVisible(lines.empty());
  basket_->setVisible(!lines.empty());
  // Runs before the rows are made, so a flash that has just started is in `flashes_` when its row
  // asks for its light.
  flash_settled(lines);
  for (const WebBasketLine& line : lines) {
    auto* row = new WebBasketRow(state_, line, *thumbnails_, actions_, basket_);
    // Rows are rebuilt while a flash is running; the new row takes over the present light instead
    // of waiting for the next change.
    if (line.scan)
      if (const auto flash = flashes_.find(line.scan->id); flash != flashes_.end())
        row->set_lit(flash->second.second->lit());
    auto* item = new QListWidgetItem(basket_);
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(Qt::AccessibleTextRole, row->text());
    // Lets a running flash find its line again after the rows have been replaced. Lines that were
    // not scanned carry no id.
    if (line.scan) item->setData(Qt::UserRole + 1, q(line.scan->id));
    const int width = std::max(basket_->viewport()->width(), 300);
    item->setSizeHint(QSize(
        0, std::max(row->sizeHint().height(), row->hasHeightForWidth() ? row->heightForWidth(width) : 0)));
    basket_->setItemWidget(item, row);
  }
  const std::optional<std::string> first = lines.empty() ? std::nullopt : std::optional(lines.front().id());
  // A different first line means something was added or removed at the top, so the list jumps
  // there. With the same first line, or at the first drawing, the old scroll position is put back.
  if (first && first_line_ && first != first_line_)
    basket_->scrollToTop();
  else
    basket_->verticalScrollBar()->setValue(scrolled);
  first_line_ = first;
}

// A code that settled less than a second ago flashes its line twice, once for each settling.
void WebAddSheet::flash_settled(const std::vector<WebBasketLine>& lines) {
  const std::int64_t now = state_->scheduling().clock->now();
  const WebScans& scans = state_->scans();
  for (const WebBasketLine& line : lines) {
    // Passing this check is what allows the lines below to read the line's scan and its settling
    // time without testing them.
    if (!scans.settled_lately(line, now)) continue;
    const std::string scan = line.scan->id;
    const std::int64_t settled = scans.settled_at().at(scan);
    // Redraws come often, and the settling time tells them from a new settling. With 5000
    // recorded, a redraw that still finds 5000 is skipped, while 5900 replaces the old flash with
    // a new one.
    if (const auto known = flashes_.find(scan); known != flashes_.end() && known->second.first == settled)
      continue;
    auto flash = std::make_unique<WebFlash>(state_->scheduling().main, [this, scan](bool lit) {
      // The row is looked up by scan id at every change of light, because a pointer to it would
      // not survive a redraw of the basket. If the line has gone, nothing happens.
      for (int row = 0; row < basket_->count(); ++row)
        if (WebBasketRow* shown = basket_row(row);
            shown && basket_->item(row)->data(Qt::UserRole + 1) == q(scan))
          shown->set_lit(lit);
    });
    // The flash is stored before it is started, so a callback made at once already finds it in the
    // map. The reference stays valid, since moving the owning pointer does not move the object.
    WebFlash& started = *flash;
    flashes_[scan] = {settled, std::move(flash)};
    started.start();
  }
}

void WebAddSheet::show_bottom() {
  credits_->setText(q(state_->sources().credits()));
  const WebAdding& part = state_->adding();
  const auto& adding = part.progress();
  progress_bar_->setVisible(adding.has_value());
  progress_->setVisible(adding.has_value());
  add_->setVisible(!adding);
  // While an add runs, Cancel stops it, so Escape is taken off the button and a stray press cannot
  // end the add. `keyPressEvent` ignores the key during that time as well.
  cancel_->setShortcut(adding ? QKeySequence() : QKeySequence(Qt::Key_Escape));
  if (adding) {
    // A total of 0 would give the range 0 to 0 and turn the bar into a busy indicator, hence the
    // least total of 1. For 3 of 12 the range is 0 to 12 and the value 3.
    progress_bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(adding->second, 1)));
    progress_bar_->setValue(static_cast<int>(adding->first));
    progress_->setText(q(part.progress_text()));
  }
  add_->setText(q(part.add_title()));
  add_->setEnabled(part.can_add());
  // The family decides the sources and the sheet's page, so it cannot be changed while an add is
  // running.
  family_->setEnabled(!adding);
}

void WebAddSheet::preview(int row) {
  if (const std::optional<bridge::WebHit> hit = hit_at(row))
    open_preview(state_->completions().hit_to_add(*hit), results_);
}

void WebAddSheet::open_preview(const bridge::WebHit& shown, QWidget* anchor) {
  // One bubble is open at a time: the former one is closed before the new one takes its place in
  // `bubble_`.
  if (bubble_) bubble_->close();
  auto* bubble = new WebPreviewBubble(state_->sources(), shown, *thumbnails_, this);
  bubble->adjustSize();
  // The bubble opens with its top left corner at the anchor's top right one.
  const QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), 0));
  bubble->move(at);
  bubble->show();
  bubble_ = bubble;
}

void WebAddSheet::open_film_choice(const bridge::WebHit& own, const std::vector<bridge::WebHit>& candidates,
                                   const std::string& hint, QWidget* anchor) {
  if (film_choice_) film_choice_->close();
  auto* choice = new WebFilmChoice(state_, own, candidates, hint, *thumbnails_, this);
  choice->adjustSize();
  // Opens to the left of its anchor, the side away from the basket's edge of the sheet. The size
  // is settled first, because the shift is the choice's own width.
  choice->move(anchor->mapToGlobal(QPoint(-choice->width(), 0)));
  choice->show();
  film_choice_ = choice;
}

void WebAddSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Handled here and not passed on, since QDialog would reject the dialog at Escape without
    // asking, even during an add.
    if (!state_->adding().progress()) close_or_ask();
    return;
  }
  // Return adds the chosen results, unless a text field (which submits) or a list that acts on its rows (the
  // results choose the selection, the badge list takes its badge) had it first.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* focus = focusWidget();
  // The basket is a list too, but its rows cannot be selected, so Return pressed there still means
  // Add. With no focus widget both casts give null, and Return means Add as well.
  const bool acts_on_rows = qobject_cast<QAbstractItemView*>(focus) && focus != basket_;
  if (enter && !qobject_cast<QLineEdit*>(focus) && !acts_on_rows) {
    // Return ends here even when Add is hidden or disabled; QDialog would otherwise look for a
    // default button to press.
    if (add_->isVisible() && add_->isEnabled()) add_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void WebAddSheet::close_or_ask() {
  // The state decides whether there is anything to lose. If there is, the sheet closes just when
  // the question is answered with yes, and any other answer leaves it as it was.
  if (state_->adding().closes_at_once()) {
    reject();
    return;
  }
  if (ask_destructive_question(
          {state_->adding().close_question(), {}, phrases::text("web.close"), {}, QMessageBox::Question},
          this))
    reject();
}

WebAddSheet::~WebAddSheet() = default;

// The scanner's codes reach the basket from the sheet's own fields, and from the window's queue and the
// phone through the state.
void WebAddSheet::take_codes() {
  // The reader is kept by the application's scanner watch, which outlives the sheet. A shared
  // pointer there would keep the state alive with it; with a weak one, a code that arrives after
  // the state has gone is dropped.
  const std::weak_ptr<WebAddState> weak = state_;
  ScannerWatch::shared().enroll(this,
                                {true,
                                 [weak](const std::string& code) {
                                   if (const auto state = weak.lock()) state->scans().add_scan(code, false);
                                 }},
                                state_->scheduling());
  // Comes after the enrolment, so the sheet's own reader is in place when the state begins to take
  // codes from elsewhere.
  state_->take_codes();
}

// The state tells once per operation what changed in its parts; each pane is drawn again from what it
// shows.
void WebAddSheet::follow_parts() {
  token_ = state_->observe([this](WebAddChanges changed) {
    using Change = WebAddChange;
    // The page is settled first, as it decides which panes are visible. One report can carry
    // several changes, yet each pane is redrawn at most once for it.
    if (changed.has(Change::Family)) show_body();
    if (changed.any({Change::Family, Change::Query, Change::Badges, Change::Notices})) show_search_bar();
    if (changed.any({Change::Results, Change::Sort, Change::Chosen, Change::Fills, Change::Thumbnails,
                     Change::Family, Change::Known, Change::Badges}))
      show_results();
    if (changed.any({Change::Scans, Change::Chosen, Change::Fills, Change::Thumbnails, Change::Family,
                     Change::Known}))
      show_basket();
    if (changed.any({Change::Adding, Change::Chosen, Change::Scans, Change::Family})) show_bottom();
    // A new arrival time means the phone has sent something, so the popover has done its work and
    // is hidden. Remembering the time lets the user open it again: later scan changes with the
    // same time leave it open.
    if (changed.has(Change::Scans) && state_->scans().phone_received_at() != phone_seen_) {
      phone_seen_ = state_->scans().phone_received_at();
      if (popover_) popover_->hide();
    }
  });
}

void WebAddSheet::show_phone() {
  // Made at the first use and kept, so later openings reuse it; `prepare` runs before each
  // showing.
  if (!popover_) popover_ = new WebPhonePopover(state_->services().relay, this);
  popover_->prepare();
  // Lines up the right edges: with a button 28 wide and a popover 300 wide the shift is -272. It
  // opens just below the button.
  popover_->move(phone_->mapToGlobal(QPoint(phone_->width() - popover_->width(), phone_->height())));
  popover_->show();
}

}  // namespace quillex::app
