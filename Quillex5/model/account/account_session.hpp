#pragma once

// The session of this device with its account: the token in the keyring, the account's record (its address,
// device limit, image room and app token), why the last session ended without the user asking, and whether
// the review of a newly connected device's first pass waits; with the requests that need the session (the
// change of address and of password, the devices, the account read again) and the sentences of failed
// requests. The token and passwords are never logged, shown or stored anywhere but the keyring and their
// request. The keyring is read off the main thread: until it answers, and when it does not, the device reads
// as signed out and the stored session stays as it was; it is read again every `keyring_retry`, so a keyring
// unlocked by its prompt or outside the program gives the session without a restart. Main thread only.
//
//   session.restore();  // then the `restored` hook once the keyring answered
//   if (session.keyring_answer() == AccountSession::KeyringAnswer::locked) session.unlock_keyring();
//   session.change_password(current, chosen, [](std::optional<CloudError> error) { … });
//   auto token = session.observe([&](SessionChanges changed) {
//     if (changed.has(SessionChange::Account)) show(session.email());
//   });

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/account/account_context.hpp"
#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/services/cloud_records.hpp"
#include "QuillexCore/services/pass_records.hpp"

namespace quillex::app {

using core_services::Account;
using core_services::AccountDevice;
using core_services::AccountListing;
using core_services::DeviceRegistration;
using core_services::ImagesUse;
using core_services::Session;

// `Account`: the session, the account's record or the cause of an end; `Review`: the review waiting or not.
enum class SessionChange { Account, Review };
using SessionChanges = Changes<SessionChange>;

class AccountSession final : public Noticed<SessionChange> {
 public:
  static constexpr const char* keychain_service = "com.lanternwick.quillex5.cloud";
  // The code of the error a sign-in gives when the keyring did not take its session.
  static constexpr std::string_view keyring_refused = "keyring_refused";
  // The same when the keyring stayed locked, its prompt dismissed.
  static constexpr std::string_view keyring_locked = "keyring_locked";
  // The same when a sign-out asked while its request ran came first: the session is dropped as asked.
  static constexpr std::string_view signed_out_meanwhile = "signed_out_meanwhile";

  // Why the session ended without the user asking, and its stored form.
  enum class SignOutCause { removed, ended, account_deleted };
  static std::optional<SignOutCause> cause_of(std::string_view raw);
  static std::string_view raw_of(SignOutCause cause);

  // What the keyring said of the stored session: `asked` while it is read, `locked` when its item is locked,
  // `silent` when no answer came (no keyring, none within its limit).
  enum class KeyringAnswer { answered, asked, silent, locked };
  // How long a keyring that is locked or silent is left before the stored session is read again.
  static constexpr Milliseconds keyring_retry{5'000};

  using Done = std::function<void(std::optional<CloudError>)>;
  // What the session asks of the account object around it.
  struct Hooks {
    // A new session was kept: the passes start again from nothing.
    std::function<void()> started;
    // A passing note to show.
    std::function<void(std::string)> note;
    // A device of the account was removed: a pass follows.
    std::function<void()> device_removed;
    // The keyring answered the read of the stored session, with a token or without.
    std::function<void()> restored;
  };

  AccountSession(const AccountContext& context, Hooks hooks);

  bool has_session() const { return token_.has_value(); }
  // For the requests of the session only.
  const std::optional<std::string>& token() const { return token_; }
  const std::optional<std::string>& email() const { return email_; }
  std::optional<std::int64_t> device_limit() const { return device_limit_; }
  const std::optional<ImagesUse>& images_use() const { return images_use_; }
  const std::optional<std::string>& app_account_token() const { return app_account_token_; }
  std::optional<SignOutCause> sign_out_cause() const { return sign_out_cause_; }
  bool awaiting_review() const { return awaiting_review_; }
  KeyringAnswer keyring_answer() const { return keyring_; }
  // Whether the keyring's prompt to unlock was asked for and has not been answered yet.
  bool unlocking() const { return unlocking_; }
  // Whether a connect dialog is on screen: a review starts in the dialog that connected, so while one is
  // shown no window opens another.
  bool connect_shown() const { return connect_dialogs_ > 0; }
  // A connect dialog comes on screen, or leaves it.
  void count_connect_dialog(bool shown) { connect_dialogs_ += shown ? 1 : -1; }
  std::optional<std::string> sign_out_cause_text() const;
  // Why the device is signed out, when it is not by the user's choice: the keyring locked or silent, else the
  // cause.
  std::optional<std::string> signed_out_text() const;
  // The address the sign-in proposes.
  std::optional<std::string> last_address() const;

  // Reads the stored session: the address and what goes with it at once, the token from the keyring in the
  // background, and only with the token the account's address, app token and awaited review. Without an
  // address the keyring is not asked. A keyring that gives no answer changes nothing stored.
  void restore();
  // While the keyring is locked: asks it to unlock with its own prompt, then reads the stored session again.
  void unlock_keyring();
  // A request that makes a session (sign-in, sign-up, reset), made to save the session's token in the
  // keyring on the same background turn: a keyring that waits its limit never holds the main thread. A
  // locked keyring is asked to unlock, with its prompt. A token the keyring does not take turns the result
  // into the `keyring_locked` error when it stayed locked, else `keyring_refused`.
  using SessionRequest =
      std::function<core_services::CloudResult<Session>(const core_services::AccountClient&)>;
  SessionRequest saving_token(SessionRequest request) const;
  // Keeps a new session whose token the keyring took, whose first pass waits for its review.
  void keep(const Session& session);
  // Copies the account's fields, or clears them without one; the last address stays.
  void apply(const std::optional<Account>& account);
  // Ends the session on this device; the collections stay.
  void end();
  // The service ended the session: the cause is kept for the screens and the next launch.
  void ended_by_service(SignOutCause cause);
  void set_awaiting_review(bool awaiting);

  // Asks for the code sent to the new address (the address dialog's first step).
  void request_address_code(std::string address, std::string password, Done done);
  void change_address(std::string to, std::string code, Done done);
  void change_password(std::string current, std::string to, Done done);
  // Never fails; a pass follows whatever came of it.
  void remove_device(std::string id, std::function<void()> done = {});
  // Empty on any failure or without a session.
  void load_devices(std::function<void(std::vector<AccountDevice>)> done);
  // The account read again and applied; `done` (may be empty) gets the failure, which changes nothing.
  // Nothing is sent without a session.
  void read_account(Done done = {});
  // What the account holds before a newly connected device's first pass: the account read again and
  // applied, then its list of collections read into a throw-away base of the "importing" folder.
  void preview_account(std::function<void(std::expected<AccountListing, CloudError>)> done);

  // The sentence of a failed account request, chosen by the error's code.
  static std::string server_error_text(const CloudError& error);
  // The same, worded for a person waiting in front of a dialog when no answer came.
  static std::string connect_failure_text(const CloudError& error);

 private:
  // Without a session, `done` gets the refusal on the main queue and nothing is sent.
  bool refuse_without_session(const Done& done) const;
  // Reads the token of the stored session for the address `email`, in the item's keyring queue.
  void read_token(const std::string& email, bool unlock_first = false);
  // The keyring's answer for the address `email` that the stored session names.
  void token_read(const std::string& email,
                  const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer);

  const AccountContext& context_;
  Hooks hooks_;
  // The session's keyring item: every read, write and removal of it takes its turn in its queue.
  std::string item_account() const { return "session." + context_.setup.device_id; }
  std::shared_ptr<KeyringQueue> item_;
  std::optional<std::string> token_;
  std::optional<std::string> email_;
  std::optional<std::int64_t> device_limit_;
  std::optional<ImagesUse> images_use_;
  std::optional<std::string> app_account_token_;
  std::optional<SignOutCause> sign_out_cause_;
  bool awaiting_review_ = false;
  KeyringAnswer keyring_ = KeyringAnswer::answered;
  // The read of the stored token (or the unlocking before it), while it runs, and the next read while the
  // keyring is locked or silent: a session kept or ended meanwhile cancels them.
  Delayed reading_;
  Delayed retry_;
  bool unlocking_ = false;
  int connect_dialogs_ = 0;
};

}  // namespace quillex::app
