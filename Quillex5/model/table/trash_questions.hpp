#pragma once

// The window's questions before cards go to the trash and before the trash is emptied, as their view asks
// them: what each question says while the window holds it, and what its answer does. Confirming does the
// work; any other answer only closes the question.
//
//   TrashQuestions questions(model);
//   if (const auto asked = questions.trashing()) show(asked->title, asked->message, asked->button);
//   questions.answer_trashing(true);   // the cards asked about go to the trash
//
// It holds the window model, so that the views holding it keep the model while they live. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

class TrashQuestions {
 public:
  struct Question {
    std::string title;
    std::string message;
    // The destructive button's title.
    std::string button;
    bool operator==(const Question&) const = default;
  };

  explicit TrashQuestions(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  // Whose notices tell that a question opened or closed.
  const CardQuestions& questions() const { return model_->part<CardQuestions>(); }
  // The question before the cards asked about go to the trash, and before the trash is emptied; none while
  // the window does not hold it.
  std::optional<Question> trashing() const;
  std::optional<Question> emptying() const;
  void answer_trashing(bool confirmed);
  void answer_emptying(bool confirmed);

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
