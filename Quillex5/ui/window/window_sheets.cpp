// The sheets of a collection window, driven by its model's flags.
#include "Quillex5/ui/window/window_sheets.hpp"

#include <QDialog>
#include <QLineEdit>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_keys.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/ui/illustrations/appearance_sheet.hpp"
#include "Quillex5/ui/name_dialog.hpp"
#include "Quillex5/ui/site/site_alerts.hpp"
#include "Quillex5/ui/site/site_sheet.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/window/new_items_sheets.hpp"

namespace quillex::app {
namespace {

constexpr Sheet window_sheets[] = {Sheet::CreatingCollection, Sheet::ManagingCollections,
                                   Sheet::CreatingFamily, Sheet::AddingFromWeb, Sheet::EditingSite};

// What the add-from-the-web sheet reads around it: the user defaults, the user's keys of the sources from
// the keychain (each read once for the sheet, in the background), the interface language, a transport of
// its own, and the application's one renewal of linked accounts and one phone relay (whose service may be a
// local server of this computer).
WebAddServices web_add_services(const Library& library, const AppModel& model) {
  static const auto renewal = std::make_shared<WebRenewal>(model.context().scheduling);
  static const auto relay = std::make_shared<WebPhoneRelay>(
      model.context().scheduling, library.defaults(), phrases::locale().language,
      std::make_shared<core_services::WebTransportService>(
          core_services::CurlWebTransport::with_local_http()));
  return {library.defaults(),
          look_up_web_key,
          phrases::locale().language,
          std::make_shared<core_services::WebTransportService>(),
          renewal,
          relay};
}

}  // namespace

WindowSheets::WindowSheets(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library, QWidget* window)
    : QObject(window), model_(std::move(model)), library_(std::move(library)), window_(window) {
  collection_ = model_->collection().id();
  use_site_alerts(SitePublication::of(*library_));
  tokens_ = {model_->sheets().observe([this](SheetsChanges changed) {
               if (!changed.has(SheetsChange::Shown)) return;
               follow();
               follow_appearance();
             }),
             model_->collection().observe([this](CollectionChanges changed) {
               if (!changed.has(CollectionChange::Opened) || model_->collection().id() == collection_) return;
               collection_ = model_->collection().id();
               model_->sheets().show(Sheet::CreatingFamily, false);
               model_->sheets().show(Sheet::AddingFromWeb, false);
             }),
             model_->part<FamilyRenaming>().observe([this](Changes<FamilyRenamingChange> changed) {
               if (changed.has(FamilyRenamingChange::Renaming)) follow_rename();
             })};
  follow();
  follow_rename();
  follow_appearance();
}

AppearanceSheetDialog* WindowSheets::appearance() const { return appearance_; }

// The appearance sheet of the collection the model names, made anew at each opening; a sheet closed by the
// model (the window let its collection go) writes nothing back.
void WindowSheets::follow_appearance() {
  const auto& wanted = model_->sheets().appearance_editing();
  if (appearance_ && (!wanted || *wanted != appearance_->sheet().collection_id())) {
    AppearanceSheetDialog* closing = appearance_;
    appearance_ = nullptr;
    if (closing->isVisible()) closing->QDialog::reject();
  }
  if (!wanted || appearance_) return;
  appearance_ =
      new AppearanceSheetDialog(AppearanceSheet(model_, *wanted), model_->part<CollectionCovers>(), window_);
  appearance_->setAttribute(Qt::WA_DeleteOnClose);
  appearance_->setWindowModality(Qt::WindowModal);
  appearance_->open();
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
    case Sheet::AddingFromWeb:
      return new WebAddSheet(std::make_shared<WebAddState>(model_, web_add_services(*library_, *model_)),
                             window_);
    case Sheet::EditingSite:
      return new SiteSheet(std::make_unique<SiteSheetModel>(model_, SitePublication::of(*library_)), window_);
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

// The rename dialog: its field writes the name into the model as it is typed; Return renames, Escape
// cancels, and a dialog closed by the model (another collection shown) renames nothing.
void WindowSheets::follow_rename() {
  FamilyRenaming& renaming = model_->part<FamilyRenaming>();
  if (!renaming.renaming()) {
    if (QDialog* closing = rename_) {
      rename_ = nullptr;
      closing->reject();
    }
    return;
  }
  if (rename_) return;
  const NameDialog asked = name_dialog(window_, phrases::text("family.rename"), "", renaming.name(),
                                       phrases::text("common.rename"));
  QDialog* dialog = asked.dialog;
  dialog->setObjectName("familyRename");
  connect(asked.field, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_->part<FamilyRenaming>().type(text.toStdString()); });
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (rename_ != dialog) return;
    rename_ = nullptr;
    FamilyRenaming& asked = model_->part<FamilyRenaming>();
    if (result == QDialog::Accepted)
      asked.rename();
    else
      asked.cancel();
  });
  rename_ = dialog;
  dialog->open();
}

}  // namespace quillex::app
