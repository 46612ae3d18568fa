// The road of every change a window makes: written at once through the window's impatient store, or,
// when that fails for a reason that can pass (a busy base, a full disk, a base closed for a while) or
// earlier changes still wait, queued, kept in the drafts base across a quit, and written in order by one
// retry task with a growing pause. A change the base refuses is reported and dropped, its draft forgotten:
// trying it again would only block every later change of the window.

#include <atomic>
#include <cstdio>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/app_model_background.hpp"

namespace quillex::app {
namespace {

// "queue." + the change's instant + "." + a counter of the process, padded to 10 digits.
std::string draft_key(const std::string& at) {
  // The padding sets a minimum width and cuts nothing: a 64-bit counter takes at most 20 digits,
  // 21 with the terminator, so it fits in 24. Two changes with the same instant still get
  // different keys.
  static std::atomic<std::uint64_t> counter{0};
  char digits[24];
  std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(++counter));
  return "queue." + at + "." + digits;
}

// Asks for the pause after a first failure: having one means worth retrying. failed_from_queue()
// asks the same function with its running count, so both roads share one rule.
bool can_pass_later(const Failure& failure) { return retry_pause(failure, 1).has_value(); }

}  // namespace

// The record starts empty and is shared by the write and the undo step. It is filled when the
// change reaches the base, at once or later from the queue. After a refused write it stays empty,
// and undo() then returns without doing anything.
void AppModel::write_undoable(const LineState& change, const LinePatch& patch, const std::string& at,
                              const std::string& name) {
  if (!store() || !open_collection_id()) return;
  auto record = std::make_shared<UndoRecord>();
  write(change, patch, at, record);
  register_undo(name, [record, name](AppModel& model) { model.undo(record, name); });
}

void AppModel::write(const LineState& change, const LinePatch& patch, const std::string& at,
                     std::shared_ptr<UndoRecord> undo) {
  save(change, patch, at, std::move(undo));
}

void AppModel::save(const LineState& change, const LinePatch& patch, const std::string& at,
                    std::shared_ptr<UndoRecord> undo) {
  const auto opened = store();
  if (!opened || !open_collection_id()) return;
  // While a change waits, later ones line up behind it even if the base would now take them;
  // writing directly would overtake the earlier change.
  if (!unsaved_.empty()) {
    queue(change, patch, at, std::move(undo));
    return;
  }
  const Outcome<std::shared_ptr<UndoRecord>> written =
      attempt([&] { return opened->write_gesture(change, patch, at, device_id_, undo != nullptr); });
  if (written) {
    if (*written && undo) undo->take(**written);
    library_->note_change();
    return;
  }
  // A refused change never enters the queue, so no draft of it is made and nothing is left to
  // retry.
  if (!can_pass_later(written.error())) {
    status.set(phrases::filled("status.saveFailed", {{"error", written.error().text}}));
    say_save_trouble(written.error().text);
    return;
  }
  queue(change, patch, at, std::move(undo));
  start_retrying();
}

void AppModel::queue(const LineState& change, const LinePatch& patch, const std::string& at,
                     std::shared_ptr<UndoRecord> undo) {
  const std::string key = draft_key(at);
  const std::string& collection = *open_collection_id();
  // The change is queued in memory even when its draft could not be kept; `kept` then stays false,
  // which holds_unkept_changes() reports.
  bool kept = false;
  const auto drafts = library_->drafts();
  if (drafts) {
    const Outcome<void> keeping = attempt([&] {
      if (patch.is_empty())
        drafts->keep(change.json().canonical(), at, collection, key);
      else
        drafts->keepPatched(change.json().canonical(), patch.json().canonical(), at, collection, key);
    });
    if (keeping)
      kept = true;
    else
      say_save_trouble(keeping.error().text);
  } else {
    say_save_trouble(library_->drafts_refusal().value_or(library_->drafts_path()));
  }
  // The entry carries its own collection and path, so a retry writes to the collection the change
  // was made in, whichever one is open by then.
  unsaved_.push_back(
      {collection, collection_file(collection), change, patch, at, key, kept, std::move(undo)});
}

// The first trouble is the one announced; later ones leave it standing until queue_emptied()
// lowers the flag.
void AppModel::say_save_trouble(const std::string& text) {
  if (save_trouble_said_) return;
  save_trouble_said_ = true;
  save_trouble.set(text);
}

void AppModel::start_retrying() {
  // A second chain of retries would take the same front entry and write it twice.
  if (retrying_) return;
  retrying_ = true;
  failures_in_row_ = 0;
  retry_first();
}

void AppModel::retry_first() {
  if (unsaved_.empty()) {
    queue_emptied();
    return;
  }
  // Entry and device are copied because the write runs in the background, while unsaved_ can grow
  // or lose entries on the model's side.
  const Unsaved entry = unsaved_.front();
  const std::string device = device_id_;
  in_background<std::shared_ptr<UndoRecord>>(
      [entry, device] {
        // The task opens a store of its own on the entry's path instead of sharing the window's.
        CollectionStore patient(entry.path, true);
        return patient.write_gesture(entry.change, entry.patch, entry.at, device, entry.undo != nullptr);
      },
      [entry](AppModel& model, Outcome<std::shared_ptr<UndoRecord>> written) {
        if (written)
          model.written_from_queue(entry, *written);
        else
          model.failed_from_queue(entry, written.error());
      });
}

void AppModel::written_from_queue(const Unsaved& entry, const std::shared_ptr<UndoRecord>& written) {
  if (written && entry.undo) entry.undo->take(*written);
  // Erased by draft key, not by position: forget_unsaved() may have removed the entry while it was
  // being written, and the front would then be another change.
  std::erase_if(unsaved_, [&](const Unsaved& queued) { return queued.draft == entry.draft; });
  forget_draft(entry.collection, entry.draft);
  library_->note_change();
  failures_in_row_ = 0;
  retry_first();
}

void AppModel::failed_from_queue(const Unsaved& entry, const Failure& failure) {
  status.set(phrases::filled("status.saveFailed", {{"error", failure.text}}));
  say_save_trouble(failure.text);
  // The count is raised before the call, so a first failure asks with 1, a second in a row with 2.
  // With a pause, the entry stays at the front and keeps its turn.
  const auto pause = retry_pause(failure, ++failures_in_row_);
  if (!pause) {
    dropped_in_run_ = true;
    std::erase_if(unsaved_, [&](const Unsaved& queued) { return queued.draft == entry.draft; });
    forget_draft(entry.collection, entry.draft);
    failures_in_row_ = 0;
    retry_first();
    return;
  }
  scheduling_.main->after(*pause, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->retry_first();
  });
}

void AppModel::queue_emptied() {
  retrying_ = false;
  save_trouble_said_ = false;
  // After a run that dropped a change the message stays, since that change was lost even though
  // the queue is now empty.
  if (!dropped_in_run_) save_trouble.set(std::nullopt);
  dropped_in_run_ = false;
  reread();
}

void AppModel::forget_draft(const std::string& collection, const std::string& key) {
  if (const auto drafts = library_->drafts()) attempt([&] { drafts->forget(collection, key); });
}

void AppModel::register_undo(const std::string& name, Handler handler) {
  const auto manager = undo_manager.lock();
  if (!manager) return;
  const bool running = manager->is_undoing() || manager->is_redoing();
  if (!running) undo_keeper_->settle();
  // A group is opened only when none is open and no undo or redo is running; otherwise the step
  // joins what the manager is already doing.
  const bool own_group = !running && manager->grouping_level() == 0;
  if (own_group) manager->begin_group();
  manager->register_undo(this, [weak = weak_from_this(), handler = std::move(handler)] {
    if (const auto self = weak.lock()) handler(*self);
  });
  manager->set_action_name(name);
  if (own_group) manager->end_group();
}

void AppModel::undo(const std::shared_ptr<UndoRecord>& record, const std::string& name) {
  const auto manager = undo_manager.lock();
  const bool queued = std::any_of(unsaved_.begin(), unsaved_.end(),
                                  [&](const Unsaved& entry) { return entry.undo == record; });
  // A change that was dropped has nothing to undo.
  if (!record->is_written() && !queued) return;
  // Hands the same record and name to the keeper with a callback that registers the step again, so
  // an undo that could not run is not lost.
  const auto put_back = [this, manager, name, record] {
    undo_keeper_->keep(manager, name, [weak = weak_from_this(), name, record] {
      if (const auto self = weak.lock())
        self->register_undo(name, [record, name](AppModel& model) { model.undo(record, name); });
    });
  };
  const auto opened = store();
  // Undoing now would jump ahead of waiting changes, or would need a record that is not yet
  // filled.
  if (!unsaved_.empty() || !record->is_written() || !opened) {
    put_back();
    return;
  }
  const std::string at = scheduling_.clock->now_text();
  const Outcome<core_services::UndoOutcome> undone =
      attempt([&] { return opened->undo(*record, at, device_id_, std::nullopt, {}); });
  // The call can succeed and still yield no inverse record; that counts as not undone, but without
  // a failure text in the status line.
  const auto* inverse = undone ? std::get_if<std::shared_ptr<UndoRecord>>(&*undone) : nullptr;
  if (!inverse) {
    if (!undone) status.set(phrases::filled("status.saveFailed", {{"error", undone.error().text}}));
    put_back();
    return;
  }
  // The inverse is itself an undo record, so redo is this same method run on it, and each run
  // registers the next step back.
  register_undo(name, [redo = *inverse, name](AppModel& model) { model.undo(redo, name); });
  library_->note_change();
  reread();
}

bool AppModel::holds_unkept_changes() const {
  return std::any_of(unsaved_.begin(), unsaved_.end(), [](const Unsaved& entry) { return !entry.kept; });
}

void AppModel::forget_unsaved(const std::string& collection) {
  // Drafts are forgotten before the entries are erased, because the entries hold the draft keys.
  for (const Unsaved& entry : unsaved_)
    if (entry.collection == collection) forget_draft(entry.collection, entry.draft);
  std::erase_if(unsaved_, [&](const Unsaved& entry) { return entry.collection == collection; });
}

void AppModel::reopen_store() {
  if (!open_collection_id()) return;
  const Outcome<std::shared_ptr<CollectionStore>> opened = attempt(
      [&] { return std::make_shared<CollectionStore>(collection_file(*open_collection_id()), false); });
  // On failure the store already in place is kept; it is replaced only once the new one has
  // opened.
  if (!opened) return;
  store.set(*opened);
  reread();
}

}  // namespace quillex::app
