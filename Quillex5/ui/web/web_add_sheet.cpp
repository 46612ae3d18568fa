// The add-from-the-web sheet, a thin view over its `WebAddState`.
#include "Quillex5/ui/web/web_add_sheet.hpp"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/web/scanned_for_web.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/web/scanner_watch.hpp"
#include "Quillex5/ui/web/web_phone_popover.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"
#include "Quillex5/ui/window/new_items_sheets.hpp"

namespace quillex::app {
namespace {

constexpr QSize kWebRowThumbnail{40, 56};
constexpr QSize kWebBubbleThumbnail{90, 126};
const QColor kWebChosen{0x1e, 0x8e, 0x3e};
const QColor kWebWarning{0xd9, 0x6c, 0x00};

QLabel* web_plain_label(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(q(text));
  return label;
}

QFrame* web_line(QWidget* parent, QFrame::Shape shape = QFrame::HLine) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// The place of a thumbnail not come, or that never comes.
QPixmap web_blank_thumbnail() {
  QPixmap blank(kWebRowThumbnail);
  blank.fill(QColor(0xe4, 0xe4, 0xe4));
  return blank;
}

std::string web_scan_text(const WebScanOutcome& outcome) {
  switch (outcome.kind) {
    case WebScanOutcome::Kind::Waiting:
      return phrases::text("web.scanWaiting");
    case WebScanOutcome::Kind::Searching:
      return phrases::text("web.scanSearching");
    case WebScanOutcome::Kind::Trouble:
      return phrases::text("web.scanTrouble");
    case WebScanOutcome::Kind::Nothing:
      return phrases::text("web.scanNothing");
    case WebScanOutcome::Kind::Several:
      return phrases::text("web.scanSeveral");
    case WebScanOutcome::Kind::NotACode:
      return phrases::text("web.scanNotACode");
    case WebScanOutcome::Kind::Known:
      return phrases::text("web.known");
    case WebScanOutcome::Kind::One:
    case WebScanOutcome::Kind::Chosen:
      break;
  }
  return outcome.hit ? outcome.hit->title : "";
}

}  // namespace

WebAddSheet::WebAddSheet(std::shared_ptr<AppModel> model, WebAddServices services, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName("webAddSheet");
  setWindowTitle(q(phrases::text("web.title")));
  size_sheet(*this, {820, 560}, {1000, 700});
  sort_ = web_sort_named(services.defaults->text("webSort").value_or("image")).value_or(WebSort::Image);
  state_ = std::make_shared<WebAddState>(model_, std::move(services));
  state_->set_finished([this](bool whole) {
    if (whole) accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  title_ = web_plain_label(phrases::text("web.title"), this);
  QFont font = title_->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setWeight(QFont::DemiBold);
  title_->setFont(font);
  header->addWidget(title_);
  header->addStretch();
  family_ = new QComboBox(this);
  family_->setObjectName("webFamily");
  family_->setMaximumWidth(260);
  for (const Family& family : model_->collection().families()) family_->addItem(q(family.name), q(family.id));
  family_->setCurrentIndex(family_->findData(q(state_->family_id())));
  family_->setVisible(model_->collection().families().size() >= 2);
  family_->setAccessibleName(q(phrases::text("web.family")));
  connect(family_, &QComboBox::activated, this,
          [this](int index) { state_->set_family_id(family_->itemData(index).toString().toStdString()); });
  header->addWidget(family_);
  layout->addLayout(header);
  layout->addWidget(web_line(this));

  body_ = new QStackedWidget(this);
  question_ = make_category_question();
  body_->addWidget(question_);
  no_source_ = web_plain_label("", body_);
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
  auto* search_row = new QHBoxLayout;
  search_row->setSpacing(10);
  kind_ = new QComboBox(main_);
  kind_->setObjectName("webBadgeKind");
  kind_->setToolTip(q(phrases::text("web.badgeKind")));
  connect(kind_, &QComboBox::activated, this, [this](int index) {
    const QString kind = kind_->itemData(index).toString();
    state_->set_badge_kind(kind.isEmpty() ? std::nullopt : std::optional(kind.toStdString()));
    search_->setFocus();
  });
  search_row->addWidget(kind_);
  search_ = new QLineEdit(main_);
  search_->setObjectName("webSearch");
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textEdited, this,
          [this](const QString& text) { state_->set_query(text.toStdString()); });
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    state_->submit();
    search_->setFocus();
  });
  search_row->addWidget(search_, 1);
  search_button_ = new QPushButton(q(shared_texts::search()), main_);
  search_button_->setObjectName("webSearchButton");
  search_button_->setAutoDefault(false);
  connect(search_button_, &QPushButton::clicked, this, [this] {
    state_->submit();
    search_->setFocus();
  });
  search_row->addWidget(search_button_);
  if (state_->services().relay) {
    phone_ = new QToolButton(main_);
    phone_->setObjectName("webPhone");
    phone_->setIcon(icons::icon("qrcode", {}, 18));
    phone_->setToolTip(q(phrases::text("web.phone")));
    phone_->setAccessibleName(q(phrases::text("web.phone")));
    connect(phone_, &QToolButton::clicked, this, [this] { show_phone(); });
    search_row->addWidget(phone_);
  }
  search_area->addLayout(search_row);
  badge_row_ = new QWidget(main_);
  chips_ = new QHBoxLayout(badge_row_);
  chips_->setContentsMargins(0, 0, 0, 0);
  chips_->setSpacing(8);
  search_area->addWidget(badge_row_);
  badge_list_ = new QListWidget(main_);
  badge_list_->setObjectName("webBadgeList");
  badge_list_->setMaximumHeight(160);
  connect(badge_list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const auto& choice = state_->choosing();
    if (!choice) return;
    const std::vector<bridge::WebBadge> badges = choice->all_badges();
    const int at = item->data(Qt::UserRole).toInt();
    if (at >= 0 && at < static_cast<int>(badges.size()))
      state_->take_badge(badges[static_cast<std::size_t>(at)]);
    search_->setFocus();
  });
  search_area->addWidget(badge_list_);
  auto* notices = new QWidget(main_);
  notices_ = new QVBoxLayout(notices);
  notices_->setContentsMargins(0, 0, 0, 0);
  search_area->addWidget(notices);
  main_layout->addLayout(search_area);
  main_layout->addWidget(web_line(main_));

  auto* panes = new QHBoxLayout;
  panes->setSpacing(0);
  auto* results_pane = new QVBoxLayout;
  results_pane->setContentsMargins(12, 8, 12, 8);
  results_pane->setSpacing(6);
  auto* results_head = new QHBoxLayout;
  results_head->addWidget(web_plain_label(phrases::text("web.results"), main_));
  results_head->addStretch();
  selection_ = new QPushButton(main_);
  selection_->setObjectName("webSelectionButton");
  selection_->setAutoDefault(false);
  connect(selection_, &QPushButton::clicked, this, [this] { state_->toggle_chosen(selected_results()); });
  results_head->addWidget(selection_);
  sort_menu_ = new QComboBox(main_);
  sort_menu_->setObjectName("webSort");
  sort_menu_->setToolTip(q(phrases::text("web.sort")));
  for (const WebSort sort : {WebSort::Image, WebSort::Newest, WebSort::Oldest, WebSort::Source})
    sort_menu_->addItem(q(phrases::text("web.sort." + web_sort_name(sort))), q(web_sort_name(sort)));
  sort_menu_->setCurrentIndex(sort_menu_->findData(q(web_sort_name(sort_))));
  connect(sort_menu_, &QComboBox::activated, this, [this](int index) {
    sort_ = web_sort_named(sort_menu_->itemData(index).toString().toStdString()).value_or(WebSort::Image);
    state_->services().defaults->set_text("webSort", web_sort_name(sort_));
    show_results();
  });
  results_head->addWidget(sort_menu_);
  results_pane->addLayout(results_head);
  results_ = new QListWidget(main_);
  results_->setObjectName("webResults");
  results_->setIconSize(kWebRowThumbnail);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->setWordWrap(true);
  connect(results_, &QListWidget::itemSelectionChanged, this, [this] {
    if (redrawing_) return;
    selected_keys_.clear();
    for (QListWidgetItem* item : results_->selectedItems())
      if (const auto hit = hit_at(results_->row(item))) selected_keys_.insert(web_hit_key(*hit));
    show_selection();
  });
  connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int row = results_->row(item);
    if (const auto hit = hit_at(row)) {
      if (selected_keys_.contains(web_hit_key(*hit)))
        state_->toggle_chosen(selected_results());
      else
        state_->toggle_choice(*hit);
    } else if (const QString more = item->data(Qt::UserRole + 1).toString(); !more.isEmpty()) {
      state_->load_more(more.toStdString());
    }
  });
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(results_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = results_menu(results_->row(results_->itemAt(at)))) {
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(results_->viewport()->mapToGlobal(at));
    }
  });
  results_pane->addWidget(results_, 1);
  auto* results_buttons = new QHBoxLayout;
  auto* preview_button = new QPushButton(q(phrases::text("web.preview")), main_);
  preview_button->setObjectName("webPreviewButton");
  preview_button->setAutoDefault(false);
  connect(preview_button, &QPushButton::clicked, this, [this] { preview(results_->currentRow()); });
  // The chosen row's own choice, for a single row: the header's button acts on two or more.
  auto* choose_button = new QPushButton(q(phrases::text("web.choose")), main_);
  choose_button->setObjectName("webChooseButton");
  choose_button->setAutoDefault(false);
  connect(choose_button, &QPushButton::clicked, this, [this] {
    std::vector<bridge::WebHit> hits;
    for (QListWidgetItem* item : results_->selectedItems())
      if (const auto hit = hit_at(results_->row(item))) hits.push_back(*hit);
    state_->toggle_chosen(hits);
  });
  results_buttons->addWidget(preview_button);
  results_buttons->addStretch();
  results_buttons->addWidget(choose_button);
  results_pane->addLayout(results_buttons);
  panes->addLayout(results_pane, 1);
  panes->addWidget(web_line(main_, QFrame::VLine));

  auto* basket_widget = new QWidget(main_);
  basket_widget->setFixedWidth(340);
  auto* basket_pane = new QVBoxLayout(basket_widget);
  basket_pane->setContentsMargins(12, 8, 12, 8);
  basket_pane->setSpacing(6);
  basket_title_ = web_plain_label("", basket_widget);
  basket_pane->addWidget(basket_title_);
  basket_ = new QListWidget(basket_widget);
  basket_->setObjectName("webBasket");
  basket_->setIconSize(kWebRowThumbnail);
  basket_->setWordWrap(true);
  basket_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(basket_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = scan_menu(basket_->row(basket_->itemAt(at)))) {
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(basket_->viewport()->mapToGlobal(at));
    }
  });
  basket_pane->addWidget(basket_, 1);
  auto* remove = new QPushButton(q(phrases::text("web.scanRemove")), basket_widget);
  remove->setObjectName("webRemoveLine");
  remove->setAutoDefault(false);
  connect(remove, &QPushButton::clicked, this, [this] {
    const int row = basket_->currentRow();
    const std::vector<WebBasketLine> lines = state_->basket_lines();
    if (row >= 0 && row < static_cast<int>(lines.size()))
      state_->remove_line(lines[static_cast<std::size_t>(row)]);
  });
  basket_pane->addWidget(remove, 0, Qt::AlignRight);
  panes->addWidget(basket_widget);
  main_layout->addLayout(panes, 1);
  body_->addWidget(main_);
  layout->addWidget(body_, 1);
  layout->addWidget(web_line(this));

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(12, 12, 12, 12);
  bottom->setSpacing(12);
  progress_ = web_plain_label("", this);
  progress_->setWordWrap(false);
  bottom->addWidget(progress_, 1);
  cancel_ = new QPushButton(q(shared_texts::cancel()), this);
  cancel_->setObjectName("webCancel");
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (state_->adding()) {
      state_->stop_add();
    } else {
      close_or_ask();
    }
  });
  bottom->addWidget(cancel_);
  add_ = new QPushButton(this);
  add_->setObjectName("webAdd");
  add_->setAutoDefault(false);
  connect(add_, &QPushButton::clicked, this, [this] { state_->add(); });
  bottom->addWidget(add_);
  layout->addLayout(bottom);

  token_ = state_->observe([this](WebAddChanges changed) {
    if (changed.has(WebAddChange::Family)) show_body();
    if (changed.any({WebAddChange::Family, WebAddChange::Query, WebAddChange::Badges, WebAddChange::Notices}))
      show_search_bar();
    if (changed.any({WebAddChange::Results, WebAddChange::Chosen, WebAddChange::Fills,
                     WebAddChange::Thumbnails, WebAddChange::Family}))
      show_results();
    if (changed.any(
            {WebAddChange::Scans, WebAddChange::Chosen, WebAddChange::Fills, WebAddChange::Thumbnails}))
      show_basket();
    if (changed.any({WebAddChange::Adding, WebAddChange::Chosen, WebAddChange::Scans})) show_bottom();
    if (changed.has(WebAddChange::Scans) && state_->phone_received_at() != phone_seen_) {
      phone_seen_ = state_->phone_received_at();
      if (popover_) popover_->hide();
    }
  });
  show_body();
  take_codes();
  show_search_bar();
  show_results();
  show_basket();
  show_bottom();
  search_->setFocus();
}

QWidget* WebAddSheet::make_category_question() {
  auto* page = new QWidget(this);
  page->setObjectName("webCategoryQuestion");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addStretch();
  auto* question = web_plain_label("", page);
  question->setObjectName("webCategoryTitle");
  question->setAlignment(Qt::AlignCenter);
  layout->addWidget(question);
  auto* lead = web_plain_label(phrases::text("web.categoryLead"), page);
  lead->setAlignment(Qt::AlignCenter);
  layout->addWidget(lead);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (const std::string& category : web_categories()) {
    auto* button = new QPushButton(q(web_category_name(category)), page);
    button->setObjectName(q("webCategory." + category));
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, category] {
      set_web_category(*model_, category, state_->family_id());
      state_->load_family();
    });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addStretch();
  return page;
}

void WebAddSheet::show_body() {
  if (!state_->category()) {
    std::string family;
    for (const Family& own : model_->collection().families())
      if (own.id == state_->family_id()) family = own.name;
    question_->findChild<QLabel*>("webCategoryTitle")
        ->setText(q(phrases::filled("web.categoryQuestion", {{"family", family}})));
    body_->setCurrentWidget(question_);
  } else if (state_->sources().empty()) {
    no_source_->setText(
        q(phrases::text(state_->category_has_sources() ? "web.noSourceTicked" : "web.noSource")));
    body_->setCurrentWidget(no_source_);
  } else {
    body_->setCurrentWidget(main_);
  }
  family_->setCurrentIndex(family_->findData(q(state_->family_id())));
}

void WebAddSheet::show_search_bar() {
  const std::vector<std::string> kinds = state_->badge_kinds();
  kind_->clear();
  kind_->addItem(q(phrases::text("web.badgeAll")), QString());
  for (const std::string& kind : kinds) kind_->addItem(q(badge_kind_text(kind)), q(kind));
  kind_->setCurrentIndex(std::max(0, kind_->findData(q(state_->badge_kind().value_or("")))));
  kind_->setVisible(!kinds.empty());
  if (search_->text() != q(state_->query())) search_->setText(q(state_->query()));
  search_->setPlaceholderText(q(badge_prompt_text(state_->badge_kind())));
  search_button_->setEnabled(state_->can_search());

  while (QLayoutItem* item = chips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const bridge::WebBadge& badge : state_->badges()) {
    auto* chip = new QPushButton(q(badge_kind_text(badge.kind) + ": " + badge.name + "  \u00D7"), badge_row_);
    chip->setToolTip(q(phrases::filled("web.badgeRemove", {{"name", badge.name}})));
    chip->setAutoDefault(false);
    connect(chip, &QPushButton::clicked, this, [this, badge] {
      state_->remove_badge(badge);
      search_->setFocus();
    });
    chips_->addWidget(chip);
  }
  if (const std::optional<std::string> narrower = state_->narrowing_kind()) {
    auto* narrow =
        new QPushButton(q(phrases::text("web.badgeNarrow") + ": " + badge_kind_text(*narrower)), badge_row_);
    narrow->setAutoDefault(false);
    connect(narrow, &QPushButton::clicked, this, [this, kind = *narrower] {
      state_->find_badges(kind, state_->query(), false);
      search_->setFocus();
    });
    chips_->addWidget(narrow);
  }
  if (const auto source = state_->badge_source())
    chips_->addWidget(
        web_plain_label(phrases::filled("web.badgesOnly", {{"source", source->name}}), badge_row_));
  chips_->addStretch();
  badge_row_->setVisible(!state_->badges().empty());

  badge_list_->clear();
  if (const auto& choice = state_->choosing()) {
    const std::vector<bridge::WebBadge> badges = choice->all_badges();
    auto* head = new QListWidgetItem(
        q(badges.empty() ? badge_none_text(choice->kind, choice->text) : badge_choose_text(choice->kind)));
    head->setFlags(Qt::NoItemFlags);
    badge_list_->addItem(head);
    for (std::size_t at = 0; at < badges.size(); ++at) {
      const std::string details = badge_details(badges[at]);
      auto* item = new QListWidgetItem(q(badges[at].name + (details.empty() ? "" : "\n" + details)));
      item->setData(Qt::UserRole, static_cast<int>(at));
      badge_list_->addItem(item);
    }
    for (const WebBadgeResults& entry : choice->results) {
      if (!entry.trouble) continue;
      auto* trouble = new QListWidgetItem(q(web_trouble_text(*entry.trouble, entry.source)));
      trouble->setFlags(Qt::NoItemFlags);
      trouble->setForeground(kWebWarning);
      badge_list_->addItem(trouble);
    }
  }
  badge_list_->setVisible(state_->choosing().has_value());

  while (QLayoutItem* item = notices_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const std::string& text : state_->notices()) {
    QLabel* notice = web_plain_label(text, this);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::WindowText, kWebWarning);
    notice->setPalette(palette);
    notices_->addWidget(notice);
  }
}

QImage WebAddSheet::thumbnail(const std::optional<std::string>& address) {
  if (!address) return {};
  const QString key = q(*address);
  if (const auto found = decoded_.constFind(key); found != decoded_.constEnd()) return *found;
  const auto bytes = state_->thumbnails().find(*address);
  if (bytes == state_->thumbnails().end()) return {};
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->second.data()),
                                  static_cast<int>(bytes->second.size()));
  decoded_.insert(key, image);
  return image;
}

std::optional<bridge::WebHit> WebAddSheet::hit_at(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(row)];
}

// The hits in the chosen order, then each source's trouble, loading line and further page.
void WebAddSheet::show_results() {
  const int current = results_->currentRow();
  redrawing_ = true;
  results_->clear();
  rows_.clear();
  const auto add_line = [this](const std::string& text, const QColor& colour, const std::string& more = "") {
    auto* item = new QListWidgetItem(q(text));
    item->setFlags(more.empty() ? Qt::NoItemFlags : Qt::ItemIsEnabled);
    if (colour.isValid()) item->setForeground(colour);
    if (!more.empty()) item->setData(Qt::UserRole + 1, q(more));
    results_->addItem(item);
    rows_.push_back(std::nullopt);
  };
  if (!state_->searched_text()) add_line(phrases::text("web.resultsEmpty"), QColor());
  for (const bridge::WebHit& hit : state_->sorted_hits(sort_)) {
    std::string text = hit.title;
    if (const std::string details = hit_details(hit); !details.empty()) text += "\n" + details;
    const auto fill = state_->fills().find(web_hit_key(hit));
    if (fill != state_->fills().end()) {
      const std::string by =
          web_source_name(*state_->services().defaults, fill->second.by, state_->services().language);
      if (fill->second.step == WebFill::Step::Done)
        text += "\n" + phrases::web_source_plus(web_source_name(*state_->services().defaults, hit.source,
                                                                state_->services().language),
                                                by);
      if (fill->second.step == WebFill::Step::Asking)
        text += "\n" + phrases::filled("web.complementAsking", {{"source", by}});
      if (fill->second.step == WebFill::Step::Doubt)
        text += "\n" + (fill->second.others.size() == 1
                            ? phrases::filled("web.complementChooseOne", {{"source", by}})
                            : phrases::web_complement_choose_several(
                                  static_cast<std::int64_t>(fill->second.others.size()), by));
      if (fill->second.step == WebFill::Step::Failed && fill->second.trouble)
        text += "\n" + complement_trouble_text(*fill->second.trouble, by);
    }
    const bool chosen = state_->is_chosen(hit);
    if (state_->is_known(hit)) text += "\n" + phrases::text("web.known");
    if (chosen) text += "\n\u2713 " + phrases::text("web.chosenMark");
    auto* item = new QListWidgetItem(q(text));
    QImage image = thumbnail(hit.thumbnail);
    if (!image.isNull())
      item->setIcon(QIcon(
          QPixmap::fromImage(image.scaled(kWebRowThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    else
      item->setIcon(QIcon(web_blank_thumbnail()));
    if (chosen) item->setForeground(kWebChosen);
    results_->addItem(item);
    rows_.push_back(hit);
  }
  for (const WebResults& entry : state_->results()) {
    if (entry.trouble) add_line(web_trouble_text(*entry.trouble, entry.source), kWebWarning);
    if (entry.source.account && entry.trouble &&
        (std::holds_alternative<bridge::WebTrouble::KeyMissing>(entry.trouble->value) ||
         std::holds_alternative<bridge::WebTrouble::KeyRefused>(entry.trouble->value))) {
      auto* item = new QListWidgetItem(results_);
      item->setFlags(Qt::NoItemFlags);
      auto* relink = new WebAccountRelinkView(
          entry.source,
          application_web_source_world(model_->scheduling(), state_->services().defaults).account,
          state_->services().defaults, [this, id = entry.source.id] { state_->search_again(id); }, results_);
      relink->setObjectName(q("webRelink." + entry.source.id));
      item->setSizeHint(relink->sizeHint());
      results_->setItemWidget(item, relink);
      rows_.push_back(std::nullopt);
    }
    if (entry.loading) add_line(entry.source.name + " \u2026", QColor());
    if (entry.more && !entry.loading)
      add_line(phrases::filled("web.moreFrom", {{"source", entry.source.name}}), QColor(), entry.source.id);
    if (state_->searched_text() && !entry.loading && !entry.trouble && entry.hits.empty())
      add_line(entry.source.name + ": " + phrases::text("web.nothing"), QColor());
  }
  if (current >= 0 && current < results_->count())
    results_->setCurrentRow(current, QItemSelectionModel::NoUpdate);
  for (std::size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row] && selected_keys_.contains(web_hit_key(*rows_[row])))
      results_->item(static_cast<int>(row))->setSelected(true);
  redrawing_ = false;
  show_selection();
}

std::vector<bridge::WebHit> WebAddSheet::selected_results() const {
  return state_->selected_results(selected_keys_, sort_);
}

void WebAddSheet::show_selection() {
  const std::vector<bridge::WebHit> selected = selected_results();
  selection_->setText(q(state_->selection_title(selected)));
  selection_->setVisible(selected.size() >= 2);
}

// The menu is opened on the selection when the row clicked is in it, else on that row alone.
QMenu* WebAddSheet::results_menu(int row) {
  const std::optional<bridge::WebHit> hit = hit_at(row);
  if (!hit) return nullptr;
  const std::vector<bridge::WebHit> selected = selected_keys_.contains(web_hit_key(*hit))
                                                   ? selected_results()
                                                   : state_->selected_results({web_hit_key(*hit)}, sort_);
  QMenu* menu = completion_menu(row);
  if (selected.empty()) return menu;
  if (!menu) {
    menu = new QMenu(this);
  } else {
    menu->insertSeparator(menu->actions().first());
  }
  menu->setObjectName("webResultsMenu");
  auto* choice = new QAction(q(state_->selection_title(selected)), menu);
  connect(choice, &QAction::triggered, this, [this, selected] { state_->toggle_chosen(selected); });
  menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().first(), choice);
  return menu;
}

void WebAddSheet::show_basket() {
  basket_->clear();
  const std::vector<WebBasketLine> lines = state_->basket_lines();
  basket_title_->setText(q(phrases::web_basket(static_cast<std::int64_t>(lines.size()))));
  if (lines.empty()) {
    auto* empty = new QListWidgetItem(q(phrases::text("web.basketEmpty")));
    empty->setFlags(Qt::NoItemFlags);
    basket_->addItem(empty);
  }
  for (const WebBasketLine& line : lines) {
    std::string text;
    std::optional<std::string> address;
    if (line.item) {
      const bridge::WebHit shown = state_->hit_to_add(*line.item);
      text = shown.title;
      if (const std::string details = hit_details(shown); !details.empty()) text += "\n" + details;
      address = shown.thumbnail;
    } else if (line.scan) {
      text = line.scan->text + "\n" + web_scan_text(state_->outcome(*line.scan));
    }
    if (line.scan)
      text += "\n" + phrases::text(line.scan->from_phone ? "web.scanFromPhone" : "web.scanFromScanner");
    auto* item = new QListWidgetItem(q(text));
    QImage image = thumbnail(address);
    if (!image.isNull())
      item->setIcon(QIcon(
          QPixmap::fromImage(image.scaled(kWebRowThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    if (line.item) item->setForeground(kWebChosen);
    basket_->addItem(item);
  }
}

void WebAddSheet::show_bottom() {
  const auto& adding = state_->adding();
  progress_->setText(
      adding ? q(phrases::web_adding(phrases::number(adding->first), phrases::number(adding->second)))
             : QString());
  add_->setText(q(phrases::web_add_count(static_cast<std::int64_t>(state_->chosen().size()))));
  add_->setEnabled(!state_->chosen().empty() && !adding);
  family_->setEnabled(!adding);
}

// What a result's completion by a second source offers: taking it away or back, and the other films.
QMenu* WebAddSheet::completion_menu(int row) {
  const std::optional<bridge::WebHit> shown = hit_at(row);
  if (!shown) return nullptr;
  const auto found = std::ranges::find_if(state_->fills(), [&](const auto& entry) {
    return entry.second.completed && web_hit_key(*entry.second.completed) == web_hit_key(*shown);
  });
  const auto fill = found != state_->fills().end() ? found : state_->fills().find(web_hit_key(*shown));
  if (fill == state_->fills().end()) return nullptr;
  const bridge::WebHit original = fill->second.original;
  const std::string by =
      web_source_name(*state_->services().defaults, fill->second.by, state_->services().language);
  auto* menu = new QMenu(this);
  menu->setObjectName("webCompletionMenu");
  if (fill->second.step == WebFill::Step::Done)
    menu->addAction(q(phrases::filled("web.complementRemove", {{"source", by}})), this,
                    [this, original] { state_->remove_fill(original); });
  if (fill->second.step == WebFill::Step::Removed)
    menu->addAction(q(phrases::filled("web.complementRestore", {{"source", by}})), this,
                    [this, original] { state_->restore_fill(original); });
  for (const bridge::WebHit& film : fill->second.others) {
    menu->addAction(q(film.title + (film.year ? " (" + std::to_string(*film.year) + ")" : "")), this,
                    [this, film, original] { state_->choose_candidate(film, original); });
  }
  if (menu->actions().isEmpty()) {
    delete menu;
    return nullptr;
  }
  return menu;
}

// What a scan's line offers: its results shown to choose among, a new search, or its removal.
QMenu* WebAddSheet::scan_menu(int row) {
  const std::vector<WebBasketLine> lines = state_->basket_lines();
  if (row < 0 || row >= static_cast<int>(lines.size())) return nullptr;
  const WebBasketLine line = lines[static_cast<std::size_t>(row)];
  auto* menu = new QMenu(this);
  menu->setObjectName("webScanMenu");
  if (line.scan) {
    const WebScanOutcome outcome = state_->outcome(*line.scan);
    if (outcome.kind == WebScanOutcome::Kind::Several)
      menu->addAction(q(phrases::text("web.scanShow")), this,
                      [this, scan = *line.scan] { state_->show_scan(scan); });
    if (outcome.kind == WebScanOutcome::Kind::Trouble || outcome.kind == WebScanOutcome::Kind::Nothing)
      menu->addAction(q(phrases::text("web.scanRetry")), this,
                      [this, scan = *line.scan] { state_->retry_scan(scan); });
  }
  menu->addAction(q(phrases::text("web.scanRemove")), this, [this, line] { state_->remove_line(line); });
  return menu;
}

void WebAddSheet::preview(int row) {
  const std::optional<bridge::WebHit> hit = hit_at(row);
  if (!hit) return;
  if (bubble_) bubble_->close();
  auto* bubble = new QFrame(this, Qt::Popup);
  bubble->setObjectName("webPreview");
  bubble->setAttribute(Qt::WA_DeleteOnClose);
  bubble->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(bubble);
  auto* picture = new QLabel(bubble);
  picture->setFixedSize(kWebBubbleThumbnail);
  const QImage image = thumbnail(hit->thumbnail);
  if (!image.isNull())
    picture->setPixmap(
        QPixmap::fromImage(image.scaled(kWebBubbleThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  layout->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  QLabel* title = web_plain_label(hit->title, bubble);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  texts->addWidget(title);
  texts->addWidget(web_plain_label(phrases::text("web.preview"), bubble));
  if (const std::optional<bridge::WebPreview> shown = state_->preview(*hit)) {
    for (const bridge::WebShown& value : shown->values) {
      const auto label = state_->labels().find(value.fieldId);
      texts->addWidget(web_plain_label(
          (label == state_->labels().end() ? value.fieldId : label->second) + ": " + value.text, bubble));
    }
    std::string data;
    for (const bridge::WebNotTaken& datum : shown->notTaken)
      data += (data.empty() ? "" : ", ") + not_taken_label(datum);
    if (!data.empty())
      texts->addWidget(web_plain_label(phrases::filled("web.notTaken", {{"data", data}}), bubble));
  }
  texts->addStretch();
  layout->addLayout(texts);
  bubble->setMinimumWidth(360);
  bubble->adjustSize();
  const QRect place = results_->visualItemRect(results_->item(row));
  bubble->move(results_->viewport()->mapToGlobal(QPoint(place.right() - 200, place.top())));
  bubble->show();
  bubble_ = bubble;
}

void WebAddSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close_or_ask();
    return;
  }
  QDialog::keyPressEvent(event);
}

void WebAddSheet::close_or_ask() {
  if (state_->chosen().empty() && state_->scans().empty()) {
    reject();
    return;
  }
  QMessageBox question(
      QMessageBox::Question, q(phrases::text("web.title")),
      q(phrases::text(state_->scans().empty() ? "web.closeQuestion" : "web.closeQuestionScans")),
      QMessageBox::Cancel, this);
  question.setObjectName("webCloseQuestion");
  QPushButton* close = question.addButton(q(phrases::text("web.close")), QMessageBox::DestructiveRole);
  question.exec();
  if (question.clickedButton() == close) reject();
}

WebAddSheet::~WebAddSheet() {
  if (const auto& relay = state_->services().relay) relay->detach(state_.get());
}

// The scanner's codes reach the basket from the sheet's own fields and from the window's queue, and the
// phone's through the relay while the sheet is attached.
void WebAddSheet::take_codes() {
  const std::weak_ptr<WebAddState> weak = state_;
  ScannerWatch::shared().enroll(this,
                                {true,
                                 [weak](const std::string& code) {
                                   if (const auto state = weak.lock()) state->add_scan(code, false);
                                 }},
                                model_->scheduling());
  auto& queue = model_->part<ScannedForWeb>();
  const auto take = [this, &queue] {
    for (const std::string& code : queue.take()) state_->add_scan(code, false);
  };
  queued_ = queue.observe([take](Changes<ScannedForWebChange>) { take(); });
  take();
  if (const auto& relay = state_->services().relay) relay->attach(state_);
}

void WebAddSheet::show_phone() {
  if (!popover_) popover_ = new WebPhonePopover(state_->services().relay, this);
  popover_->prepare();
  popover_->move(phone_->mapToGlobal(QPoint(phone_->width() - popover_->width(), phone_->height())));
  popover_->show();
}

}  // namespace quillex::app
