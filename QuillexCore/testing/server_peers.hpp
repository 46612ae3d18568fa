#pragma once

// Servers started as processes on 127.0.0.1 for the publication's tests and benchmarks, the core's and the
// application's alike: proftpd with mod_tls, OpenSSH's sshd, and the keys and certificates they take. Each
// is killed when destroyed; a port of 0 says it did not start.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillex::core_services::testing {

// A listening socket on 127.0.0.1 at a port the system chooses.
int listen_locally(std::uint16_t& port);
// Whether something listens on 127.0.0.1 at the port, tried for a few seconds.
bool wait_for_port(std::uint16_t port);
// Waits a few seconds for a file a peer writes once it listens, and gives its first line.
std::optional<std::string> wait_for_file(const std::filesystem::path& file);

// A process started for a test and killed at its end. A quiet one writes nothing to the test's output.
class Peer {
 public:
  explicit Peer(std::vector<std::string> arguments, bool quiet = false);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

 private:
  pid_t pid_ = -1;
};

// A self-signed certificate for "localhost" and 127.0.0.1 at "cert.pem" of the folder, its key at "key.pem".
bool make_certificate(const std::filesystem::path& folder);

// How proftpd is set up beyond its user: the TLS versions it speaks, a rate (in KB/s) that slows each
// upload down to it, and its port (0 for a free one).
struct ProFtpdOptions {
  std::string protocols = "TLSv1.2 TLSv1.3";
  int store_rate = 0;
  std::uint16_t port = 0;
};

// proftpd with mod_tls in the foreground for the user "site" (password "secret") whose home is `root`,
// with the certificate of `make_certificate` in `folder`. It insists that data connections resume the
// control connection's TLS session.
class ProFtpd {
 public:
  ProFtpd(const std::filesystem::path& folder, const std::filesystem::path& root,
          ProFtpdOptions options = {});

  std::uint16_t port = 0;
  // How many control connections signed in so far.
  std::size_t sign_ins() const;
  // How many data connections were turned away for not resuming the control connection's session.
  std::size_t unresumed() const;

 private:
  std::filesystem::path folder_;
  std::optional<Peer> peer_;
};

// A key pair made by ssh-keygen at `file` and `file`.pub; an empty passphrase leaves the key in clear.
bool make_ssh_key(const std::filesystem::path& file, const std::string& type,
                  const std::string& passphrase = "");
// The key's fingerprint as ssh-keygen shows it ("SHA256:…").
std::string ssh_fingerprint(const std::filesystem::path& public_key);
std::string current_user();

// sshd in the foreground with the host key `host_key` and the public keys allowed to sign
// the current user in; `sftp` false leaves it without the SFTP subsystem.
class Sshd {
 public:
  Sshd(const std::filesystem::path& folder, const std::filesystem::path& host_key,
       const std::vector<std::filesystem::path>& allowed, bool sftp = true);

  std::uint16_t port = 0;

 private:
  std::optional<Peer> peer_;
};

}  // namespace quillex::core_services::testing
