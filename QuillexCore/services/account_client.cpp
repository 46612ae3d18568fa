/*
 * Turns each account operation into one JSON request and its answer into a record, an empty
 * success or a `CloudError`. An operation builds its body, `request` sends it and compares the
 * status with the one accepted, and then `decoded` reads the record or `nothing` drops the body.
 * The token is fixed at construction: a session from signing in does not change it, so calls on
 * that account need a client built with the session's token. The only state that changes is the
 * date of the last answer.
 */
#include "QuillexCore/services/account_client.hpp"

#include <cctype>

#include "instant/http_date.hpp"
#include "json/json.hpp"
#include "services/cloud_error.hpp"

namespace quillex::core_services {

namespace {

constexpr std::uint32_t kWaitSeconds = 60;

// One path component: every byte outside the unreserved ones written as %XX.
std::string path_component(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // The unsigned byte is needed twice: `isalnum` is undefined for negative values, and a
    // negative char shifted right would index outside the digits.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      // The high half comes first: '/' is 0x2F, so 2 and 15 give "%2F", and the text "a/b" stays
      // one component as "a%2Fb".
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

// Passes a failed request on unchanged, else parses the body and hands it to `read`. Text that is
// no JSON and JSON the reader refuses end in the same error. Its status is a fixed 200 because the
// callers of this helper accept only 200; one that accepts another status would need it passed in.
template <class T, class Reader>
CloudResult<T> decoded(const CloudResult<std::string>& body, Reader read) {
  if (!body) return std::unexpected(body.error());
  const std::optional<json::Read> parsed = json::parse(*body);
  std::optional<T> record = parsed ? read(*parsed) : std::nullopt;
  if (!record) return std::unexpected(CloudError::of(CloudError::unexpected, 200));
  return std::move(*record);
}

// For operations answered by 204: success is the status alone, and a body that came with it is
// ignored.
CloudResult<void> nothing(const CloudResult<std::string>& body) {
  if (!body) return std::unexpected(body.error());
  return {};
}

// Builds the bodies made of texts only; those with a nested device or a boolean are put together
// in their own method.
json::Value texts(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  json::Object object;
  for (const auto& [key, value] : members) object.emplace(std::string(key), json::Value(value));
  return json::Value(std::move(object));
}

}  // namespace

// The one place where requests leave this client. `path` must already be encoded and have no
// leading slash, and one exact status counts as success: a 200 where 204 is accepted is handled as
// a refusal.
CloudResult<std::string> AccountClient::request(std::string_view method, std::string_view path,
                                                const std::optional<json::Value>& body,
                                                std::uint16_t accepted) const {
  // Trailing slashes are dropped so that exactly one joins the parts: "api/v1/" and "devices" give
  // "api/v1/devices".
  std::string url = base_url_;
  while (!url.empty() && url.back() == '/') url.pop_back();
  boundary::WebRequest request{std::string(method), url + "/" + std::string(path), {}, {}, kWaitSeconds};
  if (body) {
    request.body = json::canonical(*body);
    request.headers.push_back({"Content-Type", "application/json"});
  }
  if (token_) request.headers.push_back({"Authorization", "Bearer " + *token_});
  auto answer = transport_.send(request);
  // Without an answer the error has status 0 and the transport's own message, and the date of an
  // earlier answer is kept.
  if (!answer) {
    CloudError error = CloudError::of(CloudError::network, 0);
    error.message = answer.error().message;
    return std::unexpected(std::move(error));
  }
  // Read before the status is checked, so a refusal tells the service's clock too. An answer
  // without a readable date clears the earlier one. The field is written from const methods
  // without a lock, so one client serves one thread at a time.
  const std::optional<std::string_view> date = boundary::header(answer->headers, "Date");
  service_date_ = date ? instant::http_date(*date) : std::nullopt;
  if (answer->status != accepted) return std::unexpected(boundary::refusal_of(*answer));
  return std::move(answer->body);
}

CloudResult<Session> AccountClient::login(std::string_view email, std::string_view password,
                                          const DeviceRegistration& device,
                                          const std::optional<std::string>& replacing) const {
  json::Object body{{"email", json::Value(email)},
                    {"password", json::Value(password)},
                    {"device", registration_json(device)}};
  // Left out altogether, not sent as null, when no device is to be replaced.
  if (replacing) body.emplace("replacesDevice", json::Value(*replacing));
  return decoded<Session>(request("POST", "auth/login", json::Value(std::move(body)), 200), read_session);
}

CloudResult<Session> AccountClient::sign_up(std::string_view email, std::string_view password,
                                            std::string_view lang, const DeviceRegistration& device,
                                            bool marketing_consent) const {
  const json::Value body = json::object({{"email", json::Value(email)},
                                         {"password", json::Value(password)},
                                         {"lang", json::Value(lang)},
                                         {"device", registration_json(device)},
                                         {"marketingConsent", json::Value(marketing_consent)}});
  return decoded<Session>(request("POST", "signup", body, 200), read_session);
}

CloudResult<void> AccountClient::forgot_password_code(std::string_view email) const {
  return nothing(request("POST", "auth/forgot/code", texts({{"email", email}}), 204));
}

// Sends the code without keeping it: `reset_password` has to be given the same address and code
// again.
CloudResult<void> AccountClient::verify_password_code(std::string_view email, std::string_view code) const {
  return nothing(request("POST", "auth/forgot/verify", texts({{"email", email}, {"code", code}}), 204));
}

// Gives a session as signing in does, which is why the device registers itself here too.
CloudResult<Session> AccountClient::reset_password(std::string_view email, std::string_view code,
                                                   std::string_view password,
                                                   const DeviceRegistration& device) const {
  const json::Value body = json::object({{"email", json::Value(email)},
                                         {"code", json::Value(code)},
                                         {"password", json::Value(password)},
                                         {"device", registration_json(device)}});
  return decoded<Session>(request("POST", "auth/forgot", body, 200), read_session);
}

CloudResult<void> AccountClient::change_password(std::string_view current, std::string_view password) const {
  return nothing(
      request("POST", "account/password", texts({{"current", current}, {"password", password}}), 204));
}

// First step of an address change: the password goes with this request, and `change_email` then
// sends the address with the code and gets the changed account back.
CloudResult<void> AccountClient::email_change_code(std::string_view email, std::string_view password) const {
  return nothing(
      request("POST", "account/email/code", texts({{"email", email}, {"password", password}}), 204));
}

CloudResult<Account> AccountClient::change_email(std::string_view email, std::string_view code) const {
  return decoded<Account>(request("POST", "account/email", texts({{"email", email}, {"code", code}}), 200),
                          read_account);
}

CloudResult<Account> AccountClient::get_account() const {
  return decoded<Account>(request("GET", "account", std::nullopt, 200), read_account);
}

CloudResult<std::vector<AccountDevice>> AccountClient::list_devices() const {
  return decoded<std::vector<AccountDevice>>(request("GET", "devices", std::nullopt, 200), read_device_list);
}

CloudResult<void> AccountClient::remove_device(std::string_view id) const {
  // The id is the one path part that is not a literal, so it is encoded: a slash or question mark
  // in it would otherwise change which address is called.
  return nothing(request("DELETE", "devices/" + path_component(id), std::nullopt, 204));
}

CloudResult<void> AccountClient::deletion_code() const {
  return nothing(request("POST", "account/delete/code", std::nullopt, 204));
}

// Takes the code that `deletion_code` asks the service for; the two requests share nothing inside
// this client.
CloudResult<void> AccountClient::delete_account(std::string_view code) const {
  return nothing(request("POST", "account/delete", texts({{"code", code}}), 204));
}

}  // namespace quillex::core_services
