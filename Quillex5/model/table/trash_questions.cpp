// The trash and empty-trash questions of a window and their answers.

#include "Quillex5/model/table/trash_questions.hpp"

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

std::optional<TrashQuestions::Question> TrashQuestions::trashing() const {
  const auto count = static_cast<std::int64_t>(questions().trashing().size());
  if (count == 0) return std::nullopt;
  // A single card takes fixed phrases; from two cards on, the title is built from the number.
  return Question{count == 1 ? phrases::text("trash.questionOne") : phrases::trash_question(count),
                  phrases::text(count == 1 ? "trash.messageOne" : "trash.message"),
                  phrases::text("trash.put")};
}

std::optional<TrashQuestions::Question> TrashQuestions::emptying() const {
  if (!questions().emptying_trash()) return std::nullopt;
  // The held flag alone decides whether to ask, so a count of zero still gives a question. The
  // button's phrase is built from the count at the time of this call.
  return Question{phrases::text("trash.emptyQuestion"), phrases::text("trash.eraseHint"),
                  phrases::trash_erase(list_members::trashed_count(*model_))};
}

void TrashQuestions::answer_trashing(bool confirmed) {
  auto& questions = model_->part<CardQuestions>();
  // The cards come from the held question, so they must be trashed before the next line replaces
  // that list with an empty one, which trashing() reads as no question.
  if (confirmed) card_changes::trash(*model_, questions.trashing());
  questions.ask_trashing({});
}

void TrashQuestions::answer_emptying(bool confirmed) {
  if (confirmed) list_members::empty_trash(*model_);
  model_->part<CardQuestions>().ask_emptying_trash(false);
}

}  // namespace quillex::app
