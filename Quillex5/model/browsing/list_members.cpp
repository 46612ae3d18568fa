// The cards of simple lists and of the trash, the Delete key, emptying the trash and the drag of cards.

#include "Quillex5/model/browsing/list_members.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app {

void CardQuestions::collection_closed() {
  const NoticeHold held(notices_);
  // An empty set and false are the states in which nothing is asked, so both questions close with
  // the collection whose cards they were about.
  ask_trashing({});
  ask_emptying_trash(false);
}

void CardQuestions::ask_trashing(std::set<std::string> cards) {
  if (replace_value(trashing_, std::move(cards))) notices_.note(CardQuestionsChange::Trashing);
}

void CardQuestions::ask_emptying_trash(bool asked) {
  if (replace_value(emptying_trash_, asked)) notices_.note(CardQuestionsChange::EmptyingTrash);
}

namespace list_members {
namespace {

// The chosen cards without those given, with the window's reaction to a new choice when it changed.
void unchoose(AppModel& model, const std::set<std::string>& cards) {
  // Works on a copy of the choice and hands it back whole; cards that were not chosen are simply
  // not found.
  std::set<std::string> chosen = model.chosen().selected();
  for (const std::string& card : cards) chosen.erase(card);
  model.set_selected_cards(std::move(chosen));
}

bool shows_trash(const AppModel& model) {
  const auto& source = model.rows().source();
  return source && source->kind == SourceKind::Trash;
}

// Waits without blocking the main queue until the window's queued changes are written, then runs `then`.
void when_queue_empty(const std::weak_ptr<AppModel>& weak, std::function<void()> then) {
  // The model is looked up anew at each round, so waiting does not keep the window alive; once it
  // is gone, `then` is dropped without running.
  const auto model = weak.lock();
  if (!model) return;
  // With nothing waiting, `then` runs at once, inside the caller's own call.
  if (model->writing().unsaved().empty()) {
    then();
    return;
  }
  // Looks again every two seconds, with no limit on the number of rounds.
  model->context().scheduling.main->after(
      Milliseconds(2000), [weak, then = std::move(then)]() mutable { when_queue_empty(weak, then); });
}

// The cards erased for good, and the write of their erasure when any was still in the trash.
struct Erasure {
  // Empty when none of the cards was in the trash any more; the count is then 0.
  std::optional<Writing::Attempt> attempt;
  std::int64_t count = 0;
};

// Off the main thread: the erasure of those of the cards still in the trash, decided from what the base holds
// now, so that a card put back elsewhere meanwhile stays.
Erasure erase_trashed(const std::string& path, const std::vector<std::string>& cards, const std::string& at,
                      const std::string& device) {
  // Opens a store of its own from the path, so that the window's store is not used off the main
  // thread.
  CollectionStore store(path, true);
  const std::vector<std::string> trashed = store.trashed_cards();
  const std::set<std::string> in_trash(trashed.begin(), trashed.end());
  std::vector<std::string> going;
  for (const std::string& card : cards)
    if (in_trash.contains(card)) going.push_back(card);
  // Nothing left to erase means no write at all.
  if (going.empty()) return {};
  // The count is of the cards erased, not of those asked: of 5 cards with 2 put back meanwhile, it
  // is 3.
  return {Writing::write_once(store, store.erasure_of_cards(going, at, device), {}, at, device, false),
          static_cast<std::int64_t>(going.size())};
}

}  // namespace

void add_cards(AppModel& model, const std::set<std::string>& cards, const CardList& list) {
  if (cards.empty()) return;
  const auto held = model.hold_parts();
  const std::string at = model.context().scheduling.clock->now_text();
  // The moment of the adding is the base of the ranks, so cards added later rank after earlier
  // ones. Three cards added at 1000 get 1000, 1001 and 1002, in the order of their ids.
  const std::int64_t base = core_services::Instant::milliseconds(at).value_or(0);
  LineState change;
  std::int64_t position = 0;
  // A set of texts is already in plain ascending order.
  for (const std::string& card : cards) {
    JSONValue::Object member;
    member.set("listId", list.id);
    member.set("cardId", card);
    member.set("rank", static_cast<double>(base + position++));
    member.set("updatedAt", at);
    member.set("updatedBy", model.context().device_id);
    // The key joins list and card, so adding a card again writes to the same row with a new rank
    // and makes no second member. remove_cards builds the same key for its tombstones, and the two
    // must agree.
    change.tables["listMembers"][list.id + "." + card] = JSONValue(std::move(member));
  }
  // All the cards go in one write under one label, so a single undo takes the whole adding back.
  model.writing().write_undoable(change, {}, at, phrases::filled("undo.addTo", {{"name", list.name}}));
  model.writing().set_status(phrases::status_cards_added(static_cast<std::int64_t>(cards.size()), list.name));
  const auto& source = model.rows().source();
  // The rows on screen change only when they are those of this very list.
  if (source && source->kind == SourceKind::List && source->id == list.id) model.refresh_content(false);
}

void remove_cards(AppModel& model, const std::set<std::string>& cards, const CardList& list) {
  if (cards.empty()) return;
  const auto held = model.hold_parts();
  const std::string at = model.context().scheduling.clock->now_text();
  LineState change;
  // Only the memberships get a tombstone; the cards themselves are not touched.
  for (const std::string& card : cards)
    change.tombstones[LineState::key("listMembers", list.id + "." + card)] =
        core_services::Tombstone{at, model.context().device_id, false};
  model.writing().write_undoable(change, {}, at, phrases::filled("undo.removeFrom", {{"name", list.name}}));
  model.writing().set_status(
      phrases::status_cards_removed(static_cast<std::int64_t>(cards.size()), list.name));
  // The removed cards leave the choice before the rows are read again, so that no card stays
  // chosen that the list no longer shows.
  unchoose(model, cards);
  model.refresh_content(false);
}

void restore_from_trash(AppModel& model, const std::set<std::string>& cards) {
  if (!model.collection().store() || cards.empty()) return;
  const auto held = model.hold_parts();
  const std::string at = model.context().scheduling.clock->now_text();
  LinePatch patch;
  // An empty value for trashedAt is what takes a card out of the trash; the patch names no other
  // field of it.
  for (const std::string& card : cards) patch.set("cards", card, "trashedAt", JSONValue());
  model.writing().write_undoable(LineState{}, patch, at, phrases::text("undo.outOfTrash"));
  model.report_card_count();
  unchoose(model, cards);
  model.refresh_content(false);
}

bool delete_chosen_cards(AppModel& model, bool trash) {
  const std::set<std::string>& chosen = model.chosen().selected();
  // False tells the caller that nothing was done: in the trash, or with no card chosen, there is
  // nothing to remove or ask.
  if (shows_trash(model) || chosen.empty()) return false;
  // Only a simple list has members to take out. With `trash` set, or from any other source, the
  // cards are headed for the trash and the question is asked instead.
  if (const auto list = model.current_list();
      !trash && list && list->kind == model::lists::ListKind::Simple) {
    // A copy is passed because remove_cards changes the window's choice, which `chosen` refers to.
    remove_cards(model, std::set<std::string>(chosen), *list);
    return true;
  }
  // Nothing is written yet; the cards stay where they are until the question is answered.
  model.part<CardQuestions>().ask_trashing(chosen);
  return true;
}

std::int64_t family_card_count(const AppModel& model) {
  const auto& family = model.collection().family();
  const auto& store = model.collection().store();
  // No family, no store and a failed read all count as 0.
  if (!family || !store) return 0;
  return attempt([&] { return store->card_count(family->id); }).value_or(0);
}

void empty_trash(AppModel& model) {
  const auto& store = model.collection().store();
  if (!store) return;
  // The cards are fixed here, before any waiting, so one trashed while the queue empties is not
  // erased with them.
  const auto trashed = attempt([&] { return store->trashed_cards(); });
  if (!trashed || trashed->empty()) return;
  const auto collection = model.collection().id();
  if (!collection) return;
  const std::string path = model.context().collection_file(*collection);
  const std::string device = model.context().device_id;
  // Text still being typed is written before the cards go.
  typed_text::Fields::shared().commit_all();
  // The texts committed just above may have queued changes, so the wait must start after them.
  // From here on the window is held weakly and may close at any step.
  const std::weak_ptr<AppModel> weak = model.weak_from_this();
  when_queue_empty(weak, [weak, path, device, collection, cards = *trashed] {
    const auto held_model = weak.lock();
    if (!held_model) return;
    AppModel& window = *held_model;
    window.sheets().set_busy(true);
    // Taken after the wait, so the erasure bears the time at which it is carried out.
    const std::string at = window.context().scheduling.clock->now_text();
    // Captures copies only, as it runs off the main thread and must not reach into the window.
    const auto work = [=] { return attempt([&] { return erase_trashed(path, cards, at, device); }); };
    hand_off(window.context().scheduling, weak, new_task(), work,
             [weak, collection](Outcome<Erasure> erasure) {
               const auto model = weak.lock();
               if (!model) return;
               const auto held = model->hold_parts();
               // A read or write that failed on the way becomes the same kind of error as one
               // found in taking the attempt, so both are told by one status below.
               const Outcome<void> erased =
                   erasure ? model->writing().take_attempt(*collection, std::move(erasure->attempt), nullptr)
                           : Outcome<void>(std::unexpect, erasure.error());
               if (!erased) {
                 model->writing().set_status(
                     phrases::filled("status.saveFailed", {{"error", failure_phrase(erased.error())}}));
               } else {
                 // The window may show another collection by now; its choice, status and rows are
                 // then left alone.
                 if (model->collection().id() == collection) {
                   model->set_selected_cards({});
                   model->writing().set_status(phrases::status_cards_erased(erasure->count));
                   model->refresh_content(false);
                 }
               }
               // Reached after success and failure alike; a return before it with the model still
               // there would leave the window busy.
               model->sheets().set_busy(false);
             });
  });
}

std::int64_t trashed_count(const AppModel& model) {
  const auto& store = model.collection().store();
  if (!store) return 0;
  const auto trashed = attempt([&] { return store->trashed_cards(); });
  // A failed read counts as an empty trash, so ask_empty_trash then shows the trash and asks
  // nothing.
  return trashed ? static_cast<std::int64_t>(trashed->size()) : 0;
}

void ask_empty_trash(AppModel& model) {
  // The question is asked only when there is something to erase; otherwise the sidebar goes to the
  // trash.
  if (trashed_count(model) > 0)
    model.part<CardQuestions>().ask_emptying_trash(true);
  else
    model.set_sidebar_selection(SidebarItem{SidebarKind::Trash, ""});
}

}  // namespace list_members
}  // namespace quillex::app
