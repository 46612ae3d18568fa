#pragma once

// The window's questions before cards go to the trash and before the trash is emptied, shown while the
// window model holds them: confirming does the work, any other ending only closes the question.
//
//   new CardQuestionsView(model, cardArea);

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class CardQuestionsView final : public QObject {
 public:
  CardQuestionsView(std::shared_ptr<AppModel> model, QWidget* over);
  // The question open now, if any.
  QMessageBox* open_question() const { return box_; }

 private:
  void follow();
  // A window-modal question with one destructive button; `confirmed` runs when it is pressed, `closed` after
  // every ending.
  void ask(const std::string& title, const std::string& message, const std::string& button,
           std::function<void()> confirmed, std::function<void()> closed);

  std::shared_ptr<AppModel> model_;
  QWidget* over_;
  QPointer<QMessageBox> box_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
