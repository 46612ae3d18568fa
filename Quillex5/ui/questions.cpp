// The destructive question's one rule.
#include "Quillex5/ui/questions.hpp"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// The characters of a line of a question's message.
constexpr int kMeasure = 60;

}  // namespace

void read_texts_with_box(QMessageBox& box) {
  for (QLabel* label : box.findChildren<QLabel*>()) label->setFocusPolicy(Qt::NoFocus);
  if (auto* icon = box.findChild<QLabel*>("qt_msgboxex_icon_label")) accessible_roles::decoration(*icon);
}

QMessageBox* destructive_question(const DestructiveQuestion& question, QWidget* parent) {
  // The question is the box's own text; its window is titled by the application, as a title bar would elide
  // a question as long as one counting its cards.
  auto* box = new QMessageBox(question.icon, QGuiApplication::applicationDisplayName(), q(question.title),
                              QMessageBox::NoButton, parent);
  if (!question.message.empty()) {
    box->setInformativeText(q(question.message));
    // The message wraps at a readable measure, not at the width of a short title.
    if (auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel")) {
      const QFontMetrics metrics(informative->font());
      // A little more than the text itself, which wraps early at its exact width.
      informative->setMinimumWidth(
          std::min(metrics.horizontalAdvance(q(question.message)) + metrics.averageCharWidth(),
                   metrics.averageCharWidth() * kMeasure));
    }
  }
  box->addButton(q(question.act), QMessageBox::DestructiveRole);
  QPushButton* keep = box->addButton(QMessageBox::Cancel);
  keep->setText(q(question.keep.empty() ? shared_texts::cancel() : question.keep));
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  read_texts_with_box(*box);
  return box;
}

QPushButton* destructive_button(const QMessageBox& box) {
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::DestructiveRole) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

QPushButton* keeping_button(const QMessageBox& box) {
  return qobject_cast<QPushButton*>(box.button(QMessageBox::Cancel));
}

bool confirmed(const QMessageBox& box) {
  return box.clickedButton() && box.clickedButton() == destructive_button(box);
}

QMessageBox* open_destructive_question(const DestructiveQuestion& question, QWidget* parent,
                                       std::function<void(bool confirmed)> answered) {
  QMessageBox* box = destructive_question(question, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, answered = std::move(answered)] { answered(confirmed(*box)); });
  box->open();
  return box;
}

bool ask_destructive_question(const DestructiveQuestion& question, QWidget* parent) {
  const std::unique_ptr<QMessageBox> box(destructive_question(question, parent));
  box->exec();
  return confirmed(*box);
}

}  // namespace quillex::app
