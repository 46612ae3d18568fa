#pragma once

// The window's questions before cards go to the trash and before the trash is emptied, shown while the
// window model holds them, each ending told to the model as its answer.
//
//   new CardQuestionsView(TrashQuestions(model), cardArea);

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "Quillex5/model/table/trash_questions.hpp"

namespace quillex::app {

class CardQuestionsView final : public QObject {
 public:
  CardQuestionsView(TrashQuestions questions, QWidget* over);
  // The question open now, if any.
  QMessageBox* open_question() const { return box_; }

 private:
  void follow();
  // A window-modal question with one destructive button; `answered` is told after every ending whether it
  // was pressed.
  void ask(const TrashQuestions::Question& question, std::function<void(bool)> answered);

  TrashQuestions questions_;
  QWidget* over_;
  QPointer<QMessageBox> box_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
