// The view of a window without a collection.
#include "Quillex5/ui/window/no_collection_view.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library_windows.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/account/account_pane.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

// Lays out one centred column and lets a single method decide what in it is visible, enabled and
// worded, reading the library, the window's model and, once given, the account object afresh each
// time. The observers, the show event and set_account() all end in that method, so it can run at
// any moment and in any order. The buttons change no collection themselves: they ask the model for
// a sheet or run the function given for the account. Until set_account() is called, the progress
// and the account offer stay hidden.
NoCollectionView::NoCollectionView(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library)
    : model_(std::move(model)), library_(std::move(library)) {
  setObjectName("noCollection");
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(10);
  auto* symbol = new QLabel;
  symbol->setPixmap(
      icons::icon("books.vertical", palette().color(QPalette::PlaceholderText), 48).pixmap(48, 48));
  accessible_roles::decoration(*symbol);
  QLabel* title = title_label(shared_texts::no_collection(), TitleSize::Placeholder);
  auto* hint = hint_ = new QLabel;
  hint->setObjectName("noCollectionHint");
  hint->setForegroundRole(QPalette::PlaceholderText);
  reason_ = new QLabel;
  reason_->setObjectName("noCollectionReason");
  reason_->setWordWrap(true);
  reason_->setTextFormat(Qt::PlainText);
  reason_->setMaximumWidth(480);
  reason_->setAlignment(Qt::AlignCenter);
  show_in_signal_colour(*reason_, QColor(0xb3, 0x26, 0x1e));
  new_collection_ = new QPushButton(q(phrases::without_access_key(shared_texts::new_collection())));
  // The one thing to do here: Return does it.
  new_collection_->setDefault(true);
  new_collection_->setAutoDefault(true);
  deleted_ = new QPushButton(q(phrases::text("collection.trashShow")));
  account_ = new QPushButton(q(phrases::text("settings.alreadyAccount")));
  account_->setFlat(true);
  account_->setAutoDefault(false);
  // Offered once the window gives the account object.
  account_->hide();
  // Only the parts that depend on nothing but progress are grouped here; the reason and the
  // buttons have further conditions of their own in show_state().
  invitation_ = {symbol, title, hint};
  for (QWidget* part :
       std::initializer_list<QWidget*>{symbol, title, hint, reason_, new_collection_, deleted_, account_})
    column->addWidget(part, 0, Qt::AlignHCenter);
  arrival_ = new SyncArrival;
  arrival_->hide();
  column->addWidget(arrival_, 0, Qt::AlignHCenter);

  connect(new_collection_, &QPushButton::clicked, this,
          [this] { model_->sheets().show(Sheet::CreatingCollection, true); });
  connect(deleted_, &QPushButton::clicked, this,
          [this] { model_->sheets().show(Sheet::ManagingCollections, true); });
  // The callbacks capture this. tokens_ is the last member declared, so it is destroyed first,
  // while the library and the model are still held.
  tokens_ = {library_->trashed_collections.observe([this] { show_state(); }),
             library_->collections.observe([this] { show_state(); }),
             library_->status.observe([this] { show_state(); }),
             model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Busy)) show_state();
             })};
  show_state();
}

// Refreshes before taking the focus, because no observer here follows which collections other
// windows show, and the hint may be out of date.
void NoCollectionView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  show_state();
  new_collection_->setFocus();
}

void NoCollectionView::show_state() {
  // While a pass brings or sends collections, its progress stands in place of the invitation.
  const bool progress = cloud_ && cloud_->progress().shows() && cloud_->progress().current();
  for (QWidget* part : invitation_) part->setVisible(!progress);
  // With every listed collection shown by other windows, the window says where they are rather than
  // inviting to create a first one.
  std::vector<std::string> elsewhere;
  for (const CollectionEntry& entry : library_->windows().collections_shown())
    elsewhere.push_back(entry.name);
  hint_->setText(q(elsewhere.empty() ? phrases::text("collection.noneHint")
                                     : phrases::collections_open_elsewhere(elsewhere)));
  reason_->setText(q(library_->status()));
  // The status text is set even while progress hides it, so it is current when the pass ends.
  reason_->setVisible(!progress && !library_->status().empty());
  new_collection_->setVisible(!progress);
  new_collection_->setEnabled(model_->can_create_collection());
  deleted_->setVisible(!progress && !library_->trashed_collections().empty());
  // With no account object yet, the offer stays hidden; with one, it shows only while the session
  // has no email.
  account_->setVisible(!progress && cloud_ && !cloud_->session().email());
  arrival_->setVisible(progress);
  // progress is true only when there is a current value, so the dereference always has one.
  if (progress) arrival_->show_progress(*cloud_->progress().current());
}

// Meant to be called once, with a non-null object: each call adds another click connection and two
// more observers. The final show_state() brings in the account's present state without waiting for
// a change.
void NoCollectionView::set_account(std::shared_ptr<const CloudSync> cloud, std::function<void()> open) {
  cloud_ = std::move(cloud);
  connect(account_, &QPushButton::clicked, this, std::move(open));
  tokens_.push_back(cloud_->session().observe([this](SessionChanges) { show_state(); }));
  tokens_.push_back(cloud_->progress().observe([this](ProgressChanges) { show_state(); }));
  show_state();
}

}  // namespace quillex::app
