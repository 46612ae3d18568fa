#pragma once

// A name asked in a small window-modal dialog: a bold title, a hint when there is one, the field holding the
// present name selected, then Cancel and the confirming button, which Return presses; Escape cancels. The
// dialog deletes itself once closed; the caller connects `finished` and opens it.
//
//   const NameDialog asked = name_dialog(window, "Rename family", "", family.name, "Rename");
//   connect(asked.dialog, &QDialog::finished, ...);
//   asked.dialog->open();

#include <QDialog>
#include <QLineEdit>
#include <string>

namespace quillex::app {

struct NameDialog {
  QDialog* dialog = nullptr;
  QLineEdit* field = nullptr;
};

NameDialog name_dialog(QWidget* window, const std::string& title, const std::string& hint,
                       const std::string& name, const std::string& confirm);

}  // namespace quillex::app
