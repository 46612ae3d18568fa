#include "Quillex5/model/account/cloud_sync.hpp"

#include <array>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

namespace {

using core_services::AccountClient;
using core_services::CloudResult;
using core_services::Keychain;

constexpr std::size_t kLongestDeviceName = 64;

// An address as typed, the way it is sent and compared: trimmed of white space and lower-cased.
std::string typed_address(std::string_view typed) {
  return platform_text::lowercased(platform_text::trim_whitespace(typed));
}

}  // namespace

std::optional<CloudSync::SignOutCause> CloudSync::cause_of(std::string_view raw) {
  if (raw == "removed") return SignOutCause::removed;
  if (raw == "ended") return SignOutCause::ended;
  if (raw == "accountDeleted") return SignOutCause::account_deleted;
  return std::nullopt;
}

std::string_view CloudSync::raw_of(SignOutCause cause) {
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

CloudSync::CloudSync(Setup setup) : setup_(std::move(setup)) {}

std::string CloudSync::key(std::string_view suffix) const {
  return "cloudEmail." + setup_.device_id + std::string(suffix);
}

void CloudSync::save_text(std::string_view suffix, const std::optional<std::string>& value) {
  if (value) {
    setup_.defaults->set_text(key(suffix), *value);
  } else {
    setup_.defaults->remove(key(suffix));
  }
}

void CloudSync::restore() {
  email_ = setup_.defaults->text(key());
  // Without an address no session is restored: the keyring, which may be slow to answer, is not asked.
  token_ = email_ ? Keychain::read(keychain_service, "session." + setup_.device_id) : std::nullopt;
  app_account_token_ = setup_.defaults->text(key(".appAccountToken"));
  last_sync_ = setup_.defaults->text(key(".lastSync"));
  trouble_since_ = setup_.defaults->text(key(".troubleSince"));
  const std::optional<std::string> reason = setup_.defaults->text(key(".reason"));
  sign_out_cause_ = reason ? cause_of(*reason) : std::nullopt;
  set_awaiting_review(setup_.defaults->boolean(key(".review")).value_or(false));
  if (token_ && email_) {
    state_ = State{Status::idle, {}};
    if (!awaiting_review_) {
      start_monitoring();
      sync_now(false);
    }
  } else {
    state_ = State{Status::signed_out, {}};
  }
  changed.notify();
}

bool CloudSync::store(const Session& session) {
  if (!Keychain::save(session.token, keychain_service, "session." + setup_.device_id,
                      shared_texts::app_name())) {
    return false;
  }
  token_ = session.token;
  apply(session.account);
  pending_known_ = false;
  state_ = State{Status::idle, {}};
  failures_ = 0;
  set_trouble_since(std::nullopt);
  sign_out_cause_ = std::nullopt;
  setup_.defaults->remove(key(".reason"));
  refused_devices_.clear();
  set_awaiting_review(true);
  changed.notify();
  return true;
}

void CloudSync::apply(const std::optional<Account>& account) {
  const std::optional<std::string> last = account ? std::optional<std::string>(account->email) : email_;
  if (last) setup_.defaults->set_text(key(".last"), *last);
  email_ = account ? std::optional<std::string>(account->email) : std::nullopt;
  device_limit_ = account ? std::optional<std::int64_t>(account->device_limit) : std::nullopt;
  images_use_ = account ? account->images : std::nullopt;
  app_account_token_ = account ? account->app_account_token : std::nullopt;
  save_text("", email_);
  save_text(".appAccountToken", app_account_token_);
}

void CloudSync::sign_out() {
  set_awaiting_review(false);
  Keychain::remove(keychain_service, "session." + setup_.device_id);
  token_.reset();
  due_.cancel();
  retry_.cancel();
  front_beat_.cancel();
  heartbeat_.cancel();
  monitoring_ = false;
  retry_at_.reset();
  deadline_.reset();
  compared_at_.clear();
  images_only_small_.clear();
  images_busy_since_.reset();
  server_busy_ = false;
  apply(std::nullopt);
  has_pending_changes_ = false;
  state_ = State{Status::signed_out, {}};
  changed.notify();
}

void CloudSync::show(std::string note) {
  note_ = std::move(note);
  note_end_.cancel();
  note_end_ = setup_.scheduling.main->after(Milliseconds(note_milliseconds), [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self || !self->note_) return;
    self->note_.reset();
    self->changed.notify();
  });
  changed.notify();
}

void CloudSync::set_trouble_since(std::optional<std::string> instant) {
  trouble_since_ = std::move(instant);
  save_text(".troubleSince", trouble_since_);
}

void CloudSync::set_awaiting_review(bool awaiting) {
  awaiting_review_ = awaiting;
  setup_.defaults->set_boolean(key(".review"), awaiting);
}

std::optional<std::string> CloudSync::sign_out_cause_text() const {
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

std::optional<std::string> CloudSync::last_address() const {
  if (email_) return email_;
  return setup_.defaults->text(key(".last"));
}

bool CloudSync::is_another_account(std::string_view typed) const {
  if (!has_collections_ || !has_collections_()) return false;
  const std::optional<std::string> known = email_ ? email_ : setup_.defaults->text(key(".last"));
  if (!known) return false;
  return !platform_text::equal(typed_address(typed), *known);
}

std::string CloudSync::service_language() {
  return phrases::locale().language.starts_with("fr") ? "fr" : "en";
}

DeviceRegistration CloudSync::registration_of(const std::string& device_id, std::string_view computer_name) {
  const std::string_view name = platform_text::prefix(computer_name, kLongestDeviceName);
  return DeviceRegistration{device_id, name.empty() ? "Linux" : std::string(name), "linux"};
}

template <class Result>
void CloudSync::send(bool with_token, std::function<Result(const AccountClient&)> work,
                     std::function<void(Result)> then) {
  const std::optional<std::string> address = cloud_config::service_address(*setup_.defaults);
  std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup_.defaults);
  if (!address || !transport) {
    CloudError error = CloudError::of(address ? CloudError::network : no_service, 0);
    if (address) error.message = "the certificate authority of the account service cannot be read";
    hand_off(
        setup_.scheduling, weak_from_this(), new_task(), [error] { return Result(std::unexpect, error); },
        std::move(then));
    return;
  }
  const std::optional<std::string> token = with_token ? token_ : std::nullopt;
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [address = *address, token, transport, work = std::move(work)] {
        const AccountClient client(address, token, *transport);
        return work(client);
      },
      std::move(then));
}

void CloudSync::sign_in(std::string address, std::string password, std::optional<std::string> replacing,
                        std::function<void()> done) {
  ++signing_in_;
  sign_in_error_.reset();
  changed.notify();
  const DeviceRegistration device = registration_of(setup_.device_id, setup_.computer_name);
  send<CloudResult<Session>>(
      false,
      [email = typed_address(address), password = std::move(password), device,
       replacing](const AccountClient& client) { return client.login(email, password, device, replacing); },
      [this, done = std::move(done)](CloudResult<Session> session) {
        if (session) {
          if (!store(*session)) sign_in_error_ = phrases::text("sync.keychainFailed");
        } else {
          sign_in_error_ = connect_failure_text(session.error());
          refused_devices_ = session.error().devices.value_or(std::vector<AccountDevice>{});
        }
        --signing_in_;
        changed.notify();
        if (done) done();
      });
}

namespace {

// A new session's answer stored, or the error to give back.
std::optional<CloudError> kept(CloudSync& cloud, const CloudResult<Session>& session) {
  if (!session) return session.error();
  if (!cloud.store(*session)) return CloudError::of(CloudError::unexpected, 0);
  return std::nullopt;
}

std::optional<CloudError> failure_of(const CloudResult<void>& result) {
  return result ? std::nullopt : std::optional<CloudError>(result.error());
}

CloudError unauthenticated() { return CloudError::of("unauthenticated", 401); }

}  // namespace

void CloudSync::sign_up(std::string address, std::string password, Done done) {
  const DeviceRegistration device = registration_of(setup_.device_id, setup_.computer_name);
  send<CloudResult<Session>>(
      false,
      [address = std::move(address), password = std::move(password), device, lang = service_language()](
          const AccountClient& client) { return client.sign_up(address, password, lang, device, false); },
      [this, done = std::move(done)](CloudResult<Session> session) { done(kept(*this, session)); });
}

void CloudSync::reset_password(std::string address, std::string code, std::string password, Done done) {
  const DeviceRegistration device = registration_of(setup_.device_id, setup_.computer_name);
  send<CloudResult<Session>>(
      false,
      [address = std::move(address), code = std::move(code), password = std::move(password), device](
          const AccountClient& client) { return client.reset_password(address, code, password, device); },
      [this, done = std::move(done)](CloudResult<Session> session) { done(kept(*this, session)); });
}

void CloudSync::request_password_code(std::string address, Done done) {
  send<CloudResult<void>>(
      false,
      [address = std::move(address)](const AccountClient& client) {
        return client.forgot_password_code(address);
      },
      [done = std::move(done)](CloudResult<void> result) { done(failure_of(result)); });
}

void CloudSync::verify_password_code(std::string address, std::string code, Done done) {
  send<CloudResult<void>>(
      false,
      [address = std::move(address), code = std::move(code)](const AccountClient& client) {
        return client.verify_password_code(address, code);
      },
      [done = std::move(done)](CloudResult<void> result) { done(failure_of(result)); });
}

void CloudSync::request_address_code(std::string address, std::string password, Done done) {
  if (!token_) {
    setup_.scheduling.main->post([done = std::move(done)] { done(unauthenticated()); });
    return;
  }
  send<CloudResult<void>>(
      true,
      [address = std::move(address), password = std::move(password)](const AccountClient& client) {
        return client.email_change_code(address, password);
      },
      [done = std::move(done)](CloudResult<void> result) { done(failure_of(result)); });
}

void CloudSync::change_address(std::string to, std::string code, Done done) {
  if (!token_) {
    setup_.scheduling.main->post([done = std::move(done)] { done(unauthenticated()); });
    return;
  }
  send<CloudResult<Account>>(
      true,
      [to = std::move(to), code = std::move(code)](const AccountClient& client) {
        return client.change_email(to, code);
      },
      [this, done = std::move(done)](CloudResult<Account> account) {
        if (!account) return done(account.error());
        apply(*account);
        show(phrases::filled("connect.addressChanged", {{"email", account->email}}));
        done(std::nullopt);
      });
}

void CloudSync::change_password(std::string current, std::string to, Done done) {
  if (!token_) {
    setup_.scheduling.main->post([done = std::move(done)] { done(unauthenticated()); });
    return;
  }
  send<CloudResult<void>>(
      true,
      [current = std::move(current), to = std::move(to)](const AccountClient& client) {
        return client.change_password(current, to);
      },
      [this, done = std::move(done)](CloudResult<void> result) {
        if (result) show(phrases::text("connect.passwordChanged"));
        done(failure_of(result));
      });
}

void CloudSync::remove_device(std::string id, std::function<void()> done) {
  if (!token_) {
    if (done) setup_.scheduling.main->post(std::move(done));
    return;
  }
  send<CloudResult<void>>(
      true, [id = std::move(id)](const AccountClient& client) { return client.remove_device(id); },
      [this, done = std::move(done)](CloudResult<void>) {
        sync_now(false);
        if (done) done();
      });
}

void CloudSync::load_devices(std::function<void(std::vector<AccountDevice>)> done) {
  if (!token_) {
    setup_.scheduling.main->post([done = std::move(done)] { done({}); });
    return;
  }
  send<CloudResult<std::vector<AccountDevice>>>(
      true, [](const AccountClient& client) { return client.list_devices(); },
      [done = std::move(done)](CloudResult<std::vector<AccountDevice>> devices) {
        done(devices ? std::move(*devices) : std::vector<AccountDevice>{});
      });
}

std::string CloudSync::server_error_text(const CloudError& error) {
  // Codes that share a row give its sentence alike; an empty key is the password rule's phrase.
  struct Row {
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
      {{no_service}, "sync.noService"},
  };
  for (const Row& row : kRows) {
    if (row.codes[0] != error.code && (row.codes[1].empty() || row.codes[1] != error.code)) continue;
    if (row.key.empty()) {
      const cloud_config::AccountLimits& limits = cloud_config::account_limits();
      return phrases::signup_error_password(std::to_string(limits.password_min_length),
                                            std::to_string(limits.password_max_length));
    }
    return phrases::text(row.key);
  }
  return phrases::filled("sync.errorRefused", {{"code", error.code}});
}

std::string CloudSync::connect_failure_text(const CloudError& error) {
  if (error.code == CloudError::network) return phrases::text("connect.networkFailed");
  return server_error_text(error);
}

}  // namespace quillex::app

namespace quillex::app {
// The pass reads the account through the same hand-off as the actions.
template void CloudSync::send<core_services::CloudResult<Account>>(
    bool, std::function<core_services::CloudResult<Account>(const AccountClient&)>,
    std::function<void(core_services::CloudResult<Account>)>);
}  // namespace quillex::app
