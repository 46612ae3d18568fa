// The dialog that asks for a name.
#include "Quillex5/ui/name_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

NameDialog name_dialog(QWidget* window, const std::string& title, const std::string& hint,
                       const std::string& name, const std::string& confirm) {
  auto* dialog = new QDialog(window);
  dialog->setWindowTitle(q(title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumWidth(320);
  auto* column = new QVBoxLayout(dialog);
  auto* heading = new QLabel(q(title));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  if (!hint.empty()) {
    auto* explained = new QLabel(q(hint));
    explained->setWordWrap(true);
    column->addWidget(explained);
  }
  auto* field = new QLineEdit(q(name));
  field->setPlaceholderText(q(phrases::text("common.name")));
  field->selectAll();
  column->addWidget(field);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(q(phrases::text("common.cancel")), QDialogButtonBox::RejectRole)->setAutoDefault(false);
  buttons->addButton(q(confirm), QDialogButtonBox::AcceptRole)->setDefault(true);
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  field->setFocus();
  return {dialog, field};
}

}  // namespace quillex::app
