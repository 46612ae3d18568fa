#pragma once

// The sheet of the review of field roles: for each family and each of the nine roles, a menu of the fields
// that may carry it with the current choice, the "suggested" mark of a choice read from the field's name, a
// few values of the chosen field, the language model's suggestion and, where a model can be asked, the offer
// to search with it; Cancel closes, Save writes the changes as one undo step. It draws the window's
// `RoleReview` and calls its operations; it opens while the review holds proposals and closes when it holds
// none.

#include <QDialog>
#include <memory>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/roles/role_review.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace quillex::app {

class RoleProposalSheet final : public QDialog {
 public:
  RoleProposalSheet(std::shared_ptr<RoleReview> review, QWidget* parent);
  QPushButton* save_button() const { return save_; }
  QPushButton* search_button() const { return search_; }

 private:
  void follow();
  void rebuild();
  void show_model_area(const RoleProposals& proposals);

  std::shared_ptr<RoleReview> review_;
  QStackedLayout* pages_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* no_family_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPushButton* save_ = nullptr;
  QProgressBar* model_busy_ = nullptr;
  QLabel* model_note_ = nullptr;
  QPushButton* search_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
