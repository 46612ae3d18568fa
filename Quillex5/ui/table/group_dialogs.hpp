#pragma once

// The dialogs of a group's rename: the name, filled with the group's present one, with the field it is
// written in; then, when the name would merge the group into another, the question before the merge. Both
// follow the window model's group renaming; closing either by any means answers no.
//
//   new GroupDialogs(renaming, cardArea);

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/table/group_renaming.hpp"

namespace quillex::app {

class GroupDialogs final : public QObject {
 public:
  GroupDialogs(std::shared_ptr<GroupRenaming> renaming, QWidget* over);
  QDialog* rename_dialog() const { return rename_; }
  QLineEdit* name_field() const { return name_; }
  QMessageBox* merge_question() const { return merge_; }

 private:
  void show_rename();
  void show_merge();

  std::shared_ptr<GroupRenaming> renaming_;
  QWidget* over_;
  QPointer<QDialog> rename_;
  QPointer<QLineEdit> name_;
  QPointer<QMessageBox> merge_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
