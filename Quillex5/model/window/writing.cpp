// The road of every change a window makes: written at once through the window's impatient store, or, when
// that fails for a reason that can pass (a busy base, a full disk, a base closed for a while, a file that
// cannot be written for now, a write whose end failed so that it may have landed) or earlier changes still
// wait, queued, kept in the drafts base across a quit, and written in order by one retry task with a
// growing pause. A change the base refuses is reported and dropped, its draft forgotten: trying it again
// would only block every later change of the window. Writers that write once off the main thread (the trash,
// the edit of several cards, loans, emptying the trash) and undo report their own failures, but hand a
// change whose commit may have landed to the same queue, which writes it again.

#include "Quillex5/model/window/writing.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {
namespace {

// "queue." + the change's instant + "." + a counter of the process, padded to 10 digits.
std::string draft_key(const std::string& at) {
  static std::atomic<std::uint64_t> counter{0};
  char digits[24];
  std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(++counter));
  return "queue." + at + "." + digits;
}

bool can_pass_later(const Failure& failure) { return retry_pause(failure, 1).has_value(); }

bool may_have_landed(const Failure& failure) {
  return failure.base == bridge::BaseProblem::Case::MaybeWritten;
}

// A write, and the undo record of the change read just before it when `read_before`.
Writing::Tried attempt_write(const std::function<CollectionStore&()>& store, const LineState& change,
                             const LinePatch& patch, const std::string& at, const std::string& device,
                             bool undoable, bool read_before) {
  Writing::Tried tried;
  tried.written = attempt([&] {
    CollectionStore& opened = store();
    if (undoable && read_before) tried.before = opened.step_before(change, patch);
    return opened.write_gesture(change, patch, at, device, undoable);
  });
  if (tried.written || !may_have_landed(tried.written.error())) tried.before.reset();
  return tried;
}

// A change whose commit may have landed, as the store handed it back, tried once.
Writing::Attempt uncommitted_attempt(core_services::Uncommitted uncommitted, std::string at) {
  const bridge::BaseProblem& problem = uncommitted.problem;
  return {std::move(uncommitted.change),
          {},
          std::move(at),
          {std::unexpected(Failure{problem.message, problem.kind}), std::move(uncommitted.before)}};
}

}  // namespace

Writing::Writing(const WindowContext& context, std::function<Target()> target, std::function<void()> written)
    : context_(context),
      target_(std::move(target)),
      written_(std::move(written)),
      undo_keeper_(core_services::UndoKeeper::make(
          [main = context.scheduling.main](std::function<void()> task) { main->post(std::move(task)); })) {}

Writing::~Writing() {
  toast_end_.cancel();
  fresh_end_.cancel();
}

void Writing::collection_closed() {
  if (const auto manager = undo_manager()) manager->remove_all_actions();
  undo_keeper_->forget();
  undo_only_small_.clear();
  // Whatever the status said was of the collection let go of.
  read_line_.reset();
  rows_filtered_ = false;
  filtered_status_.reset();
  chosen_status_.reset();
  waiting_status_.reset();
  set_status("");
}

bool Writing::write_undoable(const LineState& change, const LinePatch& patch, const std::string& at,
                             const std::string& name) {
  const Target target = target_();
  if (!target.store || !target.collection) return false;
  auto record = std::make_shared<UndoRecord>();
  const bool kept = write(change, patch, at, record);
  register_undo(record, name);
  return kept;
}

bool Writing::write(const LineState& change, const LinePatch& patch, const std::string& at,
                    std::shared_ptr<UndoRecord> undo) {
  const NoticeHold held(notices_);
  return save(change, patch, at, std::move(undo));
}

bool Writing::save(const LineState& change, const LinePatch& patch, const std::string& at,
                   std::shared_ptr<UndoRecord> undo) {
  const Target target = target_();
  if (!target.store || !target.collection) return false;
  if (!unsaved_.empty()) return queue(*target.collection, change, patch, at, std::move(undo), nullptr);
  Tried tried = attempt_write([&]() -> CollectionStore& { return *target.store; }, change, patch, at,
                              context_.device_id, undo != nullptr, true);
  const Outcome<void> settled =
      settle(*target.collection, change, patch, at, std::move(tried), std::move(undo), true);
  // Written, or queued with the draft that keeps it until it is.
  if (settled) return unsaved_.empty() || unsaved_.back().kept;
  // Refused for good: no later attempt would write it.
  if (of_erased_card(settled.error())) {
    card_erased();
    return true;
  }
  set_status(phrases::filled("status.saveFailed", {{"error", failure_phrase(settled.error())}}));
  say_save_trouble(failure_phrase(settled.error()));
  return true;
}

std::optional<std::uint64_t> Writing::put_back_at_once(const LineState& back, const LineState& held,
                                                       bool by_member, const std::string& at,
                                                       const std::optional<std::string>& name) {
  const Target target = target_();
  if (!target.store || !target.collection) return std::nullopt;
  const NoticeHold hold(notices_);
  // Decided from a base that lacks the changes still queued, it would be wrong once they are written.
  if (!unsaved_.empty()) {
    say_while_changes_wait(phrases::text("card.cancelWaits"));
    return std::nullopt;
  }
  Outcome<core_services::UndoOutcome> done =
      attempt([&] { return target.store->put_back_lines(back, held, by_member, at, context_.device_id); });
  if (auto* uncommitted = done ? std::get_if<core_services::Uncommitted>(&*done) : nullptr) {
    Attempt tried = uncommitted_attempt(std::move(*uncommitted), at);
    const Failure failure = tried.tried.written.error();
    auto record = name ? std::make_shared<UndoRecord>() : nullptr;
    if (settle(*target.collection, tried.change, tried.patch, tried.at, std::move(tried.tried), record,
               false)) {
      if (name) register_undo(record, *name);
      return 0;
    }
    done = std::unexpected(failure);
  }
  if (!done) {
    if (of_erased_card(done.error()))
      card_erased();
    else
      set_status(phrases::filled("status.saveFailed", {{"error", failure_phrase(done.error())}}));
    return std::nullopt;
  }
  // Without an image folder, nothing is refused for lack of images.
  const auto& restored = std::get<core_services::Restored>(*done);
  if (restored.wrote) {
    context_.library->note_change();
    if (name) register_undo(restored.inverse, *name);
  }
  return restored.kept;
}

void Writing::card_erased() {
  set_status(phrases::text("card.erasedElsewhere"));
  // The window still shows the card: it reads again once the write that met the erasure is over.
  context_.scheduling.main->post([owner = context_.owner, this] {
    if (const auto held = owner.lock()) written_();
  });
}

Writing::Attempt Writing::write_once(CollectionStore& store, LineState change, LinePatch patch,
                                     std::string at, const std::string& device, bool undoable) {
  Tried tried =
      attempt_write([&]() -> CollectionStore& { return store; }, change, patch, at, device, undoable, true);
  return {std::move(change), std::move(patch), std::move(at), std::move(tried)};
}

Writing::Attempt Writing::write_once(const std::function<core_services::Written()>& write, std::string at) {
  Outcome<core_services::Written> written = attempt(write);
  if (written && !*written) return uncommitted_attempt(std::move(written->error()), std::move(at));
  Attempt out{{}, {}, std::move(at), {}};
  if (written)
    out.tried.written = std::move(**written);
  else
    out.tried.written = std::unexpected(std::move(written.error()));
  return out;
}

Outcome<void> Writing::take_attempt(const std::string& collection, std::optional<Attempt> attempt,
                                    std::shared_ptr<UndoRecord> undo) {
  if (!attempt) return {};
  const NoticeHold held(notices_);
  return settle(collection, attempt->change, attempt->patch, attempt->at, std::move(attempt->tried),
                std::move(undo), false);
}

// A change tried once: written; else queued to be written again when it may have landed or, when asked, for
// any failure that can pass later; else the failure, with nothing written.
Outcome<void> Writing::settle(const std::string& collection, const LineState& change, const LinePatch& patch,
                              const std::string& at, Tried tried, std::shared_ptr<UndoRecord> undo,
                              bool queue_what_can_pass) {
  const Outcome<std::shared_ptr<UndoRecord>>& written = tried.written;
  if (written) {
    if (*written && undo) undo->take(**written);
    context_.library->note_change();
    return {};
  }
  const Failure& failure = written.error();
  if (!may_have_landed(failure) && !(queue_what_can_pass && can_pass_later(failure)))
    return std::unexpected(failure);
  queue(collection, change, patch, at, std::move(undo), std::move(tried.before));
  start_retrying();
  return {};
}

bool Writing::queue(const std::string& collection, const LineState& change, const LinePatch& patch,
                    const std::string& at, std::shared_ptr<UndoRecord> undo,
                    std::shared_ptr<UndoRecord> before) {
  const std::string key = draft_key(at);
  bool kept = false;
  AppLibrary& library = *context_.library;
  if (const auto drafts = library.drafts()) {
    const Outcome<void> keeping = attempt([&] {
      if (patch.is_empty())
        drafts->keep(change.json().canonical(), at, collection, key);
      else
        drafts->keepPatched(change.json().canonical(), patch.json().canonical(), at, collection, key);
    });
    if (keeping)
      kept = true;
    else
      say_save_trouble(failure_phrase(keeping.error()));
  } else {
    say_save_trouble(library.drafts_refusal());
  }
  unsaved_.push_back({collection, context_.collection_file(collection), change, patch, at, key, kept,
                      std::move(undo), std::move(before)});
  notices_.note(WritingChange::Queue);
  return kept;
}

void Writing::say_save_trouble(const std::string& text) {
  if (save_trouble_said_) return;
  save_trouble_said_ = true;
  set_save_trouble(text);
}

void Writing::start_retrying() {
  if (retrying_) return;
  retrying_ = true;
  failures_in_row_ = 0;
  retry_first();
}

void Writing::retry_first() {
  if (unsaved_.empty()) {
    queue_emptied();
    return;
  }
  const Unsaved entry = unsaved_.front();
  const std::string device = context_.device_id;
  context_.in_background<Tried>(
      [entry, device] {
        std::optional<CollectionStore> opened;
        return attempt_write([&]() -> CollectionStore& { return opened.emplace(entry.path, true); },
                             entry.change, entry.patch, entry.at, device, entry.undo != nullptr,
                             entry.before == nullptr);
      },
      [this, entry](Outcome<Tried> attempted) {
        const NoticeHold held(notices_);
        if (!attempted)
          failed_from_queue(entry, attempted.error(), nullptr);
        else if (attempted->written)
          written_from_queue(entry, *attempted->written);
        else
          failed_from_queue(entry, attempted->written.error(), std::move(attempted->before));
      });
}

void Writing::drop_from_queue(const Unsaved& entry) {
  std::erase_if(unsaved_, [&](const Unsaved& queued) { return queued.draft == entry.draft; });
  forget_draft(entry.collection, entry.draft);
  notices_.note(WritingChange::Queue);
}

void Writing::written_from_queue(const Unsaved& entry, const std::shared_ptr<UndoRecord>& written) {
  if (const auto& step = entry.before ? entry.before : written; step && entry.undo) entry.undo->take(*step);
  drop_from_queue(entry);
  context_.library->note_change();
  failures_in_row_ = 0;
  retry_first();
}

void Writing::failed_from_queue(const Unsaved& entry, const Failure& failure,
                                std::shared_ptr<UndoRecord> before) {
  if (before) {
    for (Unsaved& queued : unsaved_)
      if (queued.draft == entry.draft) queued.before = std::move(before);
  }
  const bool erased = of_erased_card(failure);
  if (erased) {
    card_erased();
  } else {
    queue_failure_status_ = phrases::filled("status.saveFailed", {{"error", failure_phrase(failure)}});
    set_status(*queue_failure_status_);
    say_save_trouble(failure_phrase(failure));
  }
  const auto pause = retry_pause(failure, ++failures_in_row_);
  if (!pause) {
    // A change of a card erased is no trouble the user can mend: the word that it was erased says it all.
    dropped_in_run_ = dropped_in_run_ || !erased;
    drop_from_queue(entry);
    failures_in_row_ = 0;
    retry_first();
    return;
  }
  context_.after(*pause, [this] { retry_first(); });
}

void Writing::queue_emptied() {
  retrying_ = false;
  save_trouble_said_ = false;
  if (!dropped_in_run_ && save_trouble_) {
    save_trouble_.reset();
    notices_.note(WritingChange::Trouble);
  }
  const bool dropped = std::exchange(dropped_in_run_, false);
  if (waiting_status_) {
    if (status_ == waiting_status_->second) set_status(std::move(waiting_status_->first));
    waiting_status_.reset();
  }
  // Every change the queue held is written now: its failure on the way is no longer the news.
  if (!dropped && queue_failure_status_ && status_ == *queue_failure_status_) set_status(rows_line());
  queue_failure_status_.reset();
  written_();
}

void Writing::forget_draft(const std::string& collection, const std::string& key) {
  if (const auto drafts = context_.library->drafts()) attempt([&] { drafts->forget(collection, key); });
}

void Writing::register_step(const std::string& name, std::function<void()> step, const void* target) {
  const auto manager = undo_manager();
  if (!manager) return;
  const bool running = manager->is_undoing() || manager->is_redoing();
  if (!running) undo_keeper_->settle();
  const bool own_group = !running && manager->grouping_level() == 0;
  if (own_group) manager->begin_group();
  manager->register_undo(target ? target : this,
                         [owner = context_.owner, this, name, step = std::move(step), target] {
                           if (const auto held = owner.lock()) run_step(name, step, target);
                         });
  manager->set_action_name(name);
  if (own_group) manager->end_group();
}

void Writing::run_step(const std::string& name, const std::function<void()>& step, const void* target) {
  if (unsaved_.empty()) {
    // What the status said of a change is no longer so once a step is undone or redone.
    set_status(rows_line());
    step();
    return;
  }
  undo_keeper_->keep(undo_manager(), name, [owner = context_.owner, this, name, step, target] {
    if (const auto held = owner.lock()) register_step(name, step, target);
  });
}

void Writing::register_undo(const std::shared_ptr<UndoRecord>& record, const std::string& name,
                            const void* kept) {
  register_step(
      name, [this, record, name] { undo(record, name); }, kept);
}

void Writing::undo(const std::shared_ptr<UndoRecord>& record, const std::string& name) {
  const auto manager = undo_manager();
  // The step runs once the queue is empty: a change still unwritten then was dropped, with nothing to undo.
  if (!record->is_written()) return;
  // Its address marks this step once put back, so that a step whose image is gone can leave the stacks.
  auto kept = std::make_shared<const int>(0);
  const auto put_back = [this, manager, name, record, kept] {
    undo_keeper_->keep(manager, name, [owner = context_.owner, this, name, record, kept] {
      if (const auto held = owner.lock()) register_undo(record, name, kept.get());
    });
  };
  const auto target = target_();
  if (!target.store) {
    put_back();
    return;
  }
  const auto images =
      target.collection ? std::optional(context_.images_folder(*target.collection)) : std::nullopt;
  const NoticeHold held(notices_);
  const std::string at = context_.scheduling.clock->now_text();
  Outcome<core_services::UndoOutcome> undone =
      attempt([&] { return target.store->undo(*record, at, context_.device_id, images, undo_only_small_); });
  // Should its commit fail so that it may have landed, the queue writes the change again, and the opposite
  // step puts back what the base held before it.
  if (auto* uncommitted = undone ? std::get_if<core_services::Uncommitted>(&*undone) : nullptr) {
    Attempt tried = uncommitted_attempt(std::move(*uncommitted), at);
    const Failure failure = tried.tried.written.error();
    auto opposite = std::make_shared<UndoRecord>();
    if (target.collection && settle(*target.collection, tried.change, tried.patch, tried.at,
                                    std::move(tried.tried), opposite, false)) {
      register_undo(opposite, name);
      return;
    }
    undone = std::unexpected(failure);
  }
  // A step of cards erased since can never be written: it leaves the stacks, and the next undo takes the step
  // below it.
  if (!undone && of_erased_card(undone.error())) {
    set_status(phrases::text("status.undoErased"));
    return;
  }
  const auto* restored = undone ? std::get_if<core_services::Restored>(&*undone) : nullptr;
  if (!restored) {
    put_back();
    if (!undone)
      set_status(phrases::filled("status.undoFailed", {{"error", failure_phrase(undone.error())}}));
    else if (const auto* lacking = std::get_if<std::set<std::string>>(&*undone); lacking && target.collection)
      bring_back_images({lacking->begin(), lacking->end()}, *target.collection, kept);
    return;
  }
  register_undo(restored->inverse, name);
  if (restored->kept > 0) say_of_write(phrases::text("status.keptChangedElsewhere"));
  if (restored->wrote) context_.library->note_change();
  written_();
}

// The images asked for one after the other, until one cannot be reached; a name the account does not have
// takes the step off the stacks for good.
void Writing::bring_back_images(std::vector<std::string> names, std::string collection,
                                std::shared_ptr<const int> kept) {
  set_status(phrases::text("image.reading"));
  struct Asking {
    std::vector<std::string> names;
    std::size_t next = 0;
    std::set<std::string> only_small;
    bool nowhere = false;
    bool unreachable = false;
  };
  auto asking = std::make_shared<Asking>(Asking{std::move(names)});
  auto ask = std::make_shared<std::function<void()>>();
  *ask = [this, owner = context_.owner, asking, collection, kept, weak_ask = std::weak_ptr(ask)] {
    if (!owner.lock()) return;
    if (asking->next < asking->names.size() && !asking->unreachable) {
      const std::string name = asking->names[asking->next++];
      context_.library->cloud_images().bring_back(
          name, collection,
          [owner, asking, name, ask = weak_ask.lock()](std::optional<bridge::BroughtBack> outcome) {
            if (!owner.lock()) return;
            if (!outcome)
              asking->unreachable = true;
            else if (*outcome == bridge::BroughtBack::nowhere)
              asking->nowhere = true;
            else if (*outcome == bridge::BroughtBack::onlySmall)
              asking->only_small.insert(name);
            (*ask)();
          });
      return;
    }
    if (target_().collection != collection) return;
    if (asking->nowhere) {
      undo_keeper_->settle();
      if (const auto manager = undo_manager()) manager->remove_all_actions(kept.get());
      set_status(phrases::text("image.undoGone"));
    } else if (asking->unreachable) {
      set_status(phrases::text("image.undoNeedsConnection"));
    } else {
      undo_only_small_.insert(asking->only_small.begin(), asking->only_small.end());
      set_status(phrases::text(asking->only_small.empty() ? "image.undoReady" : "image.undoOnlySmall"));
    }
  };
  (*ask)();
}

bool Writing::holds_unkept_changes() const {
  return std::ranges::any_of(unsaved_, [](const Unsaved& entry) { return !entry.kept; });
}

void Writing::forget_unsaved(const std::string& collection) {
  for (const Unsaved& entry : unsaved_)
    if (entry.collection == collection) forget_draft(entry.collection, entry.draft);
  if (std::erase_if(unsaved_, [&](const Unsaved& entry) { return entry.collection == collection; }) > 0)
    notices_.note(WritingChange::Queue);
}

}  // namespace quillex::app
