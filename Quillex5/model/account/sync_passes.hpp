#pragma once

// When passes of the account run, and where synchronisation stands. A pass is asked for by a local change
// (a few seconds after the latest, never later than a bound after the first), by the user, by a retry after a
// failure, and by the automatic triggers of a monitored session (a timer while the application is active, a
// heartbeat whether it is or not, coming to the front a while after the last attempt, waking, the network
// coming back); one runs at a time, and one asked during a pass follows it. An open card edit holds passes
// back while the application is active and the latest change or edit event is recent. The account object
// runs each pass (`Hooks::run`) and tells how it ended; this part keeps the status, the failures and their
// retry, the trouble that keeps synchronisation from being up to date, and whether changes wait to be sent.
// Main thread only.
//
//   passes.sync_now(false);
//   auto token = passes.observe([&](PassesChanges changed) {
//     if (changed.has(PassesChange::Status)) show(passes.state());
//   });

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/account/sync_progress.hpp"
#include "Quillex5/model/account/sync_status.hpp"

namespace quillex::app {

// `Status`: the state, the last pass or the failures; `Trouble`: the trouble and since when; `Pending`:
// whether changes wait to be sent, and whether that is known; `Asked`: a pass the user asked for is shown.
enum class PassesChange { Status, Trouble, Pending, Asked };
using PassesChanges = Changes<PassesChange>;

class SyncPasses final : public Noticed<PassesChange> {
 public:
  enum class Status { signed_out, idle, syncing, failed };
  struct State {
    Status status = Status::signed_out;
    // For `failed`: the sentence shown.
    std::string failure;
    bool operator==(const State&) const = default;
  };
  // What the passes ask of the account object around them.
  struct Hooks {
    // Runs one pass, then calls `ended`.
    std::function<void()> run;
    // A passing note to show.
    std::function<void(std::string)> note;
  };

  SyncPasses(const AccountContext& context, const AccountSession& session, Hooks hooks);

  const State& state() const { return state_; }
  const std::optional<std::string>& last_sync() const { return last_sync_; }
  bool has_pending_changes() const { return has_pending_changes_; }
  const std::optional<SyncTrouble>& trouble() const { return trouble_; }
  const std::optional<std::string>& trouble_since() const { return trouble_since_; }
  // What the sync status texts are read from (sync_status.hpp), as they stand now.
  sync_status::Inputs status_inputs() const;
  // How many passes were asked for, and how many began.
  std::int64_t passes_asked() const { return passes_asked_; }
  std::int64_t passes_run() const { return passes_run_; }
  bool running() const { return running_; }
  // Consecutive failed passes, and when the retry after the latest one comes (milliseconds since 1970).
  std::int64_t failures() const { return failures_; }
  std::optional<std::int64_t> retry_at() const { return retry_at_; }
  bool monitoring() const { return monitoring_; }
  // A pass the user asked for, shown as such for at least `asked_milliseconds` and until it ends.
  bool shows_asked() const { return shows_asked_; }
  // The application is active and no card edit is open: a moment an alert may come.
  bool undisturbed() const { return active_ && editing_.empty(); }

  // Asks for a pass: one at a time; asked during a pass, one more follows it. Dropped without a session or
  // while the review of a newly connected device waits; `force` does not wait for an open edit.
  void sync_now(bool force);
  // The user's own request: a forced pass, shown as asked.
  static constexpr std::int64_t asked_milliseconds = 700;
  void sync_now_asked();
  // A local change exists.
  void note_change();
  // The editor `key` opened (true) or closed its card edit; its end plans the pass a few seconds later.
  void note_editing(bool editing, const void* key);
  // Before a write that puts an older state back: a pass held back by an open edit runs now, and `then` runs
  // once no pass runs nor follows, so that what has arrived is in the bases; at once when none is held nor
  // running.
  void take_in_arrived(std::function<void()> then);
  // The automatic triggers, on from a session's start until sign-out.
  void start_monitoring();
  void application_active(bool active);
  void did_wake();
  void network_usable(bool usable);
  // With changes unsent and the network up, a last pass for at most `limit`; `done` runs on the main queue.
  void push_before_quit(Milliseconds limit, std::function<void()> done);
  void set_trouble_since(std::optional<std::string> instant);

  // What the account object tells of the session and of the passes it runs.
  // The stored last pass and trouble, and the state of the session read.
  void restore();
  // A new session: its changes to be counted again, nothing failed yet.
  void start();
  // The session ended: no pass is planned and none waits.
  void stop();
  // The pass ended well: no trouble, no failure; what it said comes with its report.
  void succeeded();
  // The pass failed with `sentence`: retried after the service's Retry-After or the timing's next delay,
  // unless `session_ended`, or the account has all its devices.
  void failed(const CloudError& error, std::string sentence, bool session_ended);
  // The trouble a successful pass's report calls for, with the failure it shows when it has one.
  void report_trouble(SyncTrouble trouble, std::optional<std::string> failure);
  // The next pass comes after `delay` milliseconds.
  void retry_in(std::int64_t delay);
  // Counts again whether some base holds changes not yet sent, then runs `then`.
  void refresh_pending(std::function<void()> then);
  // The pass has ended, its report handled: the one asked meanwhile follows.
  void ended();

 private:
  void set_state(State state);
  void end_asked();
  // Plans a plain request at `at` (milliseconds since 1970), replacing the one planned before.
  void plan(std::int64_t at);
  void run_pass();
  bool holds_for_editing() const;
  // Calls `done` once no pass runs nor waits, or at `end`, looking every tenth of a second.
  void wait_for_push(std::int64_t end, std::function<void()> done);
  // A repeating beat of `seconds` that asks for a pass when `when` holds.
  Delayed beat(std::int64_t seconds, bool only_active);

  const AccountContext& context_;
  const AccountSession& session_;
  Hooks hooks_;
  State state_;
  std::optional<std::string> last_sync_;
  std::optional<SyncTrouble> trouble_;
  std::optional<std::string> trouble_since_;
  bool has_pending_changes_ = false;
  bool pending_known_ = false;
  std::int64_t failures_ = 0;
  std::int64_t changes_made_ = 0;
  std::int64_t passes_asked_ = 0;
  std::int64_t passes_run_ = 0;
  // The scheduler: the planned request, the latest moment it may wait for, and the pass in flight.
  Delayed due_;
  std::optional<std::int64_t> deadline_;
  bool running_ = false;
  bool again_ = false;
  std::optional<std::int64_t> last_attempt_;
  Delayed retry_;
  std::optional<std::int64_t> retry_at_;
  bool shows_asked_ = false;
  bool asked_waited_ = false;
  Delayed asked_end_;
  std::set<const void*> editing_;
  bool held_by_edition_ = false;
  // What waits for the passes to end (`take_in_arrived`).
  std::vector<std::function<void()>> after_passes_;
  std::int64_t last_touched_ = 0;
  bool active_ = true;
  bool offline_ = false;
  bool leaving_ = false;
  bool monitoring_ = false;
  Delayed front_beat_;
  Delayed heartbeat_;
};

}  // namespace quillex::app
