// The card area: cards, pane edge and card pane, with the window's card commands and its passing message.
#include "Quillex5/ui/table/card_area.hpp"

#include <QAction>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>
#include <charconv>
#include <cmath>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/shell/toolbar_items.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/card_sheets.hpp"
#include "Quillex5/ui/card/floating_panel.hpp"
#include "Quillex5/ui/card/window_undo.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/card_questions_view.hpp"
#include "Quillex5/ui/table/group_dialogs.hpp"

namespace quillex::app {
namespace {

std::optional<double> stored_width(const core_services::Preferences& defaults) {
  const auto text = defaults.text(CardArea::width_key);
  if (!text) return std::nullopt;
  double width = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), width);
  if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(width))
    return std::nullopt;
  return width;
}

}  // namespace

PaneEdge::PaneEdge(std::function<double()> width, std::function<void(double)> resize, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), resize_(std::move(resize)) {
  setObjectName("paneEdge");
  setFixedWidth(9);
  setCursor(Qt::SizeHorCursor);
  setAttribute(Qt::WA_Hover);
}

void PaneEdge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(width() / 2, 0, 1, height()), palette().color(QPalette::Mid));
}

void PaneEdge::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_at_ = event->globalPosition().x();
  event->accept();
}

void PaneEdge::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_at_) return QWidget::mouseMoveEvent(event);
  if (const auto proposed = drag_.moved(width_(), event->globalPosition().x() - *pressed_at_))
    resize_(*proposed);
  event->accept();
}

void PaneEdge::mouseReleaseEvent(QMouseEvent* event) {
  pressed_at_.reset();
  drag_.end();
  event->accept();
}

ToastLabel::ToastLabel(std::shared_ptr<AppModel> model, QWidget* over)
    : QLabel(over->window()), model_(std::move(model)), over_(over) {
  setObjectName("toast");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setMargin(8);
  setStyleSheet(
      "QLabel#toast { background: palette(window); border: 1px solid rgba(0,0,0,50); border-radius: 22px;"
      " padding-left: 10px; padding-right: 10px; }");
  QFont font = this->font();
  font.setWeight(QFont::Medium);
  setFont(font);
  setMinimumHeight(44);
  setMaximumHeight(fontMetrics().lineSpacing() * 3 + 28);
  fade_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(fade_);
  fading_ = new QPropertyAnimation(fade_, "opacity", this);
  fading_->setDuration(200);
  fading_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fading_, &QPropertyAnimation::finished, this, [this] {
    if (!model_->writing().toast()) hide();
  });
  over_->installEventFilter(this);
  tokens_ = {model_->writing().observe([this](WritingChanges changed) {
    if (changed.has(WritingChange::Toast)) follow();
  })};
  hide();
}

void ToastLabel::follow() {
  const auto& text = model_->writing().toast();
  if (text) {
    setText(QString::fromUtf8("\u24d8  ") + q(*text));
    place();
    show();
    raise();
  }
  fading_->stop();
  fading_->setStartValue(fade_->opacity());
  fading_->setEndValue(text ? 1.0 : 0.0);
  fading_->start();
}

void ToastLabel::place() {
  const QRect area(over_->mapTo(parentWidget(), QPoint(0, 0)), over_->size());
  const int width = std::min(area.width() - 32, std::max(200, sizeHint().width()));
  const int height = std::clamp(heightForWidth(width), minimumHeight(), maximumHeight());
  setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - 16 - height, width, height);
}

bool ToastLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == over_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
    place();
  return QLabel::eventFilter(watched, event);
}

CardArea::CardArea(QMainWindow& window, std::shared_ptr<AppModel> model,
                   std::shared_ptr<core_services::Preferences> defaults, QWidget* cards)
    : model_(std::move(model)), defaults_(std::move(defaults)) {
  setObjectName("cardArea");
  if (defaults_)
    if (const auto kept = stored_width(*defaults_)) width_ = *kept;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  pane_ = new CardPane(
      CardCommands::of(model_), StoredImages::of(model_),
      [this] { model_->part<Builder>().start_building(std::nullopt); }, this);
  edge_ = new PaneEdge([this] { return shown_; }, [this](double proposed) { propose_width(proposed); }, this);
  row->addWidget(cards, 1);
  row->addWidget(edge_);
  row->addWidget(pane_);
  // The pane never makes the area wider than its window: narrower, the pane yields down to its least width.
  setMinimumWidth(static_cast<int>(least_card_width + cards_and_edge_width) + edge_->width() - 1);
  apply_width();
  add_commands(window);
  new ToastLabel(model_, this);
  new CardQuestionsView(model_, this);
  new CardSheets(CardCommands::of(model_), this);
  new FloatingPanelFollower(CardCommands::of(model_), StoredImages::of(model_), this);
  new GroupDialogs(model_, this);
  // The card pane stands only while it has a source's card to show.
  const auto follow_pane = [this](auto) {
    const bool shown = toolbar_items::shows_card_pane(*model_);
    pane_->setVisible(shown);
    edge_->setVisible(shown);
  };
  tokens_.push_back(model_->rows().observe(follow_pane));
  tokens_.push_back(model_->sheets().observe(follow_pane));
  follow_pane(0);
}

// The edge is a strip wider than the one-point line it stands for: the rest of it comes off the width.
double CardArea::detail_width() const { return width() - (edge_->width() - 1); }

void CardArea::propose_width(double proposed) {
  width_ = bounded_card_width(proposed, detail_width());
  apply_width();
  if (defaults_) defaults_->set_text(width_key, std::to_string(static_cast<long long>(std::lround(width_))));
}

void CardArea::apply_width() {
  shown_ = bounded_card_width(width_, detail_width());
  pane_->setFixedWidth(static_cast<int>(std::lround(shown_)));
}

void CardArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  apply_width();
}

void CardArea::add_commands(QMainWindow& window) {
  if (!model_->writing().undo_manager()) {
    own_undo_ = std::make_shared<core_services::UndoManager>();
    model_->writing().set_undo_manager(own_undo_);
  }
  QMenu* edit = nullptr;
  for (QAction* action : window.menuBar()->actions())
    if (action->menu() && action->text() == q(phrases::text("menu.edit"))) edit = action->menu();
  if (!edit) edit = window.menuBar()->addMenu(q(phrases::text("menu.edit")));

  undo_ = edit->addAction(q(phrases::text("menu.undo")));
  undo_->setShortcut(QKeySequence::Undo);
  redo_ = edit->addAction(q(phrases::text("menu.redo")));
  redo_->setShortcut(QKeySequence::Redo);
  // Typing not yet written is undone in its field first, as the menu says; then the window's steps.
  const auto take_back = [this](bool redo) {
    window_undo::take_back(model_->writing(), redo);
    show_undo_names();
  };
  connect(undo_, &QAction::triggered, this, [take_back] { take_back(false); });
  connect(redo_, &QAction::triggered, this, [take_back] { take_back(true); });
  edit->addSeparator();
  // The window's menus place the new-card command; its key works wherever it is placed.
  new_card_ = new QAction(q(shared_texts::new_card()), &window);
  new_card_->setShortcut(QKeySequence::New);
  window.addAction(new_card_);
  connect(new_card_, &QAction::triggered, this, [this] { card_rows::new_card(*model_); });
  edit_ = edit->addAction(q(phrases::text("card.edit")));
  edit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(edit_, &QAction::triggered, this, [this] {
    if (model_->part<CardCommands>().can_toggle_editing()) model_->part<CardCommands>().edit_command();
  });
  connect(edit, &QMenu::aboutToShow, this, [this] { show_undo_names(); });

  tokens_ = {model_->rows().observe([this](RowsChanges changed) {
               if (changed.any({RowsChange::Shown, RowsChange::Source})) show_undo_names();
             }),
             model_->chosen().observe([this](ChosenChanges changed) {
               if (changed.any({ChosenChange::Cards, ChosenChange::Content, ChosenChange::Editing}))
                 show_undo_names();
             }),
             model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown)) ask_new_card_family();
             })};
  show_undo_names();
}

void CardArea::ask_new_card_family() {
  const auto asked = [this] { return model_->sheets().shown(Sheet::ChoosingNewCardFamily); };
  if (!asked()) return;
  // Asked after the model's turn: the menu runs an event loop of its own.
  QTimer::singleShot(0, this, [this, asked] {
    if (!asked()) return;
    QMenu families(this);
    for (const Family& family : card_rows::new_card_families(*model_))
      families.addAction(q(family.name), this, [this, id = family.id] { card_rows::new_card(*model_, id); });
    if (!families.exec(QCursor::pos())) model_->sheets().show(Sheet::ChoosingNewCardFamily, false);
  });
}

void CardArea::show_undo_names() {
  const auto undo = window_undo::step_name(model_->writing(), false);
  const auto redo = window_undo::step_name(model_->writing(), true);
  undo_->setEnabled(undo.has_value());
  redo_->setEnabled(redo.has_value());
  undo_->setText(window_undo::command_title(false, undo));
  redo_->setText(window_undo::command_title(true, redo));
  new_card_->setEnabled(!card_rows::new_card_families(*model_).empty());
  edit_->setText(q(model_->chosen().edit_title()));
  edit_->setEnabled(model_->part<CardCommands>().can_toggle_editing());
}

}  // namespace quillex::app
