/*
 * Turns a held-back question into a message box that blocks the whole application, and waits for
 * it to close, so the answer has been delivered by the time the asking function returns.
 */
#include "Quillex5/ui/account/held_deletions_alert.hpp"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

QMessageBox* held_deletions_alert(const HeldDeletions::Question& question, QWidget* parent) {
  QMessageBox* alert = destructive_question(
      {question.message, question.explanation, question.everywhere, question.put_back}, parent);
  alert->setWindowModality(Qt::ApplicationModal);
  return alert;
}

void ask_held_deletions(const HeldDeletions::Question& question,
                        std::function<void(bool everywhere)> answer) {
  const std::unique_ptr<QMessageBox> alert(held_deletions_alert(question, QApplication::activeWindow()));
  alert->exec();
  // Read while the box still exists: it is deleted as this function ends.
  answer(confirmed(*alert));
}

}  // namespace quillex::app
