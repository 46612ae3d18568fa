#pragma once

// The local account service started for a test: its program as a child on 127.0.0.1, on a free port it
// chose itself, with certificates made in a temporary folder and its test hooks on; stopped and its folder
// removed when the peer goes. Requests reach it through the application's transport trusting its authority.
// What the service writes to its error output is kept, given in `failure` when it did not start, and written
// to the test's own error output when the peer goes. Given a moment, its certificates are those it would have
// made then, and kept since: near or past their end when that moment lies far enough back.
//
//   AccountServicePeer service;
//   ASSERT_TRUE(service.ready()) << service.failure();
//   AccountClient client(service.base_url(), std::nullopt, service.transport());
//   AccountServicePeer aged({}, std::chrono::system_clock::now() - std::chrono::days(100));

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuillexCore/services/web_transport.hpp"

namespace quillex::core_services::testing {

class AccountServicePeer {
 public:
  // How the program is started: for tests, with its hooks; or as a user's copy runs it, without them and
  // with the descriptors a desktop session gives (soft and hard), to measure it; on certificates as the
  // service would have made them at another moment (none: made by the service itself as it starts).
  struct Launch {
    bool test_hooks = true;
    std::optional<int> descriptors;
    std::optional<std::chrono::system_clock::time_point> certificates_made;
  };

  explicit AccountServicePeer(std::vector<std::string> arguments = {})
      : AccountServicePeer(std::move(arguments), {}) {}
  AccountServicePeer(std::vector<std::string> arguments, Launch launch);
  ~AccountServicePeer();
  AccountServicePeer(const AccountServicePeer&) = delete;
  AccountServicePeer& operator=(const AccountServicePeer&) = delete;

  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // "https://127.0.0.1:PORT/v1".
  const std::string& base_url() const { return base_url_; }
  std::uint16_t port() const { return port_; }
  // The service's process.
  pid_t pid() const { return child_; }
  // The authority's certificate in PEM, and the file that holds it.
  const std::string& authority() const { return authority_; }
  std::filesystem::path authority_file() const { return folder_ / "tls" / "authority.pem"; }
  boundary::WebTransport& transport() { return *transport_; }

  // One request below the API's address, as it came back; no answer gives status 0.
  boundary::WebResponse send(const std::string& method, const std::string& path, const std::string& body = {},
                             std::vector<boundary::WebHeader> headers = {});

  // The hooks: the last code mailed to an address, the next `count` requests refused with `status` (and a
  // Retry-After when given), and the service's clock moved on.
  std::optional<std::string> last_code(const std::string& email);
  bool fail_next(std::int64_t count, int status, std::optional<std::int64_t> retry_after = std::nullopt);
  // The next `count` requests whose path below the API begins with `path` are carried out, but their answer
  // stops after its head: the connection closes with the announced body unsent.
  bool cut_next(std::int64_t count, const std::string& path = {});
  bool advance(std::int64_t seconds);

 private:
  std::filesystem::path folder_;
  std::string base_url_;
  std::uint16_t port_ = 0;
  std::string authority_;
  std::unique_ptr<AuthorityTransport> transport_;
  pid_t child_ = -1;
  int output_ = -1;
  std::string failure_;
};

}  // namespace quillex::core_services::testing
