#pragma once

// The import sheet, "Import from Another App": the formats the application reads, a search among them, and
// the collections of a format found on this computer, over the window's `ImportChoices`. It closes itself
// when the model says so; what follows its closing (an open panel, a preview) is the exchange sheets'.

#include <QDialog>
#include <memory>
#include <vector>

#include "Quillex5/model/exchange/import_choices.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quillex::app {

class SheetButtons;

class ImportSheet final : public QDialog {
 public:
  ImportSheet(ImportChoices& choices, QWidget* window);

 private:
  QWidget* make_formats_page();
  QWidget* make_searching_page();
  QWidget* make_found_page();
  // The row of Back, a flexible space and Cancel, under a page's column.
  SheetButtons add_back_and_cancel(QVBoxLayout* column);
  void follow_formats();
  void follow_page();

  ImportChoices& choices_;
  QStackedWidget* pages_ = nullptr;
  QLineEdit* query_ = nullptr;
  QListWidget* formats_ = nullptr;
  QLabel* no_match_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* search_ = nullptr;
  QLabel* found_title_ = nullptr;
  QLineEdit* found_query_ = nullptr;
  QListWidget* found_ = nullptr;
  QLabel* found_no_match_ = nullptr;
  QLabel* found_none_ = nullptr;
  QLabel* found_none_help_ = nullptr;
  QPushButton* found_choose_ = nullptr;
  QPushButton* continue_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
