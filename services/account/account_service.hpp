#pragma once

// The local account service: every path of the account service's contract, answered from an account store
// and a journal store, with the contract's refusals. It knows nothing of HTTP's transport: the HTTPS server
// (`https_server.hpp`) hands it each request as an `Asked` and writes back its `Answer`. One lock serialises
// the requests. The writes of a request are kept together or not at all (`Keeping`); a request whose writes
// the stores could not keep is answered with the service's error ("internal_error", 500), unless it only
// reads, and the service goes on from what they kept. Test hooks ("_test/…" paths) answer only when the
// service was made with them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "account_store.hpp"
#include "journal_store.hpp"
#include "keeping.hpp"
#include "request_body.hpp"

namespace quillex::account_service {

struct Asked {
  std::string method;
  // Below the API's base, without its leading "/": "auth/login", "journals/meta".
  std::string path;
  std::map<std::string, std::string> query;
  // Header names in lower case.
  std::map<std::string, std::string> headers;
  std::string body;
};

struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  std::string body;
  // Sent as a head announcing the body, then the connection closed before any of it (a test hook's answer).
  bool cut = false;
};

struct ServiceOptions {
  std::int64_t device_limit = 3;
  bool test_hooks = false;
  // How long a session lasts without being used again.
  std::int64_t session_seconds = 90 * 24 * 3600;
};

class AccountService {
 public:
  // `keeping`: how the stores keep a request's writes, none for stores in memory alone.
  AccountService(std::unique_ptr<AccountStore> accounts, std::unique_ptr<JournalStore> journals,
                 ServiceOptions options, std::shared_ptr<Keeping> keeping = nullptr);

  Answer handle(const Asked& asked);

  // The service's clock, in seconds since 1970: the system's, plus what the test hook advanced.
  std::int64_t now() const;

 private:
  struct Caller {
    StoredAccount account;
    std::string device_id;
  };

  // The request's answer, its writes kept as one.
  Answer kept_route(const Asked& asked);
  Answer route(const Asked& asked);
  // Plays the journals' kept requests again into emptied journals.
  void replay_journals();
  Answer account_route(const Asked& asked);
  // `at`: the service's clock when the request came, none for a change kept before times were.
  Answer journal_route(const Asked& asked, const Caller& caller, std::optional<std::int64_t> at);
  Answer journal_answer(const Asked& asked, const Caller& caller);
  Answer test_hook(const Asked& asked);
  Read<Caller> caller_of(const Asked& asked);

  Answer login(const Asked& asked);
  Answer sign_up(const Asked& asked);
  Answer forgot_code(const Asked& asked);
  Answer forgot_verify(const Asked& asked);
  Answer forgot_reset(const Asked& asked);
  Answer change_password(const Asked& asked, Caller caller);
  Answer email_code(const Asked& asked, Caller caller);
  Answer change_email(const Asked& asked, Caller caller);
  Answer get_account(const Caller& caller);
  Answer list_devices(const Caller& caller);
  Answer remove_device(const std::string& id, Caller caller);
  Answer deletion_code(const Caller& caller);
  Answer delete_account(const Asked& asked, const Caller& caller);

  // A new session for the device, registered in the account (which is then stored).
  Answer open_session(StoredAccount account, const bodies::Device& device);
  std::optional<Refusal> new_password_refusal(const std::string& password, const std::string& email) const;
  // Checks a mailed code; a right one is used up.
  std::optional<Refusal> check_code(const std::string& purpose, const std::string& key,
                                    const std::string& code);
  void mail_code(const std::string& purpose, const std::string& key, const std::string& address,
                 const std::string& new_email = {});
  // Counts an attempt under the key; a refusal once there were too many within the window.
  std::optional<Refusal> throttle(const std::string& key, std::int64_t most);

  std::mutex lock_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<JournalStore> journals_;
  std::shared_ptr<Keeping> keeping_;
  ServiceOptions options_;
  std::int64_t clock_offset_ = 0;
  // The whole days the test hook moved the journals' clock on.
  std::int64_t days_advanced_ = 0;
  // Attempts by key: the start of the window and the count within it.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> attempts_;
  // The last code "mailed" to each address: what the test hook reads.
  std::map<std::string, std::string> mailbox_;
  // Chunks of a snapshot's image hashes, by account, journal, device and seq, until the commit.
  std::map<std::string, std::set<std::string>> snapshot_images_;
  // The next requests refused by the test hook: how many, with what status and wait.
  bool replaying_ = false;
  std::int64_t failing_ = 0;
  int failing_status_ = 503;
  std::optional<std::int64_t> failing_retry_after_;
  // The next requests whose path begins so are handled, but their answer is cut after its head.
  std::int64_t cutting_ = 0;
  std::string cutting_path_;
};

// Whether the request changes nothing the stores keep, but for what it writes by the way (its session's use,
// its device's sync stamp).
bool only_reads(const Asked& asked);
// The answer of a refusal: its JSON error body and its Retry-After.
Answer refused(const Refusal& refusal);
// A moment of the service's clock as the contract writes it: "2026-11-03T08:00:00Z".
std::string instant_text(std::int64_t seconds);
// The same as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string http_date_text(std::int64_t seconds);

}  // namespace quillex::account_service
