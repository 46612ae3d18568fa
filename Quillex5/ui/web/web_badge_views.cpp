/*
 * Builds the pick list and the chip with which badges are chosen, as views over a WebAddState that
 * they do not keep alive. The constructor of the list creates the fixed widgets once, and
 * show_choice then refills the parts that change: spinner, troubles, rows and message. User
 * actions go back to the state's badges(), and a new look comes from another call of show_choice,
 * not from the handlers. The rows of the list and the vector shown_ are filled in the same order,
 * which is what lets take turn a row number into a badge. The chip knows nothing of the state and
 * reports its removal through a callback.
 */
#include "Quillex5/ui/web/web_badge_views.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/web/web_hit_views.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {
namespace {

// Height in pixels of each row, badge or further page. show_choice uses it both for the size hints
// and for the height of the whole list, so the two stay in step.
constexpr int kBadgeRow = 44;

// The widget's own font at 92 per cent of its point size, so 10 points become 9.2. It reads the
// font the widget has at the time of the call; a later change of that font is not followed.
QFont badge_callout(const QWidget& widget) {
  QFont font = widget.font();
  font.setPointSizeF(font.pointSizeF() * 0.92);
  return font;
}

}  // namespace

WebBadgeList::WebBadgeList(const std::shared_ptr<WebAddState>& state, const WebBadgeChoice& choice,
                           WebAccountWorld relink, QWidget* parent)
    : QFrame(parent), state_(state), choice_id_(choice.id), relink_(std::move(relink)) {
  // Object names such as this one let a widget be found with findChild or addressed by a style
  // sheet, so renaming one can break a lookup elsewhere.
  setObjectName("webBadgeList");
  setFrameShape(QFrame::StyledPanel);
  setMaximumWidth(460);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  QLabel* title = web_text_label(badge_choose_text(choice.kind), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  spinner_ = new QProgressBar(this);
  spinner_->setObjectName("webBadgeSpinner");
  // A range from 0 to 0 makes a QProgressBar show a busy animation instead of a percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(28, 8);
  header->addWidget(spinner_);
  layout->addLayout(header);
  // With a choice that came from the search field no filter is made, so filter_ stays null and
  // filter() returns null; callers have to allow for that.
  if (!choice.from_field) {
    filter_ = new QLineEdit(q(choice.text), this);
    filter_->setObjectName("webBadgeFilter");
    filter_->setPlaceholderText(
        q(choice.kind == "series" ? phrases::text("web.badgeSeriesFilter") : badge_kind_text(choice.kind)));
    // The handlers hold the state weakly: an open list does not prolong its life, and a signal
    // that arrives after the state is gone does nothing.
    const std::weak_ptr<WebAddState> weak = state;
    // textEdited reports typing by the user but not setText, so filling the field from code does
    // not start a search. Return goes through submit_badge_filter instead, with the text as it
    // stands at that moment.
    connect(filter_, &QLineEdit::textEdited, this, [weak](const QString& text) {
      if (const auto held = weak.lock()) held->badges().type_badge_filter(text.toStdString());
    });
    connect(filter_, &QLineEdit::returnPressed, this, [this, weak] {
      if (const auto held = weak.lock()) held->badges().submit_badge_filter(filter_->text().toStdString());
    });
    layout->addWidget(filter_);
    filter_->setFocus();
  }
  // A layout of its own for the troubles, so that show_choice can empty and refill it without
  // touching the header or the filter field.
  troubles_ = new QVBoxLayout;
  troubles_->setSpacing(4);
  layout->addLayout(troubles_);
  list_ = new QListWidget(this);
  list_->setObjectName("webBadgeRows");
  list_->setFrameShape(QFrame::NoFrame);
  // Where the platform activates items on a single click, one click emits both itemActivated and
  // itemClicked. Both lead to take, whose taken_ flag lets just the first one count.
  connect(list_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { take(list_->row(item)); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(list_->row(item)); });
  layout->addWidget(list_);
  message_ = web_text_label("", this, true);
  message_->setObjectName("webBadgeNone");
  layout->addWidget(message_);
  // Has to come last, because show_choice uses spinner_, troubles_, list_ and message_ without
  // checking them for null.
  show_choice(choice);
}

void WebBadgeList::show_choice(const WebBadgeChoice& choice) {
  // The spinner runs as long as at least one source is still loading, even if others have already
  // delivered badges.
  spinner_->setVisible(std::ranges::any_of(choice.results, &WebBadgeResults::loading));
  // takeAt hands over the layout item but not its widget, so both are disposed of separately. The
  // widget goes through deleteLater in case this refresh was set off by a callback of a re-link
  // view that is still running.
  while (QLayoutItem* item = troubles_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const std::weak_ptr<WebAddState> weak = state_;
  const auto state = weak.lock();
  for (const WebBadgeResults& entry : choice.results) {
    // The wording of a trouble comes from the state, so without a state no trouble lines can be
    // made.
    if (!entry.trouble || !state) continue;
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sign = new QLabel(line);
    sign->setPixmap(icons::icon("exclamationmark.triangle", kWebWarning, 14).pixmap(14, 14));
    accessible_roles::decoration(*sign);
    row->addWidget(sign, 0, Qt::AlignTop);
    QLabel* said = web_text_label(state->sources().trouble_text(*entry.trouble, entry.source), line);
    said->setObjectName("webBadgeTrouble");
    said->setFont(badge_callout(*said));
    QPalette palette = said->palette();
    palette.setColor(QPalette::WindowText, signal_on_window(*said, kWebWarning));
    said->setPalette(palette);
    row->addWidget(said, 1);
    troubles_->addWidget(line);
    // The re-link view is added right after the trouble line of the same source, which keeps the
    // two together when several sources fail. Its callback starts the search again through the
    // state.
    if (state->sources().relinks(entry.source, entry.trouble)) {
      auto* relink = new WebAccountRelinkView(
          entry.source, relink_, state->services().defaults,
          [weak] {
            if (const auto held = weak.lock()) held->badges().find_again();
          },
          this);
      relink->setObjectName(q("webBadgeRelink." + entry.source.id));
      troubles_->addWidget(relink);
    }
  }

  // clear deletes the items and the row widgets set on them. shown_ is replaced together with
  // them, and badges are added before the page rows, so list row n is shown_[n]. With three badges
  // and one further page, rows 0 to 2 are badges and row 3 is the page, which take refuses because
  // 3 is not below shown_.size().
  list_->clear();
  shown_ = choice.all_badges();
  // Counts the sources in the choice, including those without badges. The source's name is added
  // to a badge's details only if there is more than one.
  const bool several = choice.results.size() > 1;
  for (const bridge::WebBadge& badge : shown_) {
    auto* item = new QListWidgetItem(list_);
    auto* row = new QWidget(list_);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(4, 2, 4, 2);
    lines->setSpacing(2);
    QLabel* name = web_text_label(badge.name, row);
    QFont semibold = name->font();
    semibold.setWeight(QFont::DemiBold);
    name->setFont(semibold);
    name->setWordWrap(false);
    lines->addWidget(name);
    std::string source;
    if (several)
      for (const WebBadgeResults& entry : choice.results)
        if (entry.source.id == badge.source) {
          source = entry.source.name;
          break;
        }
    const std::string details = web_with_note(badge_details(badge), source);
    if (!details.empty()) {
      QLabel* more = web_text_label(details, row, true);
      more->setWordWrap(false);
      more->setFont(badge_callout(*more));
      more->setToolTip(web_plain_tip(q(details)));
      lines->addWidget(more);
    }
    // The item itself has no text, since the row widget draws it; this role gives a screen reader
    // the name and, on a second line, the details if there are any.
    item->setData(Qt::AccessibleTextRole, q(badge.name + (details.empty() ? "" : "\n" + details)));
    // A width of 0 leaves the row to take the width of the list, so a long name does not widen it.
    item->setSizeHint(QSize(0, kBadgeRow));
    list_->setItemWidget(item, row);
  }
  int pages = 0;
  for (const WebBadgeResults& entry : choice.results) {
    if (!entry.more) continue;
    ++pages;
    auto* item = new QListWidgetItem(list_);
    // Enabled but not selectable, so the row cannot be highlighted like a badge while the button
    // in it still works.
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, kBadgeRow));
    // While the next page is on its way the spinner stands in the place of the button, so this row
    // offers no second request. The row still counts in pages.
    if (entry.loading) {
      auto* spinner = new QProgressBar(list_);
      spinner->setRange(0, 0);
      spinner->setTextVisible(false);
      spinner->setMaximumSize(28, 8);
      list_->setItemWidget(item, spinner);
      continue;
    }
    const std::string title = several ? phrases::filled("web.moreFrom", {{"source", entry.source.name}})
                                      : phrases::text("web.more");
    auto* more = new QPushButton(web_action_text(title), list_);
    more->setObjectName(q("webBadgeMore." + entry.source.id));
    more->setFlat(true);
    more->setAutoDefault(false);
    more->setStyleSheet("QPushButton { color: palette(link); border: none; text-align: left; }");
    // The source id is copied into the handler, because entry belongs to the caller's choice and
    // may be gone by the time of the click.
    connect(more, &QPushButton::clicked, this, [weak, source = entry.source.id] {
      if (const auto held = weak.lock()) held->badges().more_badges(source);
    });
    item->setData(Qt::AccessibleTextRole, q(title));
    list_->setItemWidget(item, more);
  }
  const int rows = static_cast<int>(shown_.size()) + pages;
  // Three badges and one page give 4 * 44 + 8 = 184 pixels. Nine rows would give 404, so the
  // height stops at 380 and the list scrolls.
  list_->setFixedHeight(std::min(380, rows * kBadgeRow + 8));
  list_->setVisible(!shown_.empty());
  const bool troubled = std::ranges::any_of(
      choice.results, [](const WebBadgeResults& entry) { return entry.trouble.has_value(); });
  message_->setText(q(badge_none_text(choice.kind, choice.text)));
  // The text that nothing was found appears only if no source reported trouble; otherwise the
  // trouble lines explain the empty list.
  message_->setVisible(shown_.empty() && !troubled);
}

// Only a list that is a window of its own ends the choice when it hides; one embedded in another
// widget can be hidden and shown again without losing it. The id is compared so that a choice
// opened since then is left alone.
void WebBadgeList::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (!isWindow()) return;
  const auto state = state_.lock();
  if (state && state->badges().choosing() && state->badges().choosing()->id == choice_id_)
    state->badges().close_choice();
}

void WebBadgeList::keyPressEvent(QKeyEvent* event) {
  // close hides the window, which leads to hideEvent, and that ends the choice. An embedded list
  // passes Escape on to the base class.
  if (event->key() == Qt::Key_Escape && isWindow()) {
    close();
    return;
  }
  QFrame::keyPressEvent(event);
}

// Only the first valid pick counts: taken_ is set before the state is called, so a second signal
// or a nested call returns false. A row that is negative or past the badges leaves taken_
// untouched. The result is true even if the state is already gone.
bool WebBadgeList::take(int row) {
  if (taken_ || row < 0 || row >= static_cast<int>(shown_.size())) return false;
  taken_ = true;
  // A copy, so that the argument stays valid even if taking the badge leads to show_choice, which
  // replaces shown_.
  const bridge::WebBadge badge = shown_[static_cast<std::size_t>(row)];
  if (const auto held = state_.lock()) held->badges().take_badge(badge);
  return true;
}

// remove is called on each click without a check, so it has to hold a function; calling an empty
// std::function throws.
WebBadgeChip::WebBadgeChip(const bridge::WebBadge& badge, std::function<void()> remove, QWidget* parent)
    : QFrame(parent) {
  setObjectName("webBadgeChip");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(5);
  const QColor accent = palette().color(QPalette::Highlight);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(
      icons::icon(badge.kind == "series" ? "books.vertical" : "person", accent, 14).pixmap(14, 14));
  symbol->setObjectName(q(badge.kind == "series" ? "books.vertical" : "person"));
  // The symbol says the badge's kind, which the name's tooltip says in words.
  symbol->setAccessibleName(q(badge_kind_text(badge.kind)));
  row->addWidget(symbol);
  QLabel* name = web_text_label(badge.name, this);
  name->setWordWrap(false);
  name->setFont(badge_callout(*name));
  // The tooltip begins with the kind in words and gets the details only if the badge has some.
  std::string tip = badge_kind_text(badge.kind);
  if (const std::string details = badge_details(badge); !details.empty()) tip = web_with_note(tip, details);
  name->setToolTip(web_plain_tip(q(tip)));
  row->addWidget(name);
  remove_ = new QToolButton(this);
  remove_->setObjectName("webBadgeRemove");
  remove_->setAutoRaise(true);
  remove_->setIcon(icons::icon("xmark.circle.fill", web_faint(*this, 0.43), 14));
  const QString removing = q(phrases::filled("web.badgeRemove", {{"name", badge.name}}));
  remove_->setToolTip(web_plain_tip(removing));
  remove_->setAccessibleName(removing);
  connect(remove_, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
  row->addWidget(remove_);
}

// Draws a tinted capsule in the highlight colour behind the chip's child widgets, which paint
// after it. The colour is read from the palette on each paint, unlike the symbol's, which is fixed
// at construction.
void WebBadgeChip::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor accent = palette().color(QPalette::Highlight);
  QPainterPath capsule;
  // A pen 1 pixel wide is centred on its path, so the path moves in by half a pixel to keep the
  // outline from being cut. A chip 24 pixels high gives a path 23 high and a corner radius of
  // 11.5.
  const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  capsule.addRoundedRect(inside, inside.height() / 2, inside.height() / 2);
  accent.setAlphaF(0.14F);
  painter.fillPath(capsule, accent);
  accent.setAlphaF(0.35F);
  painter.setPen(QPen(accent, 1));
  painter.drawPath(capsule);
  // QFrame::paintEvent opens a painter on the same widget, and two may not be active at once, so
  // this one ends first.
  painter.end();
  QFrame::paintEvent(event);
}

}  // namespace quillex::app
