#pragma once

// Undo and Redo of a collection window, wherever they are asked (the window's menu, the floating card
// panel): typing not yet written in the focused field is taken back in its field first, then the window's
// written steps.
//
//   window_undo::take_back(model->writing(), false);
//   action->setText(window_undo::command_title(false, window_undo::step_name(model->writing(), false)));

#include <QString>
#include <optional>
#include <string>

#include "Quillex5/model/window/writing.hpp"

namespace quillex::app::window_undo {

void take_back(Writing& writing, bool redo);
// The name of what Undo (or Redo) would take back; none when there is nothing.
std::optional<std::string> step_name(const Writing& writing, bool redo);
// "Undo", or "Undo {action}" for a named step.
QString command_title(bool redo, const std::optional<std::string>& step);

}  // namespace quillex::app::window_undo
