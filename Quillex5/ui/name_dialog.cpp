// The dialog that asks for a name.
#include "Quillex5/ui/name_dialog.hpp"

#include <QLabel>
#include <QPushButton>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

// Builds the dialog without showing it. The field becomes the dialog's child, so both returned
// pointers dangle once the dialog has closed and deleted itself.
NameDialog name_dialog(QWidget* window, const std::string& title, const std::string& hint,
                       const std::string& name, const std::string& confirm) {
  auto* dialog = new QDialog(window);
  dialog->setWindowTitle(q(title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  SheetFrame frame(*dialog, sheet_shapes::padded(12), sheet_sizes::name);
  frame.title(title, TitleSize::Headline);
  if (!hint.empty()) {
    auto* explained = new QLabel(q(hint));
    explained->setWordWrap(true);
    frame.header().addWidget(explained);
  }
  auto* field = new QLineEdit(q(name));
  field->setPlaceholderText(q(phrases::text("common.name")));
  // The placeholder disappears as soon as the field holds text, so a screen reader gets the same
  // word as a lasting name.
  field->setAccessibleName(field->placeholderText());
  // With the whole name selected, the first key typed replaces it.
  field->selectAll();
  frame.body().addWidget(field);
  frame.buttons().cancel();
  // Confirming goes through accept(), so `finished` carries QDialog::Accepted.
  QObject::connect(frame.buttons().main(confirm), &QPushButton::clicked, dialog, &QDialog::accept);
  field->setFocus();
  return {dialog, field};
}

}  // namespace quillex::app
