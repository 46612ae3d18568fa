// The Edit commands of a collection window: Undo, Redo, Edit or Done, and New Card.
#include "Quillex5/ui/window/edit_commands.hpp"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_rows.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/card/window_undo.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/shortcut_keys.hpp"

namespace quillex::app {
namespace {

// Under the New card item while the toolbar shows it, as the toolbar's own menu opens; else under the middle
// of the window's top edge. Never where the pointer happens to be: Ctrl+N leaves it anywhere.
QPoint family_choice_at(const QWidget* item, const QWidget& window) {
  if (item && item->isVisible()) return item->mapToGlobal(QPoint(0, item->height()));
  return window.mapToGlobal(QPoint(window.width() / 2, 0));
}

}  // namespace

namespace {

// A bold heading at the top of a menu. A menu sizes its headings for their line alone, not their text: it is
// made as wide as an item of that text would make it.
void add_heading(QMenu& menu, const QString& text) {
  QAction* heading = menu.addSection(text);
  QFont headline = heading->font();
  headline.setBold(true);
  heading->setFont(headline);
  QStyleOptionMenuItem item;
  item.initFrom(&menu);
  item.menuItemType = QStyleOptionMenuItem::Normal;
  item.text = text;
  item.font = headline;
  item.fontMetrics = QFontMetrics(headline);
  const QStyle* style = menu.style();
  const QSize room = style->sizeFromContents(
      QStyle::CT_MenuItem, &item, QSize(item.fontMetrics.horizontalAdvance(text), item.fontMetrics.height()),
      &menu);
  const int frame = style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu) +
                    style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu);
  menu.setMinimumWidth(room.width() + 2 * frame);
}

}  // namespace

EditCommands::EditCommands(QMainWindow& window, std::shared_ptr<AppModel> model)
    : QObject(&window), window_(window), model_(std::move(model)) {
  undo_ = new QAction(q(phrases::text("menu.undo")), &window);
  undo_->setObjectName("undo");
  undo_->setShortcut(QKeySequence::Undo);
  redo_ = new QAction(q(phrases::text("menu.redo")), &window);
  redo_->setObjectName("redo");
  redo_->setShortcut(QKeySequence::Redo);
  // Typing not yet written is undone in its field first, as the menu says; then the window's steps.
  const auto take_back = [this](bool redo) {
    window_undo::take_back(model_->writing(), redo);
    refresh();
  };
  connect(undo_, &QAction::triggered, this, [take_back] { take_back(false); });
  connect(redo_, &QAction::triggered, this, [take_back] { take_back(true); });
  // Placed in a menu or not, the new card's key works in the whole window.
  new_card_ = new QAction(q(shared_texts::new_card()), &window);
  new_card_->setObjectName("newCard");
  new_card_->setShortcuts(key_sequences(shortcuts::Command::new_card));
  window.addAction(new_card_);
  connect(new_card_, &QAction::triggered, this, [this] { card_rows::new_card(*model_); });
  edit_ = new QAction(q(phrases::text("card.edit")), &window);
  edit_->setObjectName("editCard");
  edit_->setShortcuts(key_sequences(shortcuts::Command::edit_card));
  connect(edit_, &QAction::triggered, this, [this] {
    if (model_->part<CardCommands>().can_toggle_editing()) model_->part<CardCommands>().edit_command();
  });

  tokens_ = {model_->rows().observe([this](RowsChanges changed) {
               if (changed.any({RowsChange::Shown, RowsChange::Source})) refresh();
             }),
             model_->chosen().observe([this](ChosenChanges changed) {
               if (changed.any({ChosenChange::Cards, ChosenChange::Content, ChosenChange::Editing}))
                 refresh();
             }),
             model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown)) ask_new_card_family();
             }),
             // Text typed and not yet written, or a change waiting to be, can be kept with Done.
             typed_text::Fields::shared().states().observe([this] { refresh(); }),
             model_->writing().observe([this](WritingChanges changed) {
               if (changed.has(WritingChange::Queue)) refresh();
             })};
  refresh();
}

void EditCommands::ask_new_card_family() {
  const auto asked = [this] { return model_->sheets().shown(Sheet::ChoosingNewCardFamily); };
  if (!asked()) return;
  // Asked after the model's turn: the menu runs an event loop of its own.
  QTimer::singleShot(0, this, [this, asked] {
    if (!asked()) return;
    QMenu families(&window_);
    families.setObjectName("newCardFamilies");
    add_heading(families, q(phrases::text("card.newInFamily")));
    const auto offered = card_rows::new_card_families(*model_);
    std::vector<std::string> names;
    for (const Family& family : offered) names.push_back(family.name);
    const auto items = phrases::with_access_keys(names);
    for (std::size_t at = 0; at < offered.size(); ++at)
      families.addAction(q(items[at]), this,
                         [this, id = offered[at].id] { card_rows::new_card(*model_, id); });
    if (!families.exec(family_choice_at(anchor_, window_)))
      model_->sheets().show(Sheet::ChoosingNewCardFamily, false);
  });
}

void EditCommands::refresh() {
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
