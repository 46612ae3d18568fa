#pragma once

// What a collection window shows in place of its panes when it has no collection: the invitation to create a
// first collection, to look at the deleted collections when there are some, and, when the list of
// collections could not be read, why; without an account, the offer to connect one that already holds
// collections. While a pass of the account brings or sends collections, its progress takes the place of all
// that.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Quillex5/model/account/cloud_sync.hpp"

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"

class QLabel;
class QPushButton;

namespace quillex::app {

class SyncArrival;

class NoCollectionView final : public QWidget {
 public:
  NoCollectionView(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library);

  QLabel* reason() const { return reason_; }
  QPushButton* new_collection_button() const { return new_collection_; }
  QPushButton* deleted_button() const { return deleted_; }
  QPushButton* account_button() const { return account_; }
  // Gives the account object and what "I already have an account" does.
  void set_account(std::shared_ptr<const CloudSync> cloud, std::function<void()> open);
  SyncArrival* arrival() const { return arrival_; }

 protected:
  // Shown, it puts the focus on "New collection…".
  void showEvent(QShowEvent* event) override;

 private:
  void show_state();

  std::shared_ptr<AppModel> model_;
  std::shared_ptr<Library> library_;
  QLabel* reason_ = nullptr;
  QPushButton* new_collection_ = nullptr;
  QPushButton* deleted_ = nullptr;
  QPushButton* account_ = nullptr;
  // What invites to a first collection, hidden while a pass shows its progress.
  QLabel* hint_ = nullptr;
  std::vector<QWidget*> invitation_;
  SyncArrival* arrival_ = nullptr;
  std::shared_ptr<const CloudSync> cloud_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
