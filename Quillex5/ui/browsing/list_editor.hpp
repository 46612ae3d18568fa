#pragma once

// The sheet that makes or edits a list: its name, icon and colour, and for a smart list the families it
// takes, whether a card meets all its conditions or one, the condition rows and how many cards it selects
// now. Every control edits a private copy; Save (Create for a new list) hands it to the window model in one
// call and closes, Cancel writes nothing. The rules are the model's (list_editing.hpp).
//
//   auto* editor = new ListEditor(ListEditing(model), model->collection().new_list(ListKind::Smart), this);
//   editor->open();

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/browsing/list_editing.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillex::app {

class IconPicker;

class ListEditor final : public QDialog {
 public:
  ListEditor(ListEditing editing, CardList list, QWidget* parent = nullptr);

  const CardList& edited() const { return list_; }
  std::int64_t found() const { return found_; }
  QLineEdit* name_field() const { return name_; }
  QPushButton* save_button() const { return save_; }
  QToolButton* icon_button() const { return icon_; }
  IconPicker* icon_picker() const { return picker_; }
  // The button that adds a condition, on a smart list's sheet.
  QPushButton* add_button() const { return add_; }

  // Saves, unless the name is blank, and closes.
  void accept() override;

 private:
  void rebuild();
  QWidget* families_block();
  QWidget* condition_row(std::size_t at, const std::vector<list_editing::ConditionField>& fields);
  void conditions_changed(bool redraw);
  void show_title_and_icon();

  const ListEditing editing_;
  const CardList original_;
  CardList list_;
  std::int64_t found_ = 0;
  QLabel* title_ = nullptr;
  QToolButton* icon_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* add_ = nullptr;
  QLabel* count_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QPointer<IconPicker> picker_;
};

}  // namespace quillex::app
