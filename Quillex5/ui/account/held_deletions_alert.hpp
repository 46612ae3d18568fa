#pragma once

// The question about deletions a pass held back, as an application-modal alert: "Delete them everywhere" or
// "Put them back", which Return and Escape answer as any other way out of it does.

#include <functional>

#include "Quillex5/model/account/held_deletions.hpp"

class QMessageBox;
class QWidget;

namespace quillex::app {

// The alert of the question, not shown, owned by the caller.
QMessageBox* held_deletions_alert(const HeldDeletions::Question& question, QWidget* parent);
// Asks the question and waits for the answer.
void ask_held_deletions(const HeldDeletions::Question& question, std::function<void(bool everywhere)> answer);

}  // namespace quillex::app
