// The session of this device, its record of the account, the requests that need it, and the sentences of
// failed requests.
#include "Quillex5/model/account/account_session.hpp"

#include <array>
#include <filesystem>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/keyring_queue.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace {

using core_services::AccountClient;
using core_services::CloudResult;
using core_services::Keychain;

// The answer to requests asked without a token. It uses the code of a refused session, so
// `server_error_text` gives it the sentence of an ended session.
CloudError unauthenticated() { return CloudError::of("unauthenticated", 401); }

using TokenAnswer = std::expected<std::optional<std::string>, Keychain::NoAnswer>;

}  // namespace

// The inverse of `raw_of`. These strings are stored under ".reason", so both functions must change
// together, and a renamed one would no longer be recognised in existing defaults: an unknown
// string reads as no cause.
std::optional<AccountSession::SignOutCause> AccountSession::cause_of(std::string_view raw) {
  if (raw == "removed") return SignOutCause::removed;
  if (raw == "ended") return SignOutCause::ended;
  if (raw == "accountDeleted") return SignOutCause::account_deleted;
  return std::nullopt;
}

std::string_view AccountSession::raw_of(SignOutCause cause) {
  switch (cause) {
    case SignOutCause::removed:
      return "removed";
    case SignOutCause::ended:
      return "ended";
    case SignOutCause::account_deleted:
      return "accountDeleted";
  }
  return "";
}

AccountSession::AccountSession(const AccountContext& context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)), item_(keyring_queue(keychain_service, item_account())) {}

// Brings back what the defaults hold, in an order that matters: the cause of the last sign-out
// first, then the address, which tells whether there is a token to look for. Without an address
// all is settled here, with no keyring call and no `restored` hook; with one, the rest waits for
// `token_read`.
void AccountSession::restore() {
  const core_services::Preferences& defaults = *context_.setup.defaults;
  const std::optional<std::string> reason = defaults.text(context_.key(".reason"));
  sign_out_cause_ = reason ? cause_of(*reason) : std::nullopt;
  notices_.note(SessionChange::Account);
  // The bare key, without a suffix, holds the address. `apply` writes it for an account and
  // removes it at sign-out.
  const std::optional<std::string> email = defaults.text(context_.key());
  if (!email) {
    app_account_token_ = defaults.text(context_.key(".appAccountToken"));
    set_awaiting_review(defaults.boolean(context_.key(".review")).value_or(false));
    return;
  }
  // The keyring may wait for its limit (a locked or stuck one): the windows come first.
  keyring_ = KeyringAnswer::asked;
  read_token(*email);
}

// Reads the token on the background runner, in the order of the item's queue, and gives the answer
// to `token_read` on the main queue. With `unlock_first` the keyring is asked to unlock just
// before.
void AccountSession::read_token(const std::string& email, bool unlock_first) {
  const std::string account = item_account();
  // One read at a time: a restore asked again replaces the read under way and the one planned.
  reading_.cancel();
  retry_.cancel();
  // A fresh task is needed, since the one just cancelled would cancel the new read as well.
  reading_ = new_task();
  // An unlocking's prompt may stay long: the item's other keyring calls wait behind it, as they would fail.
  hand_off(
      in_order(context_.setup.scheduling, item_), context_.owner(), reading_,
      [account, unlock_first] {
        // Its result is not needed: if the unlocking was declined, the look-up that follows
        // reports the keyring as still locked.
        if (unlock_first) Keychain::unlock(keychain_service, account);
        return Keychain::look_up(keychain_service, account);
      },
      [this, email](const TokenAnswer& answer) {
        const NoticeHold held = hold();
        // Whatever the answer, the prompt is over, so another unlocking may be asked for.
        if (replace_value(unlocking_, false)) notices_.note(SessionChange::Account);
        token_read(email, answer);
      });
}

// Acts only on a keyring found locked, with no unlocking under way and a stored address. Asking
// again while the prompt is open therefore does nothing.
void AccountSession::unlock_keyring() {
  const std::optional<std::string> email = context_.setup.defaults->text(context_.key());
  if (keyring_ != KeyringAnswer::locked || unlocking_ || !email) return;
  unlocking_ = true;
  notices_.note(SessionChange::Account);
  read_token(*email, true);
}

// Tells apart a keyring that gave no answer, which leads to another try later, from one that
// answered, even if it holds no token. Only the second settles the session and calls `restored`.
void AccountSession::token_read(const std::string& email, const TokenAnswer& answer) {
  const NoticeHold held = hold();
  if (!answer) {
    // Signed out for now, with nothing stored touched: the keys and the item wait for a keyring that
    // answers, read again until it does.
    const KeyringAnswer said = answer.error().locked ? KeyringAnswer::locked : KeyringAnswer::silent;
    // Noted only when the state differs, so a keyring that stays locked through many tries does
    // not stir observers each time.
    if (replace_value(keyring_, said)) notices_.note(SessionChange::Account);
    // The later try does not ask for an unlocking, so that prompt comes only through
    // `unlock_keyring`. The handle is kept so that `keep` and `end` can call the try off.
    retry_ = context_.after(keyring_retry, [this, email] { read_token(email); });
    return;
  }
  notices_.note(SessionChange::Account);
  const core_services::Preferences& defaults = *context_.setup.defaults;
  keyring_ = KeyringAnswer::answered;
  // Set only together with the token: until the keyring answers, the address stays in the defaults
  // and the session has none.
  email_ = email;
  // May be empty after a good answer, when the keyring has no such item. The address is then
  // known, but requests that need a token are refused.
  token_ = *answer;
  app_account_token_ = defaults.text(context_.key(".appAccountToken"));
  set_awaiting_review(defaults.boolean(context_.key(".review")).value_or(false));
  hooks_.restored();
}

// Wraps a request that yields a session so that it succeeds only once its token is in the keyring;
// a failed store becomes the request's error. The wrapper runs off the main thread, so it captures
// copies and not `this`.
AccountSession::SessionRequest AccountSession::saving_token(SessionRequest request) const {
  // The write's turn is taken now: a sign-out asked while the request runs is not undone by its token.
  return [request = std::move(request), item = item_, turn = item_->next_turn(),
          account = item_account()](const AccountClient& client) {
    core_services::CloudResult<Session> session = request(client);
    if (!session) return session;
    // Starts as a failure that only an actual store replaces. A lost turn leaves it so, which is
    // why `in_turn` is tested first below.
    std::expected<void, Keychain::NoAnswer> saved = std::unexpected(Keychain::NoAnswer{});
    bool in_turn = true;
    // The locals are captured by reference and read right afterwards, so this call has to finish
    // before it returns.
    item->call_here([&] {
      in_turn = item->in_turn(turn, [&] {
        const auto store = [&] {
          return Keychain::store(session->token, keychain_service, account, shared_texts::app_name());
        };
        saved = store();
        // The person signing in is there to answer the keyring's own prompt.
        if (!saved && saved.error().locked && Keychain::unlock(keychain_service, account)) saved = store();
      });
    });
    // A later turn has been taken, so the token was not stored, and the session the service gave
    // is dropped in favour of an error.
    if (!in_turn)
      return core_services::CloudResult<Session>(std::unexpect, CloudError::of(signed_out_meanwhile, 0));
    if (!saved) {
      return core_services::CloudResult<Session>(
          std::unexpect, CloudError::of(saved.error().locked ? keyring_locked : keyring_refused, 0));
    }
    return session;
  };
}

// Takes over a session whose token is expected to be in the keyring already: this writes the
// members and the defaults, not the keyring.
void AccountSession::keep(const Session& session) {
  // The passes views read start again with the session they follow.
  const NoticeHold held = hold();
  // A read still under way would bring the answer for the earlier session and overwrite the new
  // token; a planned one would do so later.
  reading_.cancel();
  retry_.cancel();
  // The cancelled read is the one that would have lowered this flag. Left raised, it would block
  // every later `unlock_keyring`.
  unlocking_ = false;
  keyring_ = KeyringAnswer::answered;
  token_ = session.token;
  apply(session.account);
  // A new session settles the last one's end, so its cause goes from memory and from the defaults;
  // otherwise the next `restore` would bring it back.
  sign_out_cause_ = std::nullopt;
  context_.setup.defaults->remove(context_.key(".reason"));
  set_awaiting_review(true);
  // Called last, so that the hook finds the token, the account and the review flag already in
  // place.
  hooks_.started();
}

// Copies the account's record into the members and the defaults, or clears them when there is
// none. The token is not touched: `keep`, `end` and `token_read` see to it.
void AccountSession::apply(const std::optional<Account>& account) {
  const std::optional<std::string> last = account ? std::optional<std::string>(account->email) : email_;
  if (last) context_.setup.defaults->set_text(context_.key(".last"), *last);
  email_ = account ? std::optional<std::string>(account->email) : std::nullopt;
  device_limit_ = account ? std::optional<std::int64_t>(account->device_limit) : std::nullopt;
  images_use_ = account ? account->images : std::nullopt;
  app_account_token_ = account ? account->app_account_token : std::nullopt;
  context_.save_text("", email_);
  context_.save_text(".appAccountToken", app_account_token_);
  notices_.note(SessionChange::Account);
}

// Ends the session on this device at once, without waiting for the keyring. `sign_out_cause_` is
// left alone, so a cause given by `ended_by_service` outlasts this call, whichever of the two
// comes first.
void AccountSession::end() {
  const NoticeHold held = hold();
  // Otherwise a read that answers after the sign-out would put the address and the token back.
  reading_.cancel();
  retry_.cancel();
  unlocking_ = false;
  keyring_ = KeyringAnswer::answered;
  set_awaiting_review(false);
  // A keyring that does not answer keeps the item, which nothing reads without the address cleared here.
  item_->queue(context_.setup.scheduling.background,
               [item = item_, turn = item_->next_turn(), account = item_account()] {
                 item->in_turn(turn, [&] { Keychain::remove(keychain_service, account); });
               });
  token_.reset();
  // Clears the stored address as well, so the next `restore` finds nobody signed in and does not
  // ask the keyring.
  apply(std::nullopt);
}

// Records why the session ended but does not end it. The cause goes into the defaults so that its
// sentence is still there after a restart, until `keep` removes it.
void AccountSession::ended_by_service(SignOutCause cause) {
  sign_out_cause_ = cause;
  context_.setup.defaults->set_text(context_.key(".reason"), std::string(raw_of(cause)));
  notices_.note(SessionChange::Account);
}

// The default is written each time, so it exists even when the value is unchanged; observers hear
// only of a real change.
void AccountSession::set_awaiting_review(bool awaiting) {
  const bool differs = replace_value(awaiting_review_, awaiting);
  context_.setup.defaults->set_boolean(context_.key(".review"), awaiting);
  if (differs) notices_.note(SessionChange::Review);
}

std::optional<std::string> AccountSession::sign_out_cause_text() const {
  if (!sign_out_cause_) return std::nullopt;
  switch (*sign_out_cause_) {
    case SignOutCause::removed:
      return phrases::text("sync.removedReason");
    case SignOutCause::ended:
      return phrases::text("sync.sessionEndedReason");
    case SignOutCause::account_deleted:
      return phrases::text("ios.deleteAccountDone");
  }
  return std::nullopt;
}

// The keyring's state goes before any cause: while it is silent or locked, the device merely looks
// signed out and the session may still come back. A keyring asked but not yet heard from gives no
// sentence of its own.
std::optional<std::string> AccountSession::signed_out_text() const {
  if (keyring_ == KeyringAnswer::silent) return phrases::text("sync.keyringSilent");
  if (keyring_ == KeyringAnswer::locked) return phrases::text("sync.keyringLocked");
  return sign_out_cause_text();
}

// The stored address serves after a sign-out and also while the keyring has not answered, when
// `email_` is still empty.
std::optional<std::string> AccountSession::last_address() const {
  if (email_) return email_;
  return context_.setup.defaults->text(context_.key(".last"));
}

// True means that the refusal is on its way and the caller must return without sending. `done` is
// posted, so it runs after the caller has returned, as it would for a request that was sent.
bool AccountSession::refuse_without_session(const Done& done) const {
  if (token_) return false;
  context_.post([done] { done(unauthenticated()); });
  return true;
}

// The token is copied into the request by `send`, so a sign-out while it runs does not alter what
// it carries.
void AccountSession::request_address_code(std::string address, std::string password, Done done) {
  if (refuse_without_session(done)) return;
  context_.send<CloudResult<void>>(
      token_,
      [address = std::move(address), password = std::move(password)](const AccountClient& client) {
        return client.email_change_code(address, password);
      },
      [done = std::move(done)](CloudResult<void> result) { done(AccountContext::failure_of(result)); });
}

void AccountSession::change_address(std::string to, std::string code, Done done) {
  if (refuse_without_session(done)) return;
  context_.send<CloudResult<Account>>(
      token_,
      [to = std::move(to), code = std::move(code)](const AccountClient& client) {
        return client.change_email(to, code);
      },
      [this, done = std::move(done)](CloudResult<Account> account) {
        if (!account) return done(account.error());
        // Applied before the note and `done`, so both find the new address in the session and in
        // the defaults.
        apply(*account);
        hooks_.note(phrases::filled("connect.addressChanged", {{"email", account->email}}));
        done(std::nullopt);
      });
}

void AccountSession::change_password(std::string current, std::string to, Done done) {
  if (refuse_without_session(done)) return;
  context_.send<CloudResult<void>>(
      token_,
      [current = std::move(current), to = std::move(to)](const AccountClient& client) {
        return client.change_password(current, to);
      },
      [this, done = std::move(done)](CloudResult<void> result) {
        if (result) hooks_.note(phrases::text("connect.passwordChanged"));
        done(AccountContext::failure_of(result));
      });
}

// The outcome is not passed on: the hook and `done` run after a failure as well, and callers read
// the list again to learn what happened. Without a session `done` alone runs, posted.
void AccountSession::remove_device(std::string id, std::function<void()> done) {
  if (!token_) {
    if (done) context_.post(std::move(done));
    return;
  }
  context_.send<CloudResult<void>>(
      token_, [id = std::move(id)](const AccountClient& client) { return client.remove_device(id); },
      [this, done = std::move(done)](CloudResult<void>) {
        hooks_.device_removed();
        if (done) done();
      });
}

// An empty list stands for no session and for a failed request alike; `done` cannot tell them
// apart.
void AccountSession::load_devices(std::function<void(std::vector<AccountDevice>)> done) {
  if (!token_) {
    context_.post([done = std::move(done)] { done({}); });
    return;
  }
  context_.send<CloudResult<std::vector<AccountDevice>>>(
      token_, [](const AccountClient& client) { return client.list_devices(); },
      [done = std::move(done)](CloudResult<std::vector<AccountDevice>> devices) {
        done(devices ? std::move(*devices) : std::vector<AccountDevice>{});
      });
}

// Fetches the account's record and, from the same answer, sets the service clock. `done` may be
// empty here, unlike in the requests above.
void AccountSession::read_account(Done done) {
  if (!token_) {
    // Tested first because `refuse_without_session` would post the empty function and call it.
    if (done) refuse_without_session(done);
    return;
  }
  struct Heard {
    Account account;
    std::optional<std::int64_t> date;
  };
  // The service's clock is heard before every pass, so that the marks it sends are set right.
  const std::shared_ptr<ServiceClock> clock = context_.setup.service_clock;
  // Taken before the request leaves. Together with the moment taken on its answer it encloses the
  // time at which the service gave its date.
  const ServiceClock::Moment asked = clock ? clock->moment() : ServiceClock::Moment{};
  context_.send<CloudResult<Heard>>(
      token_,
      [](const AccountClient& client) -> CloudResult<Heard> {
        CloudResult<Account> account = client.get_account();
        if (!account) return std::unexpected(std::move(account.error()));
        // The date is asked of the client that made the request, and after it, since it comes with
        // the answer.
        return Heard{std::move(*account), client.service_date()};
      },
      [this, clock, asked, done = std::move(done)](CloudResult<Heard> heard) {
        if (heard) {
          if (clock && heard->date) clock->heard(*heard->date, asked, clock->moment());
          apply(heard->account);
        }
        if (done) done(heard ? std::nullopt : std::optional<CloudError>(heard.error()));
      });
}

// Reads the account first, then has the core preview it with a database path of its own. An error
// of the first step ends it there.
void AccountSession::preview_account(std::function<void(std::expected<AccountListing, CloudError>)> done) {
  using Listing = std::expected<AccountListing, CloudError>;
  if (!token_) {
    context_.post([done = std::move(done)] { done(std::unexpected(unauthenticated())); });
    return;
  }
  read_account([this, done = std::move(done)](std::optional<CloudError> error) {
    if (error) return done(std::unexpected(*error));
    // Looked up after the answer, as the weakly held library may have gone meanwhile. A missing
    // library and a missing service give the same code.
    const std::shared_ptr<Library> library = context_.library.lock();
    const std::optional<AccountContext::Service> service = context_.service();
    if (!library || !service) return done(std::unexpected(CloudError::of(AccountContext::no_service, 0)));
    const std::filesystem::path folder = std::filesystem::path(library->data_folder()) / "importing";
    std::error_code refused;
    // An existing folder counts as success, so only a real failure sets `refused`, whose message
    // goes along with the error.
    std::filesystem::create_directories(folder, refused);
    if (refused) {
      CloudError failure = CloudError::of(CloudError::unexpected, 0);
      failure.message = refused.message();
      return done(std::unexpected(failure));
    }
    const std::string apart =
        (folder / ("account-" + platform_text::uppercased(uuid::new_()) + ".sqlite")).string();
    // Both members were refreshed by `read_account` just before. The address is used when the
    // account has no token of this kind.
    const std::string key = app_account_token_.value_or(email_.value_or(""));
    // Everything the work needs is copied in, because it runs on the thread of the core's calls
    // while the members belong to the main thread.
    context_.core_call<Listing>(
        [service = *service, token = token_, apart, device = context_.setup.device_id, key] {
          return core_services::core_sync::preview(service.address, token, service.transport, apart, device,
                                                   key);
        },
        [done](Listing listing) { done(std::move(listing)); });
  });
}

std::string AccountSession::server_error_text(const CloudError& error) {
  // Codes that share a row give its sentence alike; an empty key is the password rule's phrase.
  struct Row {
    // A row that names one code leaves the second view empty.
    std::array<std::string_view, 2> codes;
    std::string_view key;
  };
  static const Row kRows[] = {
      {{"network"}, "sync.errorNetwork"},
      {{"credentials_invalid"}, "sync.errorCredentials"},
      {{"rate_limited"}, "sync.errorRateLimited"},
      {{"device_limit"}, "sync.errorDeviceLimit"},
      {{"email_taken"}, "sync.errorEmailTaken"},
      {{"password_invalid"}, ""},
      {{"password_common"}, "signup.errorPasswordCommon"},
      {{"code_invalid"}, "signup.errorCode"},
      {{"code_expired"}, "signup.errorCodeExpired"},
      {{"code_attempts_exceeded"}, "signup.errorCodeAttempts"},
      {{"unauthenticated", "device_removed"}, "sync.errorSessionEnded"},
      {{"journal_limit"}, "sync.errorJournalLimit"},
      {{"batch_too_large"}, "sync.errorBatchTooLarge"},
      {{AccountContext::no_service}, "sync.noService"},
      {{keyring_refused}, "sync.keychainFailed"},
      {{keyring_locked}, "sync.keyringLockedSave"},
  };
  for (const Row& row : kRows) {
    // "device_removed" differs from its row's first code but equals the second, so the row is
    // taken. The test for an empty second code keeps an error without a code from matching the
    // first one-code row; it falls through to the general sentence.
    if (row.codes[0] != error.code && (row.codes[1].empty() || row.codes[1] != error.code)) continue;
    if (row.key.empty()) {
      const cloud_config::AccountLimits& limits = cloud_config::account_limits();
      return phrases::signup_error_password(std::to_string(limits.password_min_length),
                                            std::to_string(limits.password_max_length));
    }
    return phrases::text(row.key);
  }
  // A code without a row is shown as it stands inside the general sentence, so a new code of the
  // service still gives a readable text.
  return phrases::filled("sync.errorRefused", {{"code", error.code}});
}

// Replaces the sentence for a network failure alone, for the dialogs; every other code goes
// through the shared table.
std::string AccountSession::connect_failure_text(const CloudError& error) {
  if (error.code == CloudError::network) return phrases::text("connect.networkFailed");
  return server_error_text(error);
}

}  // namespace quillex::app
