// The trash and empty-trash questions of a collection window.

#include "Quillex5/ui/table/card_questions_view.hpp"

#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

// Opens a message box for a trash question the model raises and returns the outcome as its answer.
// The constructor subscribes through follow, whose observer reads the changed question and passes
// it to ask with a callback that answers the model. A change that leaves no question held opens
// nothing.
CardQuestionsView::CardQuestionsView(TrashQuestions questions, QWidget* over)
    : QObject(over), questions_(std::move(questions)), over_(over) {
  follow();
}

void CardQuestionsView::follow() {
  tokens_ = {questions_.questions().observe([this](Changes<CardQuestionsChange> changed) {
    if (changed.has(CardQuestionsChange::Trashing))
      if (const auto question = questions_.trashing())
        ask(*question, [this](bool confirmed) { questions_.answer_trashing(confirmed); });
    if (changed.has(CardQuestionsChange::EmptyingTrash))
      if (const auto question = questions_.emptying())
        ask(*question, [this](bool confirmed) { questions_.answer_emptying(confirmed); });
  })};
}

void CardQuestionsView::ask(const TrashQuestions::Question& question, std::function<void(bool)> answered) {
  // The pointer turns null when its box is deleted, so only a surviving box is closed before
  // another replaces it.
  if (box_) box_->close();
  box_ = open_destructive_question({question.title, question.message, question.button}, over_->window(),
                                   std::move(answered));
}

}  // namespace quillex::app
