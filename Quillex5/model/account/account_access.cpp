// Signing in, making an account and resetting a forgotten password.
#include "Quillex5/model/account/account_access.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

namespace {

using core_services::AccountClient;
using core_services::CloudResult;

// Counted in whatever unit platform_text::prefix uses for its length, not necessarily bytes.
constexpr std::size_t kLongestDeviceName = 64;

// An address as typed, the way it is sent and compared: trimmed of white space and lower-cased.
std::string typed_address(std::string_view typed) {
  return platform_text::lowercased(platform_text::trim_whitespace(typed));
}

}  // namespace

AccountAccess::AccountAccess(const AccountContext& context, AccountSession& session)
    : context_(context), session_(session) {}

// The callback is optional: a context that sets none counts as holding no collections, and the
// test before the call keeps an empty std::function from throwing.
bool AccountAccess::holds_collections() const {
  return context_.has_collections && context_.has_collections();
}

// Answers yes only when collections are held, an earlier address is known and the typed one
// differs from it; a missing fact answers no. Only the typed side is normalised here, the known
// one is compared as the session gives it.
bool AccountAccess::is_another_account(std::string_view typed) const {
  if (!holds_collections()) return false;
  const std::optional<std::string> known = session_.last_address();
  if (!known) return false;
  return !platform_text::equal(typed_address(typed), *known);
}

std::string AccountAccess::service_language() {
  // A language such as "fr" or "fr_CA" gives "fr"; any other, "de" for instance, falls back to
  // "en".
  return phrases::locale().language.starts_with("fr") ? "fr" : "en";
}

DeviceRegistration AccountAccess::registration_of(const std::string& device_id,
                                                  std::string_view computer_name) {
  const std::string_view name = platform_text::prefix(computer_name, kLongestDeviceName);
  return DeviceRegistration{device_id, name.empty() ? "Linux" : std::string(name), "linux"};
}

// The shared end of signing in, signing up and resetting a password. An error is handed back with
// nothing changed; a session is kept and gives nullopt, which callers read as success.
std::optional<CloudError> AccountAccess::kept(const CloudResult<Session>& session) {
  if (!session) return session.error();
  session_.keep(*session);
  // A session makes the devices listed by an earlier refusal out of date. The notice goes out only
  // if there was a list to clear.
  if (!refused_devices_.empty()) {
    refused_devices_.clear();
    notices_.note(AccessChange::Refused);
  }
  return std::nullopt;
}

void AccountAccess::sign_in(std::string address, std::string password, std::optional<std::string> replacing,
                            std::function<void()> done) {
  // A count and not a flag, so that overlapping attempts add up: two started give 2, and the first
  // answer leaves 1, still signing in.
  ++signing_in_;
  sign_in_error_.reset();
  notices_.note(AccessChange::Signing);
  const DeviceRegistration device = registration_of(context_.setup.device_id, context_.setup.computer_name);
  context_.send<CloudResult<Session>>(
      std::nullopt,
      session_.saving_token([email = typed_address(address), password = std::move(password), device,
                             replacing](const AccountClient& client) {
        return client.login(email, password, device, replacing);
      }),
      [this, done = std::move(done)](CloudResult<Session> session) {
        {
          // The inner block releases the hold before done is called, once the error, the devices
          // and the count are all settled.
          const NoticeHold held = hold();
          if (session) {
            // The result can be dropped: with a session present it is always nullopt.
            kept(session);
          } else if (session.error().code == AccountSession::signed_out_meanwhile) {
            // Signed out as the user asked after: nothing failed.
          } else if (session.error().code == AccountSession::keyring_refused) {
            sign_in_error_ = phrases::text("sync.keychainFailed");
          } else {
            sign_in_error_ = AccountSession::connect_failure_text(session.error());
            // An error without a device list empties the old one, so devices from a previous
            // refusal never stand beside a new error.
            refused_devices_ = session.error().devices.value_or(std::vector<AccountDevice>{});
            notices_.note(AccessChange::Refused);
          }
          // Lowered on every outcome, and before the notice, so whoever reads the count on hearing
          // it finds this attempt gone.
          --signing_in_;
          notices_.note(AccessChange::Signing);
        }
        // Here done may be empty; the other requests call theirs unchecked and need a real
        // function.
        if (done) done();
      });
}

void AccountAccess::sign_up(std::string address, std::string password, Done done) {
  const DeviceRegistration device = registration_of(context_.setup.device_id, context_.setup.computer_name);
  context_.send<CloudResult<Session>>(
      std::nullopt,
      session_.saving_token([address = std::move(address), password = std::move(password), device,
                             lang = service_language()](const AccountClient& client) {
        return client.sign_up(address, password, lang, device, false);
      }),
      [this, done = std::move(done)](CloudResult<Session> session) { done(kept(session)); });
}

// Success yields a session, so a reset also signs the user in through kept.
void AccountAccess::reset_password(std::string address, std::string code, std::string password, Done done) {
  const DeviceRegistration device = registration_of(context_.setup.device_id, context_.setup.computer_name);
  context_.send<CloudResult<Session>>(
      std::nullopt,
      session_.saving_token([address = std::move(address), code = std::move(code),
                             password = std::move(password), device](const AccountClient& client) {
        return client.reset_password(address, code, password, device);
      }),
      [this, done = std::move(done)](CloudResult<Session> session) { done(kept(session)); });
}

void AccountAccess::request_password_code(std::string address, Done done) {
  context_.send<CloudResult<void>>(
      std::nullopt,
      [address = std::move(address)](const AccountClient& client) {
        return client.forgot_password_code(address);
      },
      [done = std::move(done)](CloudResult<void> result) { done(AccountContext::failure_of(result)); });
}

// Nothing is remembered from a verified code: reset_password has to be given the same code again.
void AccountAccess::verify_password_code(std::string address, std::string code, Done done) {
  context_.send<CloudResult<void>>(
      std::nullopt,
      [address = std::move(address), code = std::move(code)](const AccountClient& client) {
        return client.verify_password_code(address, code);
      },
      [done = std::move(done)](CloudResult<void> result) { done(AccountContext::failure_of(result)); });
}

}  // namespace quillex::app
