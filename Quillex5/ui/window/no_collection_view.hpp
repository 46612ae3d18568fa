#pragma once

// What a collection window shows in place of its panes when it has no collection: the invitation to create a
// first collection, to look at the deleted collections when there are some, and, when the list of
// collections could not be read, why. No account can be connected in this build: the account's offer waits,
// disabled.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"

class QLabel;
class QPushButton;

namespace quillex::app {

class NoCollectionView final : public QWidget {
 public:
  NoCollectionView(std::shared_ptr<AppModel> model, std::shared_ptr<Library> library);

  QLabel* reason() const { return reason_; }
  QPushButton* new_collection_button() const { return new_collection_; }
  QPushButton* deleted_button() const { return deleted_; }
  QPushButton* account_button() const { return account_; }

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
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
