#include "Quillex5/ui/account/held_deletions_alert.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace quillex::app {

QMessageBox* held_deletions_alert(const HeldDeletions::Question& question, QWidget* parent) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(question.message),
                                QMessageBox::NoButton, parent);
  alert->setInformativeText(QString::fromStdString(question.explanation));
  QPushButton* everywhere =
      alert->addButton(QString::fromStdString(question.everywhere), QMessageBox::AcceptRole);
  alert->addButton(QString::fromStdString(question.put_back), QMessageBox::RejectRole);
  alert->setDefaultButton(everywhere);
  alert->setWindowModality(Qt::ApplicationModal);
  return alert;
}

void ask_held_deletions(const HeldDeletions::Question& question,
                        std::function<void(bool everywhere)> answer) {
  const std::unique_ptr<QMessageBox> alert(held_deletions_alert(question, QApplication::activeWindow()));
  alert->exec();
  answer(alert->clickedButton() == alert->defaultButton());
}

}  // namespace quillex::app
