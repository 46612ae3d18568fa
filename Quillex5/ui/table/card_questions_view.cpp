// The trash and empty-trash questions of a collection window.

#include "Quillex5/ui/table/card_questions_view.hpp"

#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

CardQuestionsView::CardQuestionsView(std::shared_ptr<AppModel> model, QWidget* over)
    : QObject(over), model_(std::move(model)), over_(over) {
  follow();
}

void CardQuestionsView::follow() {
  auto& questions = model_->part<CardQuestions>();
  tokens_ = {questions.observe([this](Changes<CardQuestionsChange> changed) {
    auto& questions = model_->part<CardQuestions>();
    if (changed.has(CardQuestionsChange::Trashing) && !questions.trashing().empty()) {
      const auto count = static_cast<std::int64_t>(questions.trashing().size());
      ask(
          count == 1 ? phrases::text("trash.questionOne") : phrases::trash_question(count),
          phrases::text(count == 1 ? "trash.messageOne" : "trash.message"), phrases::text("trash.put"),
          [this] { card_changes::trash(*model_, model_->part<CardQuestions>().trashing()); },
          [this] { model_->part<CardQuestions>().ask_trashing({}); });
    }
    if (changed.has(CardQuestionsChange::EmptyingTrash) && questions.emptying_trash()) {
      ask(
          phrases::text("trash.emptyQuestion"), phrases::text("trash.eraseHint"),
          phrases::trash_erase(list_members::trashed_count(*model_)),
          [this] { list_members::empty_trash(*model_); },
          [this] { model_->part<CardQuestions>().ask_emptying_trash(false); });
    }
  })};
}

void CardQuestionsView::ask(const std::string& title, const std::string& message, const std::string& button,
                            std::function<void()> confirmed, std::function<void()> closed) {
  if (box_) box_->close();
  box_ =
      open_destructive_question({title, message, button}, over_->window(),
                                [confirmed = std::move(confirmed), closed = std::move(closed)](bool chosen) {
                                  if (chosen) confirmed();
                                  closed();
                                });
}

}  // namespace quillex::app
