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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/cloud_records.hpp"

namespace quillex::core_services {
class CloudClient;
}

namespace quillex::app {

using core_services::Account;
using core_services::AccountDevice;
using core_services::CloudError;
using core_services::DeviceRegistration;
using core_services::ImagesUse;
using core_services::Session;

class CloudSync final : public LibraryCloud, public std::enable_shared_from_this<CloudSync> {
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
  bool has_pending_changes() const { return has_pending_changes_; }
  const std::optional<std::string>& trouble_since() const { return trouble_since_; }
  bool has_session() const { return token_.has_value(); }
  const std::string& device_id() const { return setup_.device_id; }
  // How many passes were asked for; the pass scheduler takes them from here.
  std::int64_t passes_asked() const { return passes_asked_; }

  // Whether this device has collections of its own, as the library answers it.
  void set_library_collections(std::function<bool()> has_collections) {
    has_collections_ = std::move(has_collections);
  }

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

  // Asks for a pass.
  void sync_now(bool force);
  // LibraryCloud: a local change exists.
  void note_change() override;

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
  void send(bool with_token, std::function<Result(const core_services::CloudClient&)> work,
            std::function<void(Result)> then);

  std::string key(std::string_view suffix = {}) const;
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
};

}  // namespace quillex::app
