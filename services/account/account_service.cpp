/*
 * Answers the requests of an account service: sign-up and login, mailed codes, password and
 * address changes and the device list, with the other paths of a signed-in device passed on to the
 * journals. A request enters at handle, which holds one lock for its whole length, and goes on
 * through kept_route, which keeps or drops its writes together, to route, which picks the method.
 * All but five public paths need a session first. The methods work on a copy of the caller's
 * account, so a change lasts only once it is put back in the store.
 */
#include "account_service.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "journal/content_digest.hpp"
#include "journal/integer_rule.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "secrets.hpp"

namespace quillex::account_service {

namespace {

constexpr std::int64_t kCodeSeconds = 10 * 60;
constexpr std::int64_t kCodeAttempts = 5;
// new_password_refusal writes these two limits out in its message, so a change here needs one
// there too.
constexpr std::int64_t kPasswordShortest = 8;
constexpr std::int64_t kPasswordLongest = 128;
constexpr std::int64_t kThrottleWindow = 15 * 60;
constexpr std::int64_t kImagesLimit = 1024LL * 1024 * 1024;
constexpr std::int64_t kLargestImage = 8388608;
constexpr std::int64_t kSyncStampSeconds = 60 * 60;

Refusal refusal(int status, std::string code, std::string message) {
  return Refusal{status, std::move(code), std::move(message), {}, {}};
}

Refusal unauthenticated() { return refusal(401, "unauthenticated", "no session, or one that has ended"); }

Answer json_answer(const json::Value& value, int status = 200) {
  return Answer{status, {}, "application/json", json::canonical(value)};
}

Answer no_content() { return Answer{204, {}, {}, {}}; }

// tolower needs an unsigned char: a negative char, as in accented UTF-8 text, would be undefined
// behaviour. Addresses pass through here before they are stored or looked up, so a change of case
// does not make a second account.
std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

json::Value device_json(const StoredDevice& device, bool current) {
  json::Object members{{"id", json::Value(device.id)},
                       {"name", json::Value(device.name)},
                       {"platform", json::Value(device.platform)},
                       {"createdAt", json::Value(instant_text(device.created_at))},
                       {"current", json::Value(current)}};
  if (device.last_sync_at) members.emplace("lastSyncAt", json::Value(instant_text(*device.last_sync_at)));
  return json::Value(std::move(members));
}

json::Value devices_json(const StoredAccount& account, const std::string& current) {
  json::Array devices;
  for (const StoredDevice& device : account.devices) {
    if (!device.removed) devices.push_back(device_json(device, device.id == current));
  }
  return json::Value(std::move(devices));
}

json::Object account_members(const StoredAccount& account) {
  return json::Object{{"email", json::Value(account.email)},
                      {"lang", json::Value(account.lang)},
                      {"deviceLimit", json::Value(account.device_limit)},
                      {"createdAt", json::Value(instant_text(account.created_at))},
                      {"appAccountToken", json::Value(account.id)}};
}

// The most used passwords, which no account may choose (with digits after them or not).
constexpr std::string_view kCommonPasswords[] = {
    "password",  "motdepasse", "azerty",   "azertyuiop", "qwerty",   "qwertyuiop", "123456",   "12345678",
    "123456789", "1234567890", "abc123",   "iloveyou",   "sunshine", "football",   "baseball", "letmein",
    "welcome",   "princess",   "trustno1", "passw0rd",   "soleil",   "bonjour",    "doudou",   "loulou",
    "chouchou",  "dragon",     "monkey",   "master",     "11111111", "00000000",   "quillex"};

std::string without_trailing_digits(std::string text) {
  while (!text.empty() && text.back() >= '0' && text.back() <= '9') text.pop_back();
  return text;
}

}  // namespace

// kept_route lets such an answer stand even when the writes of its request were not kept, so a
// path that changes something the client relies on must not count as a read here.
bool only_reads(const Asked& asked) { return asked.method == "GET" || asked.path == "images/missing"; }

Answer refused(const Refusal& refusal) {
  std::string body = "{\"error\":{\"code\":";
  json::write_canonical_text(refusal.code, body);
  if (refusal.devices) body += ",\"devices\":" + *refusal.devices;
  body += ",\"message\":";
  json::write_canonical_text(refusal.message, body);
  body += "}}";
  Answer answer{refusal.status, {}, "application/json", std::move(body)};
  if (refusal.retry_after) answer.headers.emplace_back("Retry-After", std::to_string(*refusal.retry_after));
  return answer;
}

std::string instant_text(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string http_date_text(std::int64_t seconds) {
  // strftime would take the day and month names from the locale, while an HTTP date needs the
  // English ones. Second 0 gives Thu, 01 Jan 1970 00:00:00 GMT.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

AccountService::AccountService(std::unique_ptr<AccountStore> accounts, std::unique_ptr<JournalStore> journals,
                               ServiceOptions options, std::shared_ptr<Keeping> keeping)
    : accounts_(std::move(accounts)),
      journals_(std::move(journals)),
      keeping_(std::move(keeping)),
      options_(options) {
  replay_journals();
}

// Journal changes go through journal_route as if asked again, by the device and at the time
// recorded with them. The accounts must be up to date before this runs, as each change looks its
// account up; a change whose account is gone is skipped.
void AccountService::replay_journals() {
  // What a kept state's journals went through, played again in its order.
  snapshot_images_.clear();
  replaying_ = true;
  journals_->replay([this](const JournalChange& change) {
    std::optional<StoredAccount> account = accounts_->account(change.account_id);
    if (!account) return;
    Asked asked{change.method, change.path, {}, {}, change.body};
    asked.headers.emplace("content-digest", journal::content_digest::header(change.body));
    journal_route(asked, Caller{std::move(*account), change.device_id}, change.at);
  });
  replaying_ = false;
  if (days_advanced_ > 0) journals_->advance_days(days_advanced_);
}

// Codes, sessions and throttle windows are all measured with this clock, so _test/advance can make
// them end without waiting.
std::int64_t AccountService::now() const {
  const auto system = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(system).count() + clock_offset_;
}

Answer AccountService::handle(const Asked& asked) {
  std::lock_guard guard(lock_);
  Answer answer;
  // Hooks come first and are not counted as requests to fail or cut, so a test can still change
  // the settings while failures are pending.
  if (asked.path.starts_with("_test/")) {
    answer = options_.test_hooks ? test_hook(asked) : refused(refusal(404, "not_found", "no such operation"));
  } else if (failing_ > 0) {
    // A failing request stops here and never reaches the stores. With a count of 2, the next two
    // requests fail and the third is routed.
    --failing_;
    Refusal failure = refusal(failing_status_, failing_status_ == 429 ? "rate_limited" : "unavailable",
                              "failing on request");
    failure.retry_after = failing_retry_after_;
    answer = refused(failure);
  } else {
    answer = kept_route(asked);
    // The request has run and its writes are settled before the answer is marked as cut, so a
    // client that loses the answer may find its change made.
    if (cutting_ > 0 && asked.path.starts_with(cutting_path_)) {
      --cutting_;
      answer.cut = true;
    }
  }
  answer.headers.emplace_back("Date", http_date_text(now()));
  return answer;
}

// With a Keeping, what route writes lies between begin and commit, and its answer to a change goes
// out only if the commit worked. A refusal is an ordinary answer too, so what it wrote, such as a
// count of wrong codes, is committed with it.
Answer AccountService::kept_route(const Asked& asked) {
  if (!keeping_) return route(asked);
  keeping_->begin();
  std::optional<Answer> answer;
  Kept kept;
  try {
    answer = route(asked);
    kept = keeping_->commit();
  } catch (const std::exception& error) {
    // What the request needed failed below it (no randomness, no memory): none of its writes is kept.
    kept = keeping_->drop(error.what());
  }
  if (kept) return std::move(*answer);
  // Memory goes back to what the stores kept. A read stands: what it wrote by the way (its session's use,
  // its device's sync stamp) is written by a later request.
  accounts_->read_again();
  // The answer is empty when route threw, and then even a read gets the 500 below.
  if (answer && only_reads(asked)) return std::move(*answer);
  replay_journals();
  return refused(refusal(500, "internal_error", "the service could not keep the change: " + kept.error()));
}

// The five paths that work without a session are tried first. After them caller_of also extends
// the session, so even a GET writes to the store from there on.
Answer AccountService::route(const Asked& asked) {
  const std::string& path = asked.path;
  const bool post = asked.method == "POST";
  if (post && path == "auth/login") return login(asked);
  if (post && path == "signup") return sign_up(asked);
  if (post && path == "auth/forgot/code") return forgot_code(asked);
  if (post && path == "auth/forgot/verify") return forgot_verify(asked);
  if (post && path == "auth/forgot") return forgot_reset(asked);
  auto caller = caller_of(asked);
  if (!caller) return refused(caller.error());
  // An account or device path that matches nothing ends in a 404 here and never falls through to
  // the journals.
  if (path == "account" || path.starts_with("account/") || path == "devices" ||
      path.starts_with("devices/")) {
    if (post && path == "account/password") return change_password(asked, *caller);
    if (post && path == "account/email/code") return email_code(asked, *caller);
    if (post && path == "account/email") return change_email(asked, *caller);
    if (asked.method == "GET" && path == "account") return get_account(*caller);
    if (asked.method == "GET" && path == "devices") return list_devices(*caller);
    if (asked.method == "DELETE" && path.starts_with("devices/"))
      return remove_device(path.substr(8), *caller);
    if (post && path == "account/delete/code") return deletion_code(*caller);
    if (post && path == "account/delete") return delete_account(asked, *caller);
    return refused(refusal(404, "not_found", "no such operation"));
  }
  return journal_route(asked, *caller, now());
}

// Turns the bearer token into the account and device it stands for. Sessions are filed under the
// token's digest, so the token is digested before the lookup. An unknown or ended session, or one
// whose account is gone, gets the same 401 as a missing header.
Read<AccountService::Caller> AccountService::caller_of(const Asked& asked) {
  const auto header = asked.headers.find("authorization");
  if (header == asked.headers.end() || !header->second.starts_with("Bearer ")) {
    return std::unexpected(unauthenticated());
  }
  const std::string digest = secrets::token_digest(std::string_view(header->second).substr(7));
  std::optional<StoredSession> session = accounts_->session(digest);
  if (!session || session->expires_at <= now()) return std::unexpected(unauthenticated());
  std::optional<StoredAccount> account = accounts_->account(session->account_id);
  if (!account) return std::unexpected(unauthenticated());
  const StoredDevice* device = account->device(session->device_id);
  // remove_device leaves the device's sessions in place, so its next request gets this far and
  // hears device_removed instead of unauthenticated.
  if (!device || device->removed) {
    return std::unexpected(refusal(401, "device_removed", "this device was removed from the account"));
  }
  // Each use moves the end: a session runs out only after session_seconds without a request.
  session->expires_at = now() + options_.session_seconds;
  accounts_->put_session(digest, *session);
  return Caller{std::move(*account), session->device_id};
}

// Counts tries per key in a fixed window of 900 seconds and refuses those above most: with 10, the
// tenth passes and the eleventh gets a 429. Refused tries are counted too but do not move the
// window's start. Methods that use the same key share one count, even where their limits differ.
std::optional<Refusal> AccountService::throttle(const std::string& key, std::int64_t most) {
  auto& [start, count] = attempts_[key];
  if (now() - start >= kThrottleWindow) {
    start = now();
    count = 0;
  }
  if (++count <= most) return std::nullopt;
  Refusal limited = refusal(429, "rate_limited", "too many attempts");
  // With a window opened at 1000 and the clock at 1300, the wait is 1000 + 900 - 1300 = 600
  // seconds. The clock is read again here and may have reached the window's end, so the wait is
  // held to at least 1.
  limited.retry_after = std::max<std::int64_t>(1, start + kThrottleWindow - now());
  return limited;
}

std::optional<Refusal> AccountService::new_password_refusal(const std::string& password,
                                                            const std::string& email) const {
  const auto length = static_cast<std::int64_t>(bodies::characters(password));
  if (length < kPasswordShortest || length > kPasswordLongest) {
    return refusal(400, "password_invalid", "a password has 8 to 128 characters");
  }
  const std::string plain = without_trailing_digits(lower_case(password));
  const std::string address = lower_case(email);
  const std::string local = address.substr(0, address.find('@'));
  // The last test refuses a password that is just the start of the address with digits added: for
  // an address that begins with lea, lea12345 is cut down to lea and refused. An empty text begins
  // every address, so it is left out of that test.
  const bool common = std::find(std::begin(kCommonPasswords), std::end(kCommonPasswords), plain) !=
                          std::end(kCommonPasswords) ||
                      lower_case(password) == address || plain == local ||
                      (!plain.empty() && address.starts_with(plain));
  if (common) return refusal(400, "password_common", "this password is too common");
  return std::nullopt;
}

// Puts a new code under the purpose and key, with no wrong tries yet. The mailbox holds the latest
// code of each address whatever its purpose, for _test/code to read.
void AccountService::mail_code(const std::string& purpose, const std::string& key, const std::string& address,
                               const std::string& new_email) {
  const std::string code = secrets::new_code();
  accounts_->put_code(purpose, key, StoredCode{code, now() + kCodeSeconds, 0, new_email});
  mailbox_[address] = code;
}

// A right code is left in the store, because forgot_verify checks one that forgot_reset will check
// again; the method that uses it up removes it. After five wrong codes, the sixth try is refused
// even with the right one.
std::optional<Refusal> AccountService::check_code(const std::string& purpose, const std::string& key,
                                                  const std::string& code) {
  std::optional<StoredCode> kept = accounts_->code(purpose, key);
  if (!kept) return refusal(400, "code_invalid", "no code is pending");
  if (kept->expires_at <= now()) return refusal(400, "code_expired", "the code has expired");
  if (kept->wrong_attempts >= kCodeAttempts) {
    return refusal(400, "code_attempts_exceeded", "too many wrong codes");
  }
  if (kept->code != code) {
    ++kept->wrong_attempts;
    accounts_->put_code(purpose, key, *kept);
    return refusal(400, "code_invalid", "wrong code");
  }
  return std::nullopt;
}

// The common end of login, sign_up and forgot_reset. It does not look at the device limit, which
// the caller must have dealt with. A device already in the list keeps its place and creation date
// and is marked as in use again.
Answer AccountService::open_session(StoredAccount account, const bodies::Device& device) {
  if (StoredDevice* known = account.device(device.id)) {
    known->name = device.name;
    known->platform = device.platform;
    known->removed = false;
  } else {
    account.devices.push_back(
        StoredDevice{device.id, device.name, device.platform, now(), std::nullopt, false});
  }
  accounts_->put_account(account);
  // Earlier sessions of this device end before the new one is put in, so that it has one at a
  // time; the other way round, the new one would end as well.
  accounts_->end_sessions(account.id, device.id);
  const std::string token = secrets::new_token();
  accounts_->put_session(secrets::token_digest(token),
                         StoredSession{account.id, device.id, now() + options_.session_seconds});
  return json_answer(json::object({{"token", json::Value(token)},
                                   {"account", json::Value(account_members(account))},
                                   {"device", device_json(*account.device(device.id), true)}}));
}

Answer AccountService::login(const Asked& asked) {
  auto body = bodies::login(asked.body);
  if (!body) return refused(body.error());
  const std::string email = lower_case(body->email);
  std::optional<StoredAccount> account = accounts_->account_by_email(email);
  // The hash is worked out whether or not the address has an account, so that both take the same time.
  const bool right = secrets::password_matches(
      body->password, account ? std::string_view(account->password_hash) : std::string_view("scrypt$00$00"));
  if (!account || !right) {
    // Only failed logins are counted: the first ten in a window get the 401, the next ones the
    // 429.
    if (auto limited = throttle("login\n" + email, 10)) return refused(*limited);
    return refused(refusal(401, "credentials_invalid", "wrong address or password"));
  }
  const StoredDevice* known = account->device(body->device.id);
  // A device already in use takes no new place, so it can sign in again even when the account is
  // full.
  if (!known || known->removed) {
    if (body->replaces) {
      if (StoredDevice* replaced = account->device(*body->replaces); replaced && !replaced->removed) {
        // Marked in the copy only: open_session stores it. If the limit still refuses the login
        // below, the replaced device stays in the account.
        replaced->removed = true;
      }
    }
    if (account->devices_in_use() >= account->device_limit) {
      Refusal limit = refusal(403, "device_limit", "the account has all the devices it allows");
      limit.devices = json::canonical(devices_json(*account, {}));
      return refused(limit);
    }
  }
  return open_session(std::move(*account), body->device);
}

Answer AccountService::sign_up(const Asked& asked) {
  auto body = bodies::sign_up(asked.body);
  if (!body) return refused(body.error());
  const std::string email = lower_case(body->email);
  if (auto limited = throttle("signup\n" + email, 10)) return refused(*limited);
  if (auto weak = new_password_refusal(body->password, email)) return refused(*weak);
  if (accounts_->account_by_email(email)) {
    return refused(refusal(409, "account_exists", "the address already has an account"));
  }
  // The account starts without devices and is not stored yet: open_session adds the first one and
  // stores both together. A language other than fr becomes en.
  StoredAccount account{secrets::new_uuid(),
                        email,
                        body->lang == "fr" ? "fr" : "en",
                        secrets::hash_password(body->password),
                        now(),
                        options_.device_limit,
                        {}};
  return open_session(std::move(account), body->device);
}

Answer AccountService::forgot_code(const Asked& asked) {
  auto body = bodies::texts(asked.body, {"email"});
  if (!body) return refused(body.error());
  const std::string email = lower_case(body->values[0]);
  // Counted before the lookup, so an address without an account reaches the 429 after the same
  // number of tries.
  if (auto limited = throttle("forgot\n" + email, 5)) return refused(*limited);
  // An address without an account gets the same answer, and no mail.
  if (accounts_->account_by_email(email)) mail_code("forgot", email, email);
  return no_content();
}

Answer AccountService::forgot_verify(const Asked& asked) {
  auto body = bodies::texts(asked.body, {"email", "code"});
  if (!body) return refused(body.error());
  const std::string email = lower_case(body->values[0]);
  if (auto limited = throttle("verify\n" + email, 20)) return refused(*limited);
  if (auto wrong = check_code("forgot", email, body->values[1])) return refused(*wrong);
  return no_content();
}

Answer AccountService::forgot_reset(const Asked& asked) {
  auto body = bodies::reset(asked.body);
  if (!body) return refused(body.error());
  const std::string email = lower_case(body->email);
  if (auto limited = throttle("verify\n" + email, 20)) return refused(*limited);
  if (auto wrong = check_code("forgot", email, body->code)) return refused(*wrong);
  // A password refused here leaves the code pending, so the user can send another password with
  // the same code.
  if (auto weak = new_password_refusal(body->password, email)) return refused(*weak);
  std::optional<StoredAccount> account = accounts_->account_by_email(email);
  if (!account) return refused(refusal(400, "code_invalid", "no code is pending"));
  const StoredDevice* known = account->device(body->device.id);
  if ((!known || known->removed) && account->devices_in_use() >= account->device_limit) {
    Refusal limit = refusal(403, "device_limit", "the account has all the devices it allows");
    limit.devices = json::canonical(devices_json(*account, {}));
    return refused(limit);
  }
  // Removed only after the last refusal, so that an account full of devices does not use the code
  // up.
  accounts_->remove_code("forgot", email);
  account->password_hash = secrets::hash_password(body->password);
  return open_session(std::move(*account), body->device);
}

Answer AccountService::change_password(const Asked& asked, Caller caller) {
  auto read = bodies::texts(asked.body, {"current", "password"});
  if (!read) return refused(read.error());
  const std::string& password = read->values[1];
  if (auto limited = throttle("password\n" + caller.account.id, 10)) return refused(*limited);
  if (!secrets::password_matches(read->values[0], caller.account.password_hash)) {
    return refused(refusal(401, "credentials_invalid", "wrong password"));
  }
  if (auto weak = new_password_refusal(password, caller.account.email)) return refused(*weak);
  caller.account.password_hash = secrets::hash_password(password);
  accounts_->put_account(caller.account);
  return no_content();
}

Answer AccountService::email_code(const Asked& asked, Caller caller) {
  auto body = bodies::texts(asked.body, {"email", "password"});
  if (!body) return refused(body.error());
  if (auto limited = throttle("email\n" + caller.account.id, 10)) return refused(*limited);
  if (!secrets::password_matches(body->values[1], caller.account.password_hash)) {
    return refused(refusal(401, "credentials_invalid", "wrong password"));
  }
  const std::string email = lower_case(body->values[0]);
  if (accounts_->account_by_email(email)) {
    return refused(refusal(409, "email_taken", "the address belongs to another account"));
  }
  // The code goes to the new address but is stored under the account's id, along with that
  // address, so change_email can tell which address it was mailed to.
  mail_code("email", caller.account.id, email, email);
  return no_content();
}

Answer AccountService::change_email(const Asked& asked, Caller caller) {
  auto body = bodies::texts(asked.body, {"email", "code"});
  if (!body) return refused(body.error());
  // Shares its count with email_code: after 4 code requests, 16 of these 20 tries are left in the
  // window.
  if (auto limited = throttle("email\n" + caller.account.id, 20)) return refused(*limited);
  const std::string email = lower_case(body->values[0]);
  std::optional<StoredCode> kept = accounts_->code("email", caller.account.id);
  // Stops before check_code, so a code meant for another address costs no wrong attempt. When no
  // code is pending, check_code gives the refusal.
  if (kept && kept->new_email != email)
    return refused(refusal(400, "code_invalid", "no code for this address"));
  if (auto wrong = check_code("email", caller.account.id, body->values[1])) return refused(*wrong);
  if (accounts_->account_by_email(email)) {
    return refused(refusal(409, "email_taken", "the address belongs to another account"));
  }
  accounts_->remove_code("email", caller.account.id);
  caller.account.email = email;
  accounts_->put_account(caller.account);
  return json_answer(json::Value(account_members(caller.account)));
}

Answer AccountService::get_account(const Caller& caller) {
  json::Object members = account_members(caller.account);
  const std::int64_t used = journals_->image_bytes(caller.account.id);
  // Images count as full once the largest one would no longer fit: at 1073741824 - 8388608 =
  // 1065353216 bytes used it still does, and one byte more makes full true.
  members.emplace("images", json::object({{"usedBytes", json::Value(used)},
                                          {"limitBytes", json::Value(kImagesLimit)},
                                          {"full", json::Value(used + kLargestImage > kImagesLimit)}}));
  // Counts the devices in use up to the caller's, in list order, where new ones go to the end.
  // With a limit of 2 and a list of A, B (removed), C and D, C has place 2 and D place 3, so only
  // D is over the limit.
  std::int64_t place = 0;
  for (const StoredDevice& device : caller.account.devices) {
    if (device.removed) continue;
    ++place;
    if (device.id == caller.device_id) break;
  }
  members.emplace("deviceOverLimit", json::Value(place > caller.account.device_limit));
  return json_answer(json::Value(std::move(members)));
}

Answer AccountService::list_devices(const Caller& caller) {
  return json_answer(json::object({{"devices", devices_json(caller.account, caller.device_id)}}));
}

Answer AccountService::remove_device(const std::string& id, Caller caller) {
  StoredDevice* device = caller.account.device(id);
  if (!device || device->removed) return refused(refusal(404, "device_not_found", "no such device"));
  // The device is marked, not erased, so open_session can take it back with its place and creation
  // date. A caller may remove its own device; its next request is then refused.
  device->removed = true;
  accounts_->put_account(caller.account);
  return no_content();
}

Answer AccountService::deletion_code(const Caller& caller) {
  if (auto limited = throttle("delete\n" + caller.account.id, 5)) return refused(*limited);
  mail_code("delete", caller.account.id, caller.account.email);
  return no_content();
}

Answer AccountService::delete_account(const Asked& asked, const Caller& caller) {
  auto body = bodies::texts(asked.body, {"code"});
  if (!body) return refused(body.error());
  // deletion_code counts under the same key, so 5 code requests leave 15 of these 20 tries.
  if (auto limited = throttle("delete\n" + caller.account.id, 20)) return refused(*limited);
  if (auto wrong = check_code("delete", caller.account.id, body->values[0])) return refused(*wrong);
  accounts_->remove_account(caller.account.id);
  journals_->remove(caller.account.id);
  return no_content();
}

Answer AccountService::test_hook(const Asked& asked) {
  if (asked.method == "GET" && asked.path == "_test/code") {
    const auto email = asked.query.find("email");
    const auto code = email == asked.query.end() ? mailbox_.end() : mailbox_.find(lower_case(email->second));
    if (code == mailbox_.end()) return refused(refusal(404, "not_found", "nothing was mailed there"));
    return json_answer(json::object({{"code", json::Value(code->second)}}));
  }
  std::optional<json::Read> body = json::parse(asked.body);
  if (!body || !body->as_object()) return refused(bad_request("the body is not a JSON object"));
  if (asked.method == "POST" && asked.path == "_test/fail") {
    const auto count = journal::integer_of(body->get("count"));
    const auto status = journal::integer_of(body->get("status"));
    if (!count || !status || *status < 400 || *status > 599) return refused(bad_request("count and status"));
    failing_ = *count;
    failing_status_ = static_cast<int>(*status);
    failing_retry_after_ = journal::integer_of(body->get("retryAfter"));
    return no_content();
  }
  if (asked.method == "POST" && asked.path == "_test/cut") {
    const auto count = journal::integer_of(body->get("count"));
    const json::Read* path = body->get("path");
    if (!count || *count < 0 || (path && !path->as_string())) return refused(bad_request("count and path"));
    cutting_ = *count;
    // With no path given the prefix is empty, which any path starts with, so each routed request
    // is cut until the count runs out.
    cutting_path_ = path ? std::string(*path->as_string()) : std::string();
    return no_content();
  }
  if (asked.method == "POST" && asked.path == "_test/advance") {
    const auto seconds = journal::integer_of(body->get("seconds"));
    if (!seconds || *seconds < 0) return refused(bad_request("seconds"));
    // The clock takes all the seconds, the journals whole days: 90000 seconds move the clock by
    // 90000 and the journals by 1 day.
    clock_offset_ += *seconds;
    days_advanced_ += *seconds / 86400;
    journals_->advance_days(*seconds / 86400);
    return no_content();
  }
  return refused(refusal(404, "not_found", "no such hook"));
}

}  // namespace quillex::account_service
