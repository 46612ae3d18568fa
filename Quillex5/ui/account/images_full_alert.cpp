/*
 * Opens a warning over one of the application's windows without waiting for it to be dismissed,
 * and reports whether there was a window to carry it.
 */
#include "Quillex5/ui/account/images_full_alert.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

bool show_images_full_alert(const SyncReports::Alert& alert) {
  QWidget* window = QApplication::activeWindow();
  // No window is active while another application has the focus, so a visible one is taken
  // instead.
  if (!window) {
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
      if (candidate->isVisible() && candidate->isWindow()) {
        window = candidate;
        break;
      }
    }
  }
  if (!window) return false;
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(alert.message),
                              QMessageBox::Ok, window);
  box->setInformativeText(QString::fromStdString(alert.informative));
  // open() returns at once, so the box outlives this call and deletes itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  read_texts_with_box(*box);
  box->open();
  return true;
}

}  // namespace quillex::app
