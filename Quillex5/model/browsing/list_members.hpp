#pragma once

// The cards of simple lists and of the trash: adding cards to a simple list and taking them out of it, the
// Delete key on the chosen cards, putting cards back from the trash, emptying the trash, the count of the
// family shown, and the text a drag of cards carries. Each change is one undoable step through the window's
// write path, except emptying the trash, which erases for good off the main thread.
//
//   list_members::add_cards(*model, {"c1", "c2"}, list);          // "Cards added to “To read”: 2"
//   if (!list_members::delete_chosen_cards(*model, false)) pass_the_key_on();
//   model->part<CardQuestions>().trashing();                      // the cards the trash question is about
//
// The text a drag of cards carries is card_drag.hpp's.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class CardQuestionsChange { Trashing, EmptyingTrash };

// The questions the window asks before it puts cards in the trash or empties it: open while they hold.
class CardQuestions final : public NoticedPart<CardQuestionsChange> {
 public:
  explicit CardQuestions(AppModel&) {}
  void collection_closed() override;

  const std::set<std::string>& trashing() const { return trashing_; }
  bool emptying_trash() const { return emptying_trash_; }
  // No card closes the question.
  void ask_trashing(std::set<std::string> cards);
  void ask_emptying_trash(bool asked);

 private:
  std::set<std::string> trashing_;
  bool emptying_trash_ = false;
};

namespace list_members {

// The cards are ranked after every member, in the plain order of their ids; a card already a member moves
// to the end.
void add_cards(AppModel& model, const std::set<std::string>& cards, const CardList& list);
// The memberships end with tombstones that are not final: the cards may join the list again.
void remove_cards(AppModel& model, const std::set<std::string>& cards, const CardList& list);
void restore_from_trash(AppModel& model, const std::set<std::string>& cards);
// Whether the key was used: in a simple list (unless `trash`) the chosen cards leave it at once; elsewhere
// but the trash the trash question opens for them. No chosen card, or the trash shown, leaves it unused.
bool delete_chosen_cards(AppModel& model, bool trash);
// The cards of the family shown out of the trash; 0 without one or when the count cannot be read.
std::int64_t family_card_count(const AppModel& model);
// Erases for good the cards in the trash once the window's queued changes are written, looking again every
// 2 seconds; the window is busy while it erases. No undo step.
void empty_trash(AppModel& model);
// The cards in the trash; 0 without a store or when they cannot be read.
std::int64_t trashed_count(const AppModel& model);
// The trash's empty command: the question when the trash holds cards, else the trash shown instead.
void ask_empty_trash(AppModel& model);

}  // namespace list_members
}  // namespace quillex::app
