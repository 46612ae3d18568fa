// The editor of several cards and the lend sheet, following the window model.

#include "Quillex5/ui/card/card_sheets.hpp"

#include "Quillex5/ui/card/loan_views.hpp"
#include "Quillex5/ui/card/multi_card_view.hpp"

namespace quillex::app {

// Opens and closes the two sheets to match the window model: a change of the multi-edit or lending
// state runs follow(), which acts where the state and the held pointer disagree. Sheets delete
// themselves on closing and the QPointers then read null, so a later change can open a new one.
CardSheets::CardSheets(std::shared_ptr<CardCommands> commands, QWidget* over)
    : QObject(over), commands_(std::move(commands)), over_(over) {
  tokens_ = {commands_->chosen().observe([this](ChosenChanges changed) {
    if (changed.any({ChosenChange::MultiEdit, ChosenChange::Lending})) follow();
  })};
  // Catches up with a state that was set before the observer was there.
  follow();
}

MultiCardDetail* CardSheets::editor() const { return editor_; }
LendSheet* CardSheets::lend_sheet() const { return lend_; }

void CardSheets::follow() {
  const ChosenCards& chosen = commands_->chosen();
  if (chosen.multi_editing() && !editor_) {
    editor_ = new MultiCardDetail(commands_, over_);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
  } else if (!chosen.multi_editing() && editor_) {
    editor_->close();
  }
  if (chosen.lending() && !lend_) {
    lend_ = new LendSheet(commands_, *chosen.lending(), over_);
    lend_->setAttribute(Qt::WA_DeleteOnClose);
    lend_->open();
  } else if (!chosen.lending() && lend_) {
    lend_->close();
  }
}

}  // namespace quillex::app
