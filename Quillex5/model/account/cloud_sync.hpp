#pragma once

// The application's one object for the user's account: the session (its token in the keyring, the
// account's address, device limit and image room), the state the account and sync screens show, and the
// account actions (sign in, make an account, recover a password with an e-mail code, change the address or
// the password, list and remove devices). Each action sends one request of the account service's client on
// the background runner and brings its result back on the main queue. The token and passwords are never
// logged, shown or stored anywhere but the keyring and their request. Main thread only.
//
//   auto cloud = std::make_shared<CloudSync>(CloudSync::Setup{device_id, scheduling, defaults, host_name});
//   cloud->restore();
//   cloud->sign_in("ann@example.org", password, std::nullopt);  // then sign_in_error(), refused_devices()

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Quillex5/model/account/sync_progress.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_quit.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/cloud_records.hpp"
#include "QuillexCore/services/pass_records.hpp"

namespace quillex::core_services {
class AccountClient;
}

namespace quillex::app {

using core_services::Account;
using core_services::AccountDevice;
using core_services::AccountListing;
using core_services::CloudError;
using core_services::DeviceRegistration;
using core_services::HeldBack;
using core_services::ImagesUse;
using core_services::PassEvent;
using core_services::PassReport;
using core_services::PassStage;
using core_services::Session;

class CloudSync final : public LibraryCloud,
                        public QuitCloud,
                        public std::enable_shared_from_this<CloudSync> {
 public:
  static constexpr const char* keychain_service = "com.lanternwick.quillex5.cloud";
  // The code of the error every action answers while no account service is configured.
  static constexpr std::string_view no_service = "no_service";
  static constexpr std::int64_t note_milliseconds = 6'000;

  enum class Status { signed_out, idle, syncing, failed };
  struct State {
    Status status = Status::signed_out;
    // For `failed`: the sentence shown.
    std::string failure;
    bool operator==(const State&) const = default;
  };

  // Why the session ended without the user asking.
  enum class SignOutCause { removed, ended, account_deleted };
  static std::optional<SignOutCause> cause_of(std::string_view raw);
  static std::string_view raw_of(SignOutCause cause);

  struct Setup {
    std::string device_id;
    Scheduling scheduling;
    std::shared_ptr<core_services::Preferences> defaults;
    // The computer's name as the system gives it; empty when it gives none.
    std::string computer_name;
    // Where the core's pass runs, one call after another; none: the background runner.
    std::shared_ptr<BackgroundRunner> core_calls = nullptr;
  };

  explicit CloudSync(Setup setup);

  // Told once at the end of each operation that changed what the screens show.
  Observers changed;

  const State& state() const { return state_; }
  const std::optional<std::string>& email() const { return email_; }
  const std::optional<std::string>& last_sync() const { return last_sync_; }
  const std::optional<std::string>& sign_in_error() const { return sign_in_error_; }
  bool signing_in() const { return signing_in_ > 0; }
  const std::vector<AccountDevice>& refused_devices() const { return refused_devices_; }
  const std::optional<std::string>& note() const { return note_; }
  std::optional<SignOutCause> sign_out_cause() const { return sign_out_cause_; }
  std::optional<std::int64_t> device_limit() const { return device_limit_; }
  const std::optional<ImagesUse>& images_use() const { return images_use_; }
  const std::optional<std::string>& app_account_token() const { return app_account_token_; }
  bool awaiting_review() const { return awaiting_review_; }
  bool has_pending_changes() const override { return has_pending_changes_; }
  const std::optional<std::string>& trouble_since() const { return trouble_since_; }
  bool has_session() const { return token_.has_value(); }
  const std::string& device_id() const { return setup_.device_id; }
  // How many passes were asked for, and how many began.
  std::int64_t passes_asked() const { return passes_asked_; }
  std::int64_t passes_run() const { return passes_run_; }
  bool running() const { return running_; }
  // Consecutive failed passes, and when the retry after the latest one comes (milliseconds since 1970).
  std::int64_t failures() const { return failures_; }
  std::optional<std::int64_t> retry_at() const { return retry_at_; }
  // The running pass's progress (kept, paused, after a failure), and whether it is to be shown: at once on
  // a device without collections, else a second after the pass planned its collections.
  const std::optional<SyncProgress>& progress() const { return progress_; }
  bool shows_progress() const { return shows_progress_; }
  const std::optional<SyncTrouble>& trouble() const { return trouble_; }
  // What the core tells of the pass in flight, in its order, on the main thread.
  void handle_event(const PassEvent& event);
  // The report of the latest successful pass.
  const std::optional<PassReport>& last_report() const { return last_report_; }

  // The end of a successful pass once its success is recorded and the bases counted again: its note, what
  // it says of images, the trouble it calls for, then the questions about held deletions. `shown` holds the
  // number of progress items the user saw, and whether the pass was receiving; none when none was shown.
  struct ShownProgress {
    std::size_t items = 0;
    bool receiving = false;
  };
  void handle_report(const PassReport& report, std::optional<ShownProgress> shown);

  // What the latest reports said of images: when each collection was last compared with the account
  // (milliseconds since 1970), how many of its images now exist here only in small size, and whether the
  // account's image service has been busy for a minute or more. Kept in memory for the session.
  const std::map<std::string, std::int64_t>& compared_at() const { return compared_at_; }
  const std::map<std::string, std::int64_t>& images_only_small() const { return images_only_small_; }
  bool server_busy() const { return server_busy_; }

  // The warning that images wait for room on the account: at most once a week, never during a card edit or
  // while the application is in the background.
  struct Alert {
    std::string message;
    std::string informative;
  };
  static Alert images_full_alert(std::int64_t count);
  // Shows an alert as a sheet of the main window; false when there is no window to show it on.
  using AlertShower = std::function<bool(const Alert&)>;
  void set_alert_shower(AlertShower show) { show_alert_ = std::move(show); }
  // The title of the card one of these line keys ("values/<card>.<field>", "items/…") belongs to, read from
  // the collection's base: its family's title field, cut to 60 characters. None on any failure.
  static std::optional<std::string> card_title(const std::set<std::string>& lines,
                                               const std::string& base_path);

  // What the sync status texts are read from (sync_status.hpp), as they stand now.
  struct StatusInputs {
    bool signed_in = false;
    std::optional<SignOutCause> sign_out_cause;
    std::optional<SyncTrouble> trouble;
    // Milliseconds since 1970.
    std::optional<std::int64_t> trouble_since;
    std::optional<std::int64_t> last_sync;
    bool account_full = false;
    bool pending_known = false;
    std::int64_t now = 0;
  };
  StatusInputs status_inputs() const;

  // A question about deletions made here that a pass held back, journal by journal (a collection's id, or
  // the list of collections'): `answer(true)` deletes them everywhere, `answer(false)` puts them back.
  struct HeldQuestion {
    std::string journal;
    std::string message;
    std::string explanation;
    std::string everywhere;
    std::string put_back;
  };
  using HeldAsker = std::function<void(const HeldQuestion&, std::function<void(bool everywhere)> answer)>;
  // Who asks the questions, one after the other; without one, held deletions stay held.
  void set_held_asker(HeldAsker ask) { ask_held_ = std::move(ask); }
  // The counts of held deletions by table, largest first, as one phrase.
  static std::string held_summary(const std::map<std::string, std::int64_t>& counts);
  HeldQuestion held_question(const std::map<std::string, std::int64_t>& counts, const std::string& journal,
                             const std::optional<std::string>& not_put_back) const;
  // Deletes everywhere (the next pass sends them) or puts back in this device's base; a pass follows.
  void answer_held(const std::shared_ptr<HeldBack>& held, const std::string& journal, bool everywhere);
  const std::set<std::string>& let_go() const { return let_go_; }
  const std::map<std::string, std::string>& not_put_back() const { return not_put_back_; }

  // What the account holds before a newly connected device's first pass: the account read again and
  // applied, then its list of collections read into a throw-away base of the "importing" folder.
  void preview_account(std::function<void(std::expected<AccountListing, CloudError>)> done);
  // The account read again and applied, quietly: a failure changes nothing.
  void refresh_account();

  // Large images on demand, each from the account into the collection's image folder; a window that shows
  // the collection reads its images again when one came. Nothing happens without a session, and no failure is
  // told: the image stays missing until a gesture asks again.
  // One background fetch at a time per image name.
  void start_fetching_large(const std::string& name, const std::string& collection) override;
  // Where the large size is now; none when the account lacks it or did not answer.
  void large_image(const std::string& name, const std::string& collection,
                   std::function<void(std::optional<std::string>)> done) override;
  // What an undo could bring back of an image; none without an answer.
  void bring_back(const std::string& name, const std::string& collection,
                  std::function<void(std::optional<bridge::BroughtBack>)> done) override;
  // Every large size the collection cites and lacks; `progress` (here, cited) is told on the main queue,
  // `stop` (may be empty) asked there between two groups of images: what came stays.
  void fetch_all_large(const std::string& collection,
                       std::function<void(std::int64_t, std::int64_t)> progress, std::function<bool()> stop,
                       std::function<void()> done) override;
  const std::set<std::string>& fetching() const { return fetching_; }
  // The bytes of large sizes this device keeps of the account's collections: the user default
  // "largeImagesKeptBytes" when it holds a whole number of at least 0, else 2 GiB.
  static constexpr std::int64_t large_images_kept_bytes = std::int64_t{2} << 30;
  std::int64_t large_images_kept() const;
  // Takes out of the listed collections' image folders the large sizes the account confirms it holds, those
  // shown longest ago first, until they keep no more than that; after each successful pass. A failure changes
  // nothing and is not told: the next pass tries again. `done` (may be empty) gets how many left.
  void trim_large_cache(std::function<void(std::uint64_t)> done = {});

  // The library whose collections the passes carry: its data folder, and what it rereads after a pass.
  void set_library(std::weak_ptr<Library> library) { library_ = std::move(library); }

  // Whether this device has collections of its own, as the library answers it.
  void set_library_collections(std::function<bool()> has_collections) {
    has_collections_ = std::move(has_collections);
  }
  bool holds_collections() const { return has_collections_ && has_collections_(); }
  // The library, while it lives.
  std::shared_ptr<Library> library() const { return library_.lock(); }

  // Reads the stored session; the library calls it once, at the end of its start.
  void restore();
  // Keeps a new session: false, with nothing changed, when the keyring refuses the token.
  bool store(const Session& session);
  // Copies the account's fields, or clears them without one; the last address stays.
  void apply(const std::optional<Account>& account);
  // Ends the session on this device; the collections stay.
  void sign_out();
  // Shows a note for six seconds; a newer note replaces it and starts the count again.
  void show(std::string note);
  void set_trouble_since(std::optional<std::string> instant);
  void set_awaiting_review(bool awaiting);

  std::optional<std::string> sign_out_cause_text() const;
  // The address the sign-in proposes.
  std::optional<std::string> last_address() const;
  // Whether signing in with the typed address would join this device's collections to another account.
  bool is_another_account(std::string_view typed) const;

  using Done = std::function<void(std::optional<CloudError>)>;
  // The outcome is in `sign_in_error`, `refused_devices` and the session; `done` runs after.
  void sign_in(std::string address, std::string password, std::optional<std::string> replacing,
               std::function<void()> done = {});
  void sign_up(std::string address, std::string password, Done done);
  void reset_password(std::string address, std::string code, std::string password, Done done);
  void request_password_code(std::string address, Done done);
  void verify_password_code(std::string address, std::string code, Done done);
  // Asks for the code sent to the new address (the address dialog's first step).
  void request_address_code(std::string address, std::string password, Done done);
  void change_address(std::string to, std::string code, Done done);
  void change_password(std::string current, std::string to, Done done);
  // Never fails; asks for a pass whatever came of it.
  void remove_device(std::string id, std::function<void()> done = {});
  // Empty on any failure or without a session.
  void load_devices(std::function<void(std::vector<AccountDevice>)> done);

  // Asks for a pass: one at a time; asked during a pass, one more follows it. Dropped without a session or
  // while the review of a newly connected device waits.
  void sync_now(bool force);
  // LibraryCloud: a local change exists.
  void note_change() override;
  // An open card edit holds a pass back while the application is active and the latest change or edit
  // event is recent; its end plans the pass a few seconds later.
  void note_editing(bool editing, const void* key) override;

  // The automatic triggers: a timer while the application is active, a heartbeat whether it is or not,
  // coming to the front a while after the last attempt, waking, and the network coming back. On from a
  // session's start until sign-out.
  void start_monitoring();
  bool monitoring() const { return monitoring_; }
  void application_active(bool active);
  void did_wake();
  void network_usable(bool usable);
  // QuitCloud: with changes unsent and the network up, a last pass for at most `limit`.
  void push_before_quit(Milliseconds limit, std::function<void()> done) override;

  // "fr" when the interface language is French, else "en".
  static std::string service_language();
  // This device as it registers: its id, the computer's name cut to 64 characters ("Linux" without one).
  static DeviceRegistration registration_of(const std::string& device_id, std::string_view computer_name);

  // The sentence of a failed account request, chosen by the error's code.
  static std::string server_error_text(const CloudError& error);
  // The same, worded for a person waiting in front of a dialog when no answer came.
  static std::string connect_failure_text(const CloudError& error);

 private:
  // Runs `work` with a client (holding the token when `with_token`) off the main thread, then `then` with
  // its result on the main queue; without a configured service, `then` gets that error.
  template <class Result>
  void send(bool with_token, std::function<Result(const core_services::AccountClient&)> work,
            std::function<void(Result)> then);

  std::string key(std::string_view suffix = {}) const;
  // Plans a plain request at `at` (milliseconds since 1970), replacing the one planned before.
  void plan(std::int64_t at);
  void run_pass();
  void read_account();
  void end_progress(const PassReport& report, std::optional<ShownProgress> shown);
  void note_images(const PassReport& report);
  void warn_images_full(std::int64_t count);
  // The trouble of a text too long to leave, once its card's title is read off the main thread.
  void name_too_heavy(const PassReport& report, std::function<void()> then);
  void ask_held_of(const PassReport& report);
  void pass_with(const std::optional<Account>& account);
  void pass_ended(const std::expected<PassReport, CloudError>& outcome);
  void handle_failure(const CloudError& error);
  void after_pass();
  bool holds_for_editing() const;
  // Calls `done` once no pass runs nor waits, or at `end`, looking every tenth of a second.
  void wait_for_push(std::int64_t end, std::function<void()> done);
  // A repeating beat of `seconds` that asks for a pass when `when` holds.
  Delayed beat(std::int64_t seconds, bool only_active);
  // Runs `work` on the thread of the core's calls, then `then` with its result on the main queue while this
  // object lives; what `work` reports through its progress reaches `shown` there before.
  template <class Result>
  void core_call(std::function<Result()> work, std::function<void(CloudSync&, Result)> then) {
    hand_off(on_core(), weak_from_this(), new_task(), std::move(work),
             [this, then = std::move(then)](Result result) { then(*this, std::move(result)); });
  }
  template <class Report, class Result>
  void core_call(std::function<Result(const Progress<Report>&)> work,
                 std::function<void(CloudSync&, Report)> shown,
                 std::function<void(CloudSync&, Result)> then) {
    hand_off<Report>(
        on_core(), weak_from_this(), new_task(), std::move(work),
        [this, shown = std::move(shown)](Report report) { shown(*this, std::move(report)); },
        [this, then = std::move(then)](Result result) { then(*this, std::move(result)); });
  }
  // The services of the core's calls: their own runner where one is given.
  Scheduling on_core() const {
    Scheduling scheduling = setup_.scheduling;
    if (setup_.core_calls) scheduling.background = setup_.core_calls;
    return scheduling;
  }
  // Counts again whether some base holds changes not yet sent, then runs `then`.
  void refresh_pending(std::function<void()> then);
  // The account's image calls for a collection: none without a session, a service or a library.
  struct ImageCall;
  std::optional<ImageCall> image_call(const std::string& collection) const;
  void tell_images_arrived(const std::string& collection);
  void ask_next_held(std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held, std::size_t next,
                     std::map<std::string, std::string> sentences);
  void put_back_ended(const std::string& journal, std::optional<std::string> sentence);
  void save_text(std::string_view suffix, const std::optional<std::string>& value);

  Setup setup_;
  std::function<bool()> has_collections_;
  State state_;
  std::optional<std::string> token_;
  std::optional<std::string> email_;
  std::optional<std::string> last_sync_;
  std::optional<std::string> sign_in_error_;
  int signing_in_ = 0;
  std::vector<AccountDevice> refused_devices_;
  std::optional<std::string> note_;
  Delayed note_end_;
  std::optional<SignOutCause> sign_out_cause_;
  std::optional<std::int64_t> device_limit_;
  std::optional<ImagesUse> images_use_;
  std::optional<std::string> app_account_token_;
  std::optional<std::string> trouble_since_;
  bool awaiting_review_ = false;
  bool has_pending_changes_ = false;
  bool pending_known_ = false;
  std::int64_t failures_ = 0;
  std::int64_t changes_made_ = 0;
  std::int64_t passes_asked_ = 0;
  std::int64_t passes_run_ = 0;
  std::weak_ptr<Library> library_;
  // The scheduler: the planned request, the latest moment it may wait for, and the pass in flight.
  Delayed due_;
  std::optional<std::int64_t> deadline_;
  bool running_ = false;
  bool again_ = false;
  std::optional<std::int64_t> last_attempt_;
  Delayed retry_;
  std::optional<std::int64_t> retry_at_;
  std::optional<PassReport> last_report_;
  HeldAsker ask_held_;
  std::set<std::string> let_go_;
  // The journals let go when the pass in flight began: a success removes these alone.
  std::set<std::string> sent_let_go_;
  // The collections the pass in flight merged lines into, as its events told.
  std::set<std::string> received_;
  std::map<std::string, std::string> not_put_back_;
  std::set<std::string> fetching_;
  std::optional<SyncProgress> progress_;
  bool shows_progress_ = false;
  Delayed showing_;
  std::optional<std::int64_t> drawn_at_;
  std::optional<SyncTrouble> trouble_;
  std::map<std::string, std::int64_t> compared_at_;
  std::map<std::string, std::int64_t> images_only_small_;
  std::optional<std::int64_t> images_busy_since_;
  bool server_busy_ = false;
  AlertShower show_alert_;
  std::set<const void*> editing_;
  bool held_by_edition_ = false;
  std::int64_t last_touched_ = 0;
  bool active_ = true;
  bool offline_ = false;
  bool leaving_ = false;
  bool monitoring_ = false;
  Delayed front_beat_;
  Delayed heartbeat_;
};

}  // namespace quillex::app
