// The toolbar and the status bar's row of a collection window.
#include "Quillex5/ui/window/window_toolbar.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/shell/toolbar_items.hpp"
#include "Quillex5/model/shortcuts.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

// Makes a flat button without a parent; the toolbar or layout it is later added to becomes its
// owner.
QToolButton* tool(const char* name, Qt::ToolButtonStyle style = Qt::ToolButtonTextBesideIcon) {
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(name));
  button->setToolButtonStyle(style);
  button->setAutoRaise(true);
  return button;
}

// Copies a model's description of a button onto the button. The button's style must be set
// beforehand, because the accessible name depends on it.
void show_item(QToolButton& button, const toolbar_items::Item& item) {
  button.setText(q(item.title));
  button.setIcon(icons::icon(item.symbol));
  button.setToolTip(q(item.help));
  // A button that shows only its symbol is named by its help.
  button.setAccessibleName(
      q(button.toolButtonStyle() == Qt::ToolButtonIconOnly || item.title.empty() ? item.help : item.title));
  button.setEnabled(item.enabled);
}

}  // namespace

// Builds the items from left to right, then observes the model, and fills in titles and states by
// a first refresh() once every button it touches exists.
WindowToolbar::WindowToolbar(std::shared_ptr<AppModel> model, QLineEdit* search) : model_(std::move(model)) {
  setObjectName("windowToolbar");
  setMovable(false);
  setFloatable(false);
  setIconSize({16, 16});

  new_card_ = tool("newCard");
  new_card_->setIcon(icons::icon("plus"));
  // The button shows the words without their access key mark, while the menu entry below takes the
  // full text so that its letter works in the open menu.
  const std::string new_card = phrases::without_access_key(shared_texts::new_card());
  new_card_->setText(q(new_card));
  new_card_->setToolTip(q(shortcuts::with_keys(new_card, shortcuts::Command::new_card)));
  // The button's main part makes a card at once; only its arrow opens the menu.
  new_card_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(new_card_);
  new_card_entry_ =
      menu->addAction(q(shared_texts::new_card()), this, [this] { card_rows::new_card(*model_); });
  menu->addAction(q(phrases::text("web.menu")), this, [this] {
    // refresh() never disables this entry, so the condition is asked at the click. Only the
    // model's flag is set here: WindowSheets observes it and opens the sheet.
    if (can_add_from_web(*model_)) model_->sheets().show(Sheet::AddingFromWeb, true);
  });
  new_card_->setMenu(menu);
  connect(new_card_, &QToolButton::clicked, this, [this] { card_rows::new_card(*model_); });

  empty_trash_ = tool("emptyTrash", Qt::ToolButtonTextOnly);
  empty_trash_->setText(q(phrases::without_access_key(phrases::text("trash.emptyEllipsis"))));
  connect(empty_trash_, &QToolButton::clicked, this,
          [this] { model_->part<CardQuestions>().ask_emptying_trash(true); });

  search->setToolTip(q(shortcuts::with_keys(phrases::text("search.listHelp"), shortcuts::Command::search)));
  search->setAccessibleName(search->toolTip());
  search->setMinimumWidth(160);
  search->setMaximumWidth(360);
  search->setFixedWidth(280);

  edit_ = tool("edit");
  // Checked again at the click, as the button's enabled state dates from the last refresh().
  connect(edit_, &QToolButton::clicked, this, [this] {
    if (model_->part<CardCommands>().can_toggle_editing()) model_->part<CardCommands>().edit_command();
  });
  // The card pane's group shows its symbols alone, their words in the tooltips: for several cards the
  // open-in-panel button's title is the edit button's.
  card_pane_ = tool("cardPane", Qt::ToolButtonIconOnly);
  // Saves the opposite of the current setting: a stored false becomes true, and a stored true
  // becomes false.
  connect(card_pane_, &QToolButton::clicked, this,
          [this] { model_->views().save_card_shown(model_->rows().view_settings().card_shown == false); });
  open_in_panel_ = tool("openInPanel", Qt::ToolButtonIconOnly);
  connect(open_in_panel_, &QToolButton::clicked, this,
          [this] { model_->part<CardCommands>().open_chosen(); });

  for (QWidget* item : std::initializer_list<QWidget*>{new_card_, empty_trash_}) place(item);
  // This spacer and the one after the search field share the spare width, which holds the field
  // between the two groups of buttons. They are added without place(), so refresh() never hides
  // them.
  auto* left = new QWidget;
  left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(left);
  place(search);
  auto* right = new QWidget;
  right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(right);
  for (QWidget* item : std::initializer_list<QWidget*>{edit_, card_pane_, open_in_panel_}) place(item);
  // The bar keeps the height of its items when none stands (under the erased fields), so that the sidebar
  // and the card area below it stay where they were.
  setMinimumHeight(sizeHint().height());

  // The generic parameter lets one handler serve observers with different change types; what
  // changed is ignored and everything is refreshed.
  const auto changed = [this](auto) { refresh(); };
  tokens_ = {model_->rows().observe(changed), model_->chosen().observe(changed),
             model_->sheets().observe(changed), model_->collection().observe(changed),
             // Text typed and not yet written, or a change waiting to be, can be kept with Done.
             typed_text::Fields::shared().states().observe([this] { refresh(); }),
             model_->writing().observe([this](WritingChanges changed) {
               // Other changes of the writing are passed over; only a change of its queue can
               // alter the items.
               if (changed.has(WritingChange::Queue)) refresh();
             })};
  refresh();
}

// A widget in a QToolBar is shown or hidden through the action addWidget() returns, not by its own
// setVisible(), so the pair is kept for refresh() and shows().
QAction* WindowToolbar::place(QWidget* item) {
  QAction* placed = addWidget(item);
  placed_.emplace_back(item, placed);
  return placed;
}

// The item lands at the right end, after those of the constructor. news_ is set before refresh(),
// which otherwise would show the item by the rule for cards. Meant for one call: an earlier item
// would fall back to that rule.
void WindowToolbar::set_news(QWidget* news) {
  news_ = news;
  place(news);
  refresh();
}

// Asks the action rather than the widget, so the answer holds even while the window itself is
// hidden. A widget never passed to place() gives false.
bool WindowToolbar::shows(QWidget* item) const {
  for (const auto& [widget, placed] : placed_)
    if (widget == item) return placed->isVisible();
  return false;
}

void WindowToolbar::refresh() {
  const toolbar_items::Groups groups = toolbar_items::groups(*model_);
  for (const auto& [widget, placed] : placed_) {
    // The default rule, which is left standing for the new card button and the search field; the
    // tests below replace it for the other items. Before set_news() news_ matches none of them.
    bool shown = groups.cards;
    if (widget == empty_trash_) shown = groups.empty_trash;
    if (widget == edit_) shown = groups.edit;
    if (widget == card_pane_ || widget == open_in_panel_) shown = groups.card_pane;
    if (widget == news_) shown = groups.news;
    placed->setVisible(shown);
  }
  // With no family to make a card in, the whole button is disabled, its arrow and menu included.
  const bool families = !card_rows::new_card_families(*model_).empty();
  new_card_->setEnabled(families);
  new_card_entry_->setText(q(toolbar_items::new_card_title(*model_)));
  // Enabled only while the list shows at least one row.
  empty_trash_->setEnabled(!model_->rows().shown().empty());
  show_item(*edit_, toolbar_items::edit_button(*model_));
  show_item(*card_pane_, toolbar_items::card_pane_switch(*model_));
  show_item(*open_in_panel_, toolbar_items::open_in_panel(*model_));
  // A toolbar lays its items out again only when asked: titles that grew would be elided.
  layout()->invalidate();
  layout()->activate();
}

// Plain text keeps a status containing "<" or "&" from being read as markup, in line with
// paintEvent(), which draws the characters as they are.
StatusText::StatusText(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A minimum width of zero lets the layout squeeze the label below its text's width; otherwise a
// long status would keep the window from being narrowed.
QSize StatusText::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// A text 300 pixels wide in an area of 250 is cut; one of exactly 250 is not. It uses the same
// rectangle as paintEvent(), so the tooltip appears just when the text is elided.
bool StatusText::cut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

// Tooltip events are answered here in full: the whole text when it is cut, otherwise any tooltip
// still open is hidden.
bool StatusText::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QLabel::event(event);
  if (cut())
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
  else
    QToolTip::hideText();
  return true;
}

// Replaces QLabel's own painting, which would clip a long text without an ellipsis. The pen
// follows the foreground role, so the role StatusRow sets still takes effect.
void StatusText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRect area = contentsRect();
  painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

StatusRow::StatusRow(std::shared_ptr<AppModel> model, QLabel* status) : model_(std::move(model)) {
  setObjectName("statusRow");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(sheet_divider());
  row_ = new QHBoxLayout;
  row_->setContentsMargins(12, 6, 12, 6);
  column->addLayout(row_);
  split_ = tool("split", Qt::ToolButtonIconOnly);
  connect(split_, &QToolButton::clicked, this, [this] { pane_settings::split_panes(*model_); });
  second_ = new StatusText;
  second_->setObjectName("secondStatus");
  for (QLabel* label : {status, second_}) label->setForegroundRole(QPalette::PlaceholderText);
  row_->addWidget(split_);
  // The stretch gives the spare width to this label and pushes the second status to the right
  // edge.
  row_->addWidget(status, 1);
  row_->addWidget(second_);
  const auto changed = [this](auto) { refresh(); };
  tokens_ = {model_->rows().observe(changed), model_->sheets().observe(changed),
             model_->groups().observe(changed), model_->writing().observe(changed),
             model_->part<SourceStatistics>().observe(changed)};
  refresh();
}

// Inserts just before the second status, looked up at the call: with the split button at 0, the
// status at 1 and the second at 2, the line takes 2 and the second moves to 3.
void StatusRow::set_sync_line(QWidget* line) { row_->insertWidget(row_->indexOf(second_), line); }

// The split button is described only when the model offers one; without a value it is hidden and
// keeps its last text and icon. The second status is updated even while the row is hidden, so it
// is current when shown again.
void StatusRow::refresh() {
  setVisible(toolbar_items::shows_status_bar(*model_));
  const auto split = toolbar_items::split_button(*model_);
  split_->setVisible(split.has_value());
  if (split) show_item(*split_, *split);
  second_->setText(q(toolbar_items::second_status(*model_)));
}

}  // namespace quillex::app
