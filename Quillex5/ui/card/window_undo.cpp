// Undo and Redo of a collection window.

#include "Quillex5/ui/card/window_undo.hpp"

#include <QApplication>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::window_undo {

// Tests the same conditions in the same order as step_name, so that the command does what its
// title says; change both together. A focused field with no typing to take back falls through to
// the window's steps.
void take_back(Writing& writing, bool redo) {
  if (FieldEditor* field = FieldEditor::holding(QApplication::focusWidget());
      field && field->can_undo_typing(redo))
    field->undo_typing(redo);
  else if (const auto manager = writing.undo_manager();
           manager && (redo ? manager->can_redo() : manager->can_undo()))
    redo ? manager->redo() : manager->undo();
}

std::optional<std::string> step_name(const Writing& writing, bool redo) {
  if (const FieldEditor* field = FieldEditor::holding(QApplication::focusWidget());
      field && field->can_undo_typing(redo))
    return card_changes::typing_name(field->field());
  // The manager can be null, which counts as having no step.
  if (const auto manager = writing.undo_manager();
      manager && (redo ? manager->can_redo() : manager->can_undo()))
    return redo ? manager->redo_action_name() : manager->undo_action_name();
  return std::nullopt;
}

// A step without a name gets the plain title, as does no step at all. A step named "Move" fills
// the action into the longer phrase.
QString command_title(bool redo, const std::optional<std::string>& step) {
  const char* plain = redo ? "menu.redo" : "menu.undo";
  return q(!step || step->empty()
               ? phrases::text(plain)
               : phrases::filled(redo ? "menu.redoAction" : "menu.undoAction", {{"action", *step}}));
}

}  // namespace quillex::app::window_undo
