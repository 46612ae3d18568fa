/*
 * Hands a page's address to the given opener and returns null, or opens a message carrying the
 * error text and returns that.
 */
#include "Quillex5/ui/maker_pages.hpp"

#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

QMessageBox* open_maker_page(const std::expected<std::string, std::string>& page, const std::string& title,
                             QWidget* parent, const OpenUrl& open_url) {
  if (page) {
    open_url(QUrl(q(*page), QUrl::StrictMode));
    return nullptr;
  }
  auto* box = new QMessageBox(QMessageBox::Information, q(title), q(page.error()), QMessageBox::Ok, parent);
  box->setObjectName("makerPageUnavailable");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  read_texts_with_box(*box);
  // open() returns at once, so the box lives on the heap; the returned pointer holds only until
  // the user closes it.
  box->open();
  return box;
}

}  // namespace quillex::app
