/*
 * Takes one add from the chosen results to the closing of the sheet. `add` marks it as running and
 * calls `write`, which parks the list while completions run and is entered again through `go_on`;
 * then it sends the records to the core. The answer reaches `after_add`, or goes straight to
 * `end_add` on failure or cancellation. A set `progress_` means an add is running, waiting
 * included, and bars a second one.
 */
#include "Quillex5/model/web/web_adding.hpp"

#include <algorithm>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app {

// `progress_` is set from the start of the wait for completions, so the button is off then too.
bool WebAdding::can_add() const { return !state_.choice().chosen().empty() && !progress_; }

std::string WebAdding::add_title() const {
  const auto chosen = static_cast<std::int64_t>(state_.choice().chosen().size());
  return chosen > 0 ? phrases::web_add_count(chosen) : phrases::text("web.add");
}

std::string WebAdding::progress_text() const {
  if (!progress_) return {};
  return phrases::web_adding(std::to_string(progress_->first), std::to_string(progress_->second));
}

bool WebAdding::closes_at_once() const {
  return state_.choice().chosen().empty() && state_.scans().list().empty();
}

std::string WebAdding::close_question() const {
  return phrases::text(state_.scans().list().empty() ? "web.closeQuestion" : "web.closeQuestionScans");
}

bool WebAdding::add() {
  const std::vector<bridge::WebHit>& chosen = state_.choice().chosen();
  if (chosen.empty() || progress_) return false;
  // `write` dereferences the collection id, so an add without one must not start.
  if (!world_.model->collection().id()) return false;
  // A new flag for each add, so that an earlier stop cannot end this one. It must be set before
  // `write`, which dereferences it.
  stop_ = fresh_cancel_flag();
  progress_ = std::pair<std::int64_t, std::int64_t>(0, static_cast<std::int64_t>(chosen.size()));
  notices_.note(WebAddingChange::Adding);
  // Passed by value: later changes of the choice do not alter what this add sends.
  write(chosen);
  return true;
}

void WebAdding::stop_add() {
  // Only raises the flag; `progress_` stays set until the add reaches `end_add`.
  if (stop_) *stop_ = true;
}

void WebAdding::go_on() {
  if (waiting_) {
    // `write` parks the list again if another completion still runs: with two under way, the first
    // to end changes nothing and the second lets the add go.
    std::vector<bridge::WebHit> copy = *waiting_;
    write(std::move(copy));
  }
}

// Waits for the completions of the copy still under way: each one that settles tries again.
void WebAdding::write(std::vector<bridge::WebHit> copy) {
  waiting_.reset();
  const WebCompletions& completions = state_.completions();
  if (std::ranges::any_of(copy, [&](const bridge::WebHit& hit) { return completions.filling(hit); })) {
    waiting_ = std::move(copy);
    return;
  }
  // Catches a stop made during the wait, before anything is sent.
  if (*stop_) {
    end_add(false);
    return;
  }
  // `sent` and `records` keep the same order, because the outcome names results by their place in
  // it.
  std::vector<bridge::WebHit> sent;
  std::vector<bridge::WebChosen> records;
  for (const bridge::WebHit& hit : copy) {
    sent.push_back(completions.hit_to_add(hit));
    records.push_back({sent.back().record, sent.back().detailed, sent.back().searched});
  }
  AppModel& model = *world_.model;
  const std::string collection = *model.collection().id();
  const std::optional<CardList> list = model.current_list();
  const std::optional<std::string> simple =
      list && list->kind == model::lists::ListKind::Simple ? std::optional(list->id) : std::nullopt;
  // Beside the collection's file: for id "abc" with its file in "/data", this is
  // "/data/abc.images".
  const std::string images =
      (std::filesystem::path(model.context().collection_file(collection)).parent_path() /
       (collection + ".images"))
          .string();
  core_services::WebAddTarget target{state_.sources().family_id(),
                                     simple,
                                     state_.sources().web_keys(),
                                     world_.services.language,
                                     model.context().scheduling.clock->now_text(),
                                     model.context().device_id};
  world_.calls.add(
      std::move(records), model.context().collection_file(collection), std::move(target),
      world_.services.transport, images, stop_,
      [this](WebCalls::AddCount count) {
        // A count that came after `end_add` would set `progress_` again and block the next add.
        if (!progress_) return;
        progress_ = count;
        notices_.note(WebAddingChange::Adding);
      },
      [this, sent](std::expected<core_services::WebAddOutcome, bridge::BaseProblem> outcome) {
        // Failure and cancellation leave the choice as it is; only `after_add` takes results out.
        if (!outcome) {
          const Failure failure{outcome.error().message, outcome.error().kind};
          notices_list_.push_back(phrases::filled("status.saveFailed", {{"error", failure_phrase(failure)}}));
          notices_.note(WebAddingChange::Notices);
          end_add(false);
        } else if (outcome->cancelled) {
          end_add(false);
        } else {
          after_add(sent, *outcome);
        }
      });
}

void WebAdding::after_add(const std::vector<bridge::WebHit>& sent,
                          const core_services::WebAddOutcome& outcome) {
  const auto held = state_.hold_parts();
  AppModel& model = *world_.model;
  if (outcome.undo) {
    const std::string name = phrases::text("web.undo");
    model.writing().register_undo(outcome.undo, name);
    model.context().library->note_change();
    // Read again before selecting, so that the new cards are in the model when they are selected.
    model.reread();
    model.set_selected_cards(std::set<std::string>(outcome.cards.begin(), outcome.cards.end()));
  }
  std::set<std::int64_t> failed;
  for (const bridge::WebFailed& failure : outcome.failed) failed.insert(failure.index);
  std::set<std::string> added;
  std::vector<std::string> failed_titles;
  // With three sent and index 1 failed, results 0 and 2 leave the choice and the basket, while 1
  // stays chosen and its title goes into the notice.
  for (std::size_t place = 0; place < sent.size(); ++place) {
    if (failed.contains(static_cast<std::int64_t>(place))) {
      failed_titles.push_back(sent[place].title);
    } else {
      added.insert(web_hit_key(sent[place]));
    }
  }
  state_.choice().remove(added);
  state_.scans().remove_added(added);
  state_.sources().read_known();
  const auto joined = [](const std::vector<std::string>& titles) {
    std::string text;
    for (const std::string& title : titles) text += (text.empty() ? "" : ", ") + title;
    return text;
  };
  if (!failed_titles.empty())
    notices_list_.push_back(phrases::filled("web.failedNotice", {{"titles", joined(failed_titles)}}));
  std::vector<std::string> imageless;
  for (const std::int64_t place : outcome.without_image) {
    // Checked for a negative value before the cast, which would turn -1 into a huge index. A
    // result named here was still added unless it is also in `failed`.
    if (place >= 0 && static_cast<std::size_t>(place) < sent.size())
      imageless.push_back(sent[static_cast<std::size_t>(place)].title);
  }
  if (!outcome.without_image.empty())
    notices_list_.push_back(phrases::filled("web.withoutImage", {{"titles", joined(imageless)}}));
  notices_.note(WebAddingChange::Notices);
  // Evaluated after the removals above, so an empty choice means that nothing is left over. A
  // single missing image already gives false.
  end_add(failed.empty() && outcome.without_image.empty() && state_.choice().chosen().empty() &&
          state_.scans().list().empty());
}

// Every end of a started add comes through here. The state is reset before `finished_` runs, so
// the callback already finds no add running.
void WebAdding::end_add(bool finished) {
  progress_.reset();
  stop_.reset();
  notices_.note(WebAddingChange::Adding);
  if (finished_) finished_(finished);
}

}  // namespace quillex::app
