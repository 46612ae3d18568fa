// The window of a card, for the card's views: its operations are those of card_changes, typed_text and loans.

#include "Quillex5/model/card/card_window.hpp"

#include <utility>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/loans.hpp"

namespace quillex::app {

// Passes what a card's views ask for on to card_changes, typed_text, loans or a part of the
// window, always with the window model this object refers to. It holds nothing else, so two
// objects made over the same source act alike and one can be made for a single call. A typed text
// goes through it as a draft first and a commit later. Answers that arrive later come through
// callbacks, which may run after this object is gone.
void CardWindow::set_value(const std::optional<JSONValue>& value, const Field& field,
                           const std::optional<std::string>& card) {
  card_changes::set_value(model_, value, field, card);
}

bool CardWindow::save_edition(const CardEdition& edition, const core_services::CardContent& wrote,
                              const core_services::CardContent& arrived, const std::vector<Field>& fields) {
  return card_changes::save_edition(model_, edition, wrote, arrived, fields);
}

core_services::CardContent CardWindow::stored_content(const std::string& card) const {
  return card_changes::stored_content(model_, card);
}

// The callback holds the window weakly and does not use this object, so waiting for the account
// neither keeps a closed window alive nor needs the view's CardWindow to last. Once the window has
// gone, `then` is dropped without a call.
void CardWindow::take_in_arrived(std::function<void()> then) {
  model_.context().library->take_in_arrived([owner = model_.weak_from_this(), then = std::move(then)] {
    if (owner.lock()) then();
  });
}

void CardWindow::trash(const std::set<std::string>& cards) { card_changes::trash(model_, cards); }

void CardWindow::keep_draft(const std::string& text, const Field& field, const std::string& card) {
  typed_text::keep(text, field, card, model_);
}

void CardWindow::keep_draft_value(const std::optional<JSONValue>& value, const Field& field,
                                  const std::string& card) {
  typed_text::keep_value(value, field, card, model_);
}

void CardWindow::forget_draft(const Field& field, const std::string& card) {
  typed_text::forget(field, card, model_);
}

// The caller owns `refusal` and must hand the same one to `withdraw_refusal`, since it carries the
// text the status line goes back to.
std::string CardWindow::commit_text(const std::string& text, const Field& field, const std::string& card,
                                    std::optional<typed_text::Refusal>& refusal) {
  return typed_text::commit(text, field, card, model_, refusal);
}

void CardWindow::commit_value(const std::optional<JSONValue>& value, const Field& field,
                              const std::string& card) {
  typed_text::commit_value(value, field, card, model_);
}

void CardWindow::withdraw_refusal(std::optional<typed_text::Refusal>& refusal) {
  typed_text::withdraw(refusal, model_);
}

void CardWindow::keep_tag_draft(const std::string& text, const Field& field, const std::string& card) {
  typed_text::keep_tags(text, field, card, model_);
}

bool CardWindow::add_tags(const std::vector<std::string>& texts, const Field& field,
                          const std::string& card) {
  return typed_text::add_tags(texts, field, card, model_);
}

void CardWindow::remove_tag(const std::string& text, const Field& field, const std::string& card) {
  typed_text::remove_tag(text, field, card, model_);
}

void CardWindow::read_known_values(const Field& field,
                                   std::function<void(std::vector<typed_text::Known>)> then) {
  typed_text::read_known_values(model_, field, std::move(then));
}

// Hands out a reference, not a copy; a view that needs the families later should ask again.
const std::vector<Family>& CardWindow::families() const { return model_.collection().families(); }

std::string CardWindow::currency() const { return model_.context().library->currency(); }

// The answer depends on the current day as well as the value, so it can turn true at midnight with
// nothing written.
bool CardWindow::is_late(const std::optional<JSONValue>& value) const {
  return loans::is_late(model_, value);
}

const Scheduling& CardWindow::scheduling() const { return model_.context().scheduling; }

bool CardWindow::changes_wait() const { return !model_.writing().unsaved().empty(); }

// Only changes of the queue reach `changed`; it gets no state and has to ask `changes_wait` again.
Observers::Token CardWindow::observe_waiting(std::function<void()> changed) const {
  return model_.writing().observe([changed = std::move(changed)](WritingChanges changes) {
    if (changes.has(WritingChange::Queue)) changed();
  });
}

void CardWindow::say_while_changes_wait(std::string text) {
  model_.writing().say_while_changes_wait(std::move(text));
}

}  // namespace quillex::app
