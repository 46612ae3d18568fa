// The rename and merge dialogs of a group.

#include "Quillex5/ui/table/group_dialogs.hpp"

#include <QLineEdit>
#include <QPushButton>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/group_renaming.hpp"
#include "Quillex5/ui/name_dialog.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

GroupDialogs::GroupDialogs(std::shared_ptr<AppModel> model, QWidget* over)
    : QObject(over), model_(std::move(model)), over_(over) {
  setObjectName("groupDialogs");
  tokens_ = {model_->part<GroupRenaming>().observe([this](Changes<GroupRenamingChange> changed) {
    if (changed.has(GroupRenamingChange::Renaming)) show_rename();
    if (changed.has(GroupRenamingChange::Merging)) show_merge();
  })};
}

void GroupDialogs::show_rename() {
  const auto& group = model_->part<GroupRenaming>().renaming();
  if (!group) {
    if (rename_) rename_->close();
    return;
  }
  if (rename_) rename_->close();
  const NameDialog asked =
      name_dialog(over_->window(), phrases::text("group.renameTitle"),
                  model_->part<GroupRenaming>().rename_hint(), group->name, phrases::text("common.rename"));
  QDialog* dialog = asked.dialog;
  QLineEdit* field = asked.field;
  dialog->setObjectName("groupRename");
  connect(dialog, &QDialog::finished, this, [this, dialog, field](int result) {
    if (rename_ != dialog) return;
    rename_ = nullptr;
    auto& renaming = model_->part<GroupRenaming>();
    if (result == QDialog::Accepted)
      renaming.rename(field->text().toStdString());
    else
      renaming.ask(std::nullopt);
  });
  rename_ = dialog;
  name_ = field;
  dialog->open();
}

void GroupDialogs::show_merge() {
  const auto& merging = model_->part<GroupRenaming>().merging();
  if (!merging) {
    if (merge_) merge_->close();
    return;
  }
  if (merge_) merge_->close();
  const QString title = q(phrases::group_merge_question(merging->group.name, merging->into.name));
  auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::Cancel, over_->window());
  box->setInformativeText(
      q(phrases::group_merge_hint(static_cast<std::int64_t>(merging->group.cards.size()), merging->name)));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QPushButton* merge = box->addButton(q(phrases::text("group.merge")), QMessageBox::AcceptRole);
  connect(box, &QMessageBox::finished, this, [this, box, merge] {
    if (merge_ != box) return;
    merge_ = nullptr;
    auto& renaming = model_->part<GroupRenaming>();
    if (box->clickedButton() == merge)
      renaming.merge();
    else
      renaming.cancel_merge();
  });
  merge_ = box;
  box->open();
}

}  // namespace quillex::app
