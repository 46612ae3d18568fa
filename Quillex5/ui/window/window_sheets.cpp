// The sheets of a collection window, driven by its model's flags.
#include "Quillex5/ui/window/window_sheets.hpp"

#include <QDialog>

#include "Quillex5/ui/window/new_items_sheets.hpp"

namespace quillex::app {
namespace {

constexpr Sheet window_sheets[] = {Sheet::CreatingCollection, Sheet::ManagingCollections,
                                   Sheet::CreatingFamily};

}  // namespace

WindowSheets::WindowSheets(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library, QWidget* window)
    : QObject(window), model_(std::move(model)), library_(std::move(library)), window_(window) {
  collection_ = model_->collection().id();
  tokens_ = {model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown)) follow();
             }),
             model_->collection().observe([this](CollectionChanges changed) {
               if (!changed.has(CollectionChange::Opened) || model_->collection().id() == collection_) return;
               collection_ = model_->collection().id();
               model_->sheets().show(Sheet::CreatingFamily, false);
             })};
  follow();
}

QDialog* WindowSheets::sheet(Sheet which) const {
  const auto found = shown_.find(which);
  return found == shown_.end() ? nullptr : found->second.data();
}

QDialog* WindowSheets::make(Sheet which) {
  switch (which) {
    case Sheet::CreatingCollection:
      return new NewCollectionSheet(model_, *library_, window_);
    case Sheet::ManagingCollections:
      return new CollectionsSheet(model_, *library_, window_);
    case Sheet::CreatingFamily:
      return new NewFamilySheet(model_, *library_, window_);
    default:
      return nullptr;
  }
}

// Opens the sheets whose flag is set and closes those whose flag was cleared. A sheet is made anew at each
// opening, so it starts from its first state.
void WindowSheets::follow() {
  for (const Sheet which : window_sheets) {
    QPointer<QDialog>& dialog = shown_[which];
    const bool wanted = model_->sheets().shown(which);
    if (wanted && !dialog) {
      dialog = make(which);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      dialog->setWindowModality(Qt::WindowModal);
      connect(dialog, &QDialog::finished, this, [this, which] {
        shown_[which] = nullptr;
        model_->sheets().show(which, false);
      });
      dialog->open();
    } else if (!wanted && dialog) {
      QDialog* closing = dialog;
      dialog = nullptr;
      closing->reject();
    }
  }
}

}  // namespace quillex::app
