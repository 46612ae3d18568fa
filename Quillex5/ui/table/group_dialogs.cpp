// The rename and merge dialogs of a group.

#include "Quillex5/ui/table/group_dialogs.hpp"

#include <QLineEdit>
#include <QPushButton>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/name_dialog.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

// The model leads: its changes open and close the dialogs, and each answer goes back to it. As a
// child of `over`, this object is destroyed along with it.
GroupDialogs::GroupDialogs(std::shared_ptr<GroupRenaming> renaming, QWidget* over)
    : QObject(over), renaming_(std::move(renaming)), over_(over) {
  setObjectName("groupDialogs");
  tokens_ = {renaming_->observe([this](Changes<GroupRenamingChange> changed) {
    if (changed.has(GroupRenamingChange::Renaming)) show_rename();
    if (changed.has(GroupRenamingChange::Merging)) show_merge();
  })};
}

void GroupDialogs::show_rename() {
  const auto& group = renaming_->renaming();
  if (!group) {
    // The model no longer asks for a name, so an open dialog goes away. Closing it counts as a
    // rejection and runs the finished handler below.
    if (rename_) rename_->close();
    return;
  }
  if (rename_) rename_->close();
  const NameDialog asked = name_dialog(over_->window(), phrases::text("group.renameTitle"),
                                       renaming_->rename_hint(), group->name, phrases::text("common.rename"));
  QDialog* dialog = asked.dialog;
  QLineEdit* field = asked.field;
  dialog->setObjectName("groupRename");
  connect(dialog, &QDialog::finished, this, [this, dialog, field](int result) {
    if (rename_ != dialog) return;
    // Cleared before the model is told, because the model's answer can come back into show_rename,
    // which must not find this finished dialog and close it again.
    rename_ = nullptr;
    if (result == QDialog::Accepted)
      renaming_->rename(field->text().toStdString());
    else
      renaming_->ask(std::nullopt);
  });
  rename_ = dialog;
  name_ = field;
  dialog->open();
}

void GroupDialogs::show_merge() {
  const auto& merging = renaming_->merging();
  if (!merging) {
    if (merge_) merge_->close();
    return;
  }
  if (merge_) merge_->close();
  const QString title = q(phrases::group_merge_question(merging->group.name, merging->into.name));
  auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::Cancel, over_->window());
  box->setInformativeText(
      q(phrases::group_merge_hint(static_cast<std::int64_t>(merging->group.cards.size()), merging->name)));
  // The box deletes itself once closed, and merge_, a QPointer, then turns null by itself.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // Both buttons in the interface language's words, as every other question's.
  box->button(QMessageBox::Cancel)->setText(q(shared_texts::cancel()));
  read_texts_with_box(*box);
  QPushButton* merge = box->addButton(q(phrases::text("group.merge")), QMessageBox::AcceptRole);
  connect(box, &QMessageBox::finished, this, [this, box, merge] {
    // Only the box now on show may answer; one that has been replaced says nothing to the model.
    if (merge_ != box) return;
    merge_ = nullptr;
    // Compares the button itself, so Cancel, Escape and closing the window all end in
    // cancel_merge.
    if (box->clickedButton() == merge)
      renaming_->merge();
    else
      renaming_->cancel_merge();
  });
  merge_ = box;
  box->open();
}

}  // namespace quillex::app
