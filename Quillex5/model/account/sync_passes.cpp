// When passes of the account run: the plan after local changes, one pass at a time with one more after it
// when asked meanwhile, the automatic triggers, the retry after a failure; and where synchronisation stands.
#include "Quillex5/model/account/sync_passes.hpp"

#include <algorithm>
#include <utility>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "instant/instant.hpp"

namespace quillex::app {

namespace {

// The clock and the delays count in milliseconds while the timing's values are in seconds, so each
// one is multiplied by this.
constexpr std::int64_t kSecond = 1'000;

}  // namespace

// The context and the session are kept by reference and must outlive this object; only the hooks
// are owned.
SyncPasses::SyncPasses(const AccountContext& context, const AccountSession& session, Hooks hooks)
    : context_(context), session_(session), hooks_(std::move(hooks)) {}

sync_status::Inputs SyncPasses::status_inputs() const {
  const auto milliseconds_of = [](const std::optional<std::string>& text) {
    return text ? instant::milliseconds(*text) : std::nullopt;
  };
  const std::optional<ImagesUse>& images = session_.images_use();
  // Filled by position: the order must match the members of `Inputs`, and swapping two
  // neighbouring flags would still compile. Unknown image use counts as not full.
  return sync_status::Inputs{session_.email().has_value(),
                             session_.sign_out_cause(),
                             trouble_,
                             milliseconds_of(trouble_since_),
                             milliseconds_of(last_sync_),
                             images && images->full,
                             pending_known_,
                             context_.now(),
                             session_.keyring_answer() == AccountSession::KeyringAnswer::silent,
                             session_.keyring_answer() == AccountSession::KeyringAnswer::locked};
}

// Each change of state also gives the asked display its chance to end, since leaving `syncing` is
// one of the two things it waits for.
void SyncPasses::set_state(State state) {
  if (replace_value(state_, std::move(state))) notices_.note(PassesChange::Status);
  end_asked();
}

void SyncPasses::sync_now(bool force) {
  // Counted before any check, so dropped, held and merged requests count too.
  ++passes_asked_;
  if (!session_.has_session() || session_.awaiting_review()) return;
  // This request stands in for the planned one. Clearing the deadline lets the next local change
  // start a new bound.
  due_.cancel();
  deadline_.reset();
  if (!force && holds_for_editing()) {
    held_by_edition_ = true;
    // A held request is not lost: it is asked again later, or sooner when the last editor closes
    // or the application goes to the back.
    plan(context_.now() + sync_timing().foreground_every_seconds * kSecond);
    return;
  }
  held_by_edition_ = false;
  if (running_) {
    // A flag and not a count: three requests during one pass give a single pass after it.
    again_ = true;
    return;
  }
  running_ = true;
  run_pass();
}

void SyncPasses::sync_now_asked() {
  const NoticeHold held = hold();
  shows_asked_ = true;
  asked_waited_ = false;
  notices_.note(PassesChange::Asked);
  sync_now(true);
  asked_end_.cancel();
  // The display ends at the later of this timer and the pass's end. A pass over in 200 ms stays
  // shown until 700 ms, one of 2 s until its end. Asking again restarts the wait.
  asked_end_ = context_.after(Milliseconds(asked_milliseconds), [this] {
    asked_waited_ = true;
    end_asked();
  });
}

void SyncPasses::end_asked() {
  if (!shows_asked_ || !asked_waited_ || state_.status == Status::syncing) return;
  shows_asked_ = false;
  notices_.note(PassesChange::Asked);
}

void SyncPasses::note_change() {
  if (!session_.has_session()) return;
  ++changes_made_;
  last_touched_ = context_.now();
  if (!has_pending_changes_) {
    has_pending_changes_ = true;
    notices_.note(PassesChange::Pending);
  }
  const SyncTiming& timing = sync_timing();
  const std::int64_t now = context_.now();
  // Only the first change since the last request sets the bound. If the quiet time were 5 s and
  // the bound 30 s, changes at 0, 4 and 8 s would move the pass to 5, 9 and 13 s, and steady
  // typing could not push it past 30 s.
  if (!deadline_) deadline_ = now + timing.max_seconds * kSecond;
  plan(std::min(now + timing.quiet_seconds * kSecond, *deadline_));
}

// The key is only an identity and is never dereferenced. Several editors may be open, and a held
// pass is planned when the last one closes.
void SyncPasses::note_editing(bool editing, const void* key) {
  if (editing) {
    editing_.insert(key);
  } else {
    editing_.erase(key);
  }
  last_touched_ = context_.now();
  if (editing_.empty() && held_by_edition_) {
    held_by_edition_ = false;
    plan(last_touched_ + sync_timing().quiet_seconds * kSecond);
  }
}

void SyncPasses::take_in_arrived(std::function<void()> then) {
  if (held_by_edition_) sync_now(true);
  // Read after the forced request, which may just have set `running_`.
  if (!running_) return then();
  after_passes_.push_back(std::move(then));
}

bool SyncPasses::holds_for_editing() const {
  return !editing_.empty() && !leaving_ && active_ &&
         !has_passed(last_touched_, context_.now(), sync_timing().foreground_every_seconds * kSecond);
}

void SyncPasses::start_monitoring() {
  if (monitoring_) return;
  monitoring_ = true;
  const SyncTiming& timing = sync_timing();
  front_beat_ = beat(timing.foreground_every_seconds, true);
  heartbeat_ = beat(timing.background_every_seconds, false);
}

Delayed SyncPasses::beat(std::int64_t seconds, bool only_active) {
  return context_.after(Milliseconds(seconds * kSecond), [this, seconds, only_active] {
    // Each beat is a single delay that plans its successor, so this test is what ends the chain
    // once monitoring stops. The front beat goes on ticking in the background but asks for nothing
    // there.
    if (!monitoring_) return;
    (only_active ? front_beat_ : heartbeat_) = beat(seconds, only_active);
    if (!only_active || active_) sync_now(false);
  });
}

void SyncPasses::application_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (!monitoring_) return;
  const std::int64_t after = sync_timing().foreground_after_seconds * kSecond;
  if (active && last_attempt_ && has_passed(*last_attempt_, context_.now(), after)) sync_now(false);
  // `active_` is already false here, so an open edit no longer holds the request back.
  if (!active && held_by_edition_) sync_now(false);
}

void SyncPasses::did_wake() {
  if (monitoring_) sync_now(false);
}

void SyncPasses::network_usable(bool usable) {
  const bool was_offline = offline_;
  offline_ = !usable;
  // Only the return from offline asks for a pass; repeated reports of a usable network do nothing.
  if (monitoring_ && usable && was_offline) sync_now(false);
}

void SyncPasses::push_before_quit(Milliseconds limit, std::function<void()> done) {
  if (!session_.has_session() || !has_pending_changes_ || offline_) {
    context_.post(std::move(done));
    return;
  }
  // Set before the request, because it lifts the hold of an open edit; otherwise the last pass
  // could be put off past the quit.
  leaving_ = true;
  sync_now(false);
  wait_for_push(context_.now() + limit.count(), std::move(done));
}

void SyncPasses::wait_for_push(std::int64_t end, std::function<void()> done) {
  // A pass still running at `end` does not delay `done` any further.
  if ((!running_ && !again_) || context_.now() >= end) {
    done();
    return;
  }
  // Looks again in a tenth of a second; the quit goes on even once the account object has gone.
  context_.setup.scheduling.main->after(Milliseconds(100),
                                        [owner = context_.owner(), this, end, done = std::move(done)] {
                                          // `this` may be used only while the owner is locked; the
                                          // lock also keeps the account object alive through the
                                          // call.
                                          if (const auto held = owner.lock()) {
                                            wait_for_push(end, done);
                                          } else {
                                            done();
                                          }
                                        });
}

void SyncPasses::set_trouble_since(std::optional<std::string> instant) {
  if (replace_value(trouble_since_, std::move(instant))) notices_.note(PassesChange::Trouble);
  context_.save_text(".troubleSince", trouble_since_);
}

void SyncPasses::plan(std::int64_t at) {
  due_.cancel();
  // A moment already past, such as an expired deadline, becomes a wait of zero.
  const std::int64_t wait = std::max<std::int64_t>(0, at - context_.now());
  due_ = context_.after(Milliseconds(wait), [this] { sync_now(false); });
}

void SyncPasses::run_pass() {
  // `running_` is already true here, so even a pass that cannot begin must go through `ended()`,
  // or every later request would only set `again_`.
  if (!session_.has_session() || !session_.email() || session_.awaiting_review()) return ended();
  retry_.cancel();
  retry_at_.reset();
  ++passes_run_;
  last_attempt_ = context_.now();
  set_state(State{Status::syncing, {}});
  // The first pass of a session counts the unsent changes before it runs, and the hook follows
  // once the count is in.
  if (!pending_known_) return refresh_pending(hooks_.run);
  hooks_.run();
}

void SyncPasses::refresh_pending(std::function<void()> then) {
  const std::shared_ptr<Library> library = context_.library.lock();
  if (!session_.has_session() || !library) {
    // Without a session nothing is pending; with one but no library, the flag keeps its last
    // value.
    has_pending_changes_ = has_pending_changes_ && session_.has_session();
    pending_known_ = true;
    notices_.note(PassesChange::Pending);
    if (then) then();
    return;
  }
  std::vector<std::string> bases;
  for (const auto* entries : {&library->collections.get(), &library->trashed_collections.get()})
    for (const Library::CollectionEntry& entry : *entries)
      bases.push_back(library->collection_path(entry.id));
  bases.push_back(library->data_folder() + "/meta.sqlite");
  // The count of changes marks this moment. If it is 4 here and 5 when the answer comes, a change
  // arrived during the look, and an answer of "nothing unsent" must not clear its flag.
  const std::int64_t changes = changes_made_;
  context_.in_background(
      [bases = std::move(bases)] {
        // A base that cannot be opened or answered counts as holding changes: the quit then waits.
        for (const std::string& path : bases) {
          try {
            if (bridge::CollectionBase::open(path, false)->holdsUnsent()) return true;
          } catch (const std::exception&) {
            return true;
          }
        }
        return false;
      },
      [this, changes, then = std::move(then)](bool unsent) {
        // A change noted meanwhile has set the flag already.
        if (changes_made_ == changes) {
          // Shown only when the flag goes from set to clear, so a recount that finds nothing new
          // stays silent.
          if (has_pending_changes_ && !unsent) hooks_.note(phrases::text("sync.changesSent"));
          has_pending_changes_ = unsent;
        }
        pending_known_ = true;
        notices_.note(PassesChange::Pending);
        if (then) then();
      });
}

void SyncPasses::restore() {
  last_sync_ = context_.setup.defaults->text(context_.key(".lastSync"));
  trouble_since_ = context_.setup.defaults->text(context_.key(".troubleSince"));
  notices_.note(PassesChange::Trouble);
  set_state(State{session_.has_session() && session_.email() ? Status::idle : Status::signed_out, {}});
}

void SyncPasses::start() {
  pending_known_ = false;
  failures_ = 0;
  notices_.note(PassesChange::Pending);
  set_state(State{Status::idle, {}});
  set_trouble_since(std::nullopt);
}

void SyncPasses::stop() {
  // A pass in flight is not cancelled here: `running_` stays set until `ended()`.
  for (Delayed* planned : {&due_, &retry_, &front_beat_, &heartbeat_}) planned->cancel();
  monitoring_ = false;
  retry_at_.reset();
  deadline_.reset();
  has_pending_changes_ = false;
  notices_.note(PassesChange::Pending);
  set_state(State{Status::signed_out, {}});
}

// Whether changes still wait is left untouched here; `refresh_pending` settles that.
void SyncPasses::succeeded() {
  failures_ = 0;
  last_sync_ = context_.setup.scheduling.clock->now_text();
  context_.save_text(".lastSync", last_sync_);
  trouble_.reset();
  notices_.note(PassesChange::Trouble);
  set_trouble_since(std::nullopt);
  // The time of the last pass is new, whatever the state was.
  notices_.note(PassesChange::Status);
  set_state(State{Status::idle, {}});
}

void SyncPasses::failed(const CloudError& error, std::string sentence, bool session_ended) {
  const NoticeHold held = hold();
  notices_.note(PassesChange::Trouble);
  set_state(State{Status::failed, std::move(sentence)});
  // An ended session and a full device list both return before the failure is counted, so neither
  // plans a retry.
  if (session_ended) {
    trouble_.reset();
    return;
  }
  if (error.code == "device_limit") {
    trouble_ = SyncTrouble{SyncTrouble::Devices{}};
    return;
  }
  trouble_ = SyncTrouble{SyncTrouble::Waiting{error.detail()}};
  // Kept from the first of a run of failures, so it tells how long the trouble has lasted.
  if (!trouble_since_) set_trouble_since(context_.setup.scheduling.clock->now_text());
  ++failures_;
  const std::vector<std::int64_t>& delays = sync_timing().retry_seconds;
  // With three delays, failures 1, 2, 3 and 4 take the first, second, third and third again.
  const std::size_t step = std::min<std::size_t>(delays.size(), std::max<std::int64_t>(failures_, 1));
  const std::int64_t seconds =
      error.retry_after ? std::clamp<std::int64_t>(*error.retry_after, 0, cloud_config::longest_wait_seconds)
                        : delays[step - 1];
  retry_in(seconds * kSecond);
}

void SyncPasses::report_trouble(SyncTrouble trouble, std::optional<std::string> failure) {
  const NoticeHold held = hold();
  trouble_ = std::move(trouble);
  notices_.note(PassesChange::Trouble);
  if (failure) set_state(State{Status::failed, std::move(*failure)});
}

void SyncPasses::retry_in(std::int64_t delay) {
  retry_.cancel();
  // Kept beside the timer so that the moment can be read; `run_pass` clears both, whatever asked
  // for the pass.
  retry_at_ = context_.now() + delay;
  retry_ = context_.after(Milliseconds(delay), [this] { sync_now(false); });
}

void SyncPasses::ended() {
  running_ = false;
  if (again_) {
    again_ = false;
    sync_now(false);
  }
  if (running_) return;
  // The list is emptied before the calls, so each one runs once even if it adds another or starts
  // a pass.
  for (const auto& then : std::exchange(after_passes_, {})) then();
}

}  // namespace quillex::app
