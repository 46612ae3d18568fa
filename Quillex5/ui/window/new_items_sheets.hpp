#pragma once

// The sheets over a collection window that make and manage collections and families: the new collection
// sheet (the collection models as cards in an icon-mode list, the empty collection last), the new family
// sheet (an empty family or one of a model's) and the collections sheet (rename, delete, put back). Each is a
// modal dialog on its window, fresh at every opening; its rules live in `new_items.hpp`, its changes go
// through the window model and the library.

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/window/app_model.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace quillex::app {

class NewCollectionSheet final : public QDialog {
 public:
  NewCollectionSheet(std::shared_ptr<AppModel> model, const Library& library, QWidget* parent);

  // One card per collection model in the models' order, then the empty collection's.
  QListWidget* cards() const { return cards_; }
  QLineEdit* name_field() const { return name_; }
  QCheckBox* samples_switch() const { return samples_; }
  QPushButton* create_button() const { return create_; }
  const NewCollectionForm& form() const { return form_; }

  // A card chosen by a click (row), or created at once by a double click.
  void choose(int row);
  void create_at(int row);
  void create();

 private:
  void show_form();

  std::shared_ptr<AppModel> model_;
  std::vector<AppLibrary::ModelEntry> models_;
  NewCollectionForm form_;
  QListWidget* cards_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* samples_ = nullptr;
  QPushButton* create_ = nullptr;
};

class NewFamilySheet final : public QDialog {
 public:
  NewFamilySheet(std::shared_ptr<AppModel> model, const Library& library, QWidget* parent);

  // The empty family first, then one section per model with its families.
  QTreeWidget* families() const { return list_; }
  QLineEdit* name_field() const { return name_; }
  QPushButton* create_button() const { return create_; }
  const NewFamilyForm& form() const { return form_; }
  // Chooses the row of that tag, as a click on it does.
  void choose(const std::string& tag);
  void create();

 private:
  void select_chosen();

  std::shared_ptr<AppModel> model_;
  NewFamilyForm form_;
  QTreeWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* create_ = nullptr;
  bool following_ = false;
};

class CollectionsSheet final : public QDialog {
 public:
  CollectionsSheet(std::shared_ptr<AppModel> model, Library& library, QWidget* parent);

  QListWidget* rows() const { return rows_; }
  QPushButton* new_collection_button() const { return new_collection_; }
  // The dialog open over the sheet now (a rename, a deletion question), if any.
  QDialog* open_dialog() const;

  // The row actions, as their buttons do.
  void ask_rename(const Library::CollectionEntry& entry);
  // A rename with the name typed: trimmed, nothing for an empty or unchanged name; a refusal goes to the
  // window's save trouble.
  void commit_rename(const Library::CollectionEntry& entry, const std::string& name);
  void ask_deletion(const Library::CollectionEntry& entry);
  void put_back(const Library::CollectionEntry& entry);

 private:
  void show_rows();
  QWidget* listed_row(const Library::CollectionEntry& entry);
  QWidget* trashed_row(const Library::CollectionEntry& entry);

  std::shared_ptr<AppModel> model_;
  Library& library_;
  QListWidget* rows_ = nullptr;
  QPushButton* new_collection_ = nullptr;
  QPointer<QDialog> dialog_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
