#pragma once

// OpenSSH's sshd for the SFTP link's tests and benchmark, started as a process on 127.0.0.1 at a free port
// with its own host key, signing in the current user by key; and the keys it takes.

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "site/ftp_peers.hpp"

namespace quillex::publish::testing {

// A key pair made by ssh-keygen at `file` and `file`.pub; an empty passphrase leaves the key in clear.
inline bool make_ssh_key(const std::filesystem::path& file, const std::string& type,
                         const std::string& passphrase = "") {
  const std::string command = "ssh-keygen -q -t " + type + " -N '" + passphrase + "' -f '" + file.string() +
                              "' </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The key's fingerprint as ssh-keygen shows it ("SHA256:…").
inline std::string ssh_fingerprint(const std::filesystem::path& public_key) {
  std::string line;
  const std::string command = "ssh-keygen -l -E sha256 -f '" + public_key.string() + "'";
  if (FILE* out = ::popen(command.c_str(), "r")) {
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
    ::pclose(out);
  }
  const std::size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

inline std::string current_user() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "root";
}

// sshd in the foreground with the host key `host_key` (made if absent) and the public keys allowed to
// sign in; `sftp` false leaves it without the SFTP subsystem.
class Sshd {
 public:
  std::uint16_t port = 0;

  Sshd(const std::filesystem::path& folder, const std::filesystem::path& host_key,
       const std::vector<std::filesystem::path>& allowed, bool sftp = true) {
    std::error_code ignored;
    // sshd insists on its privilege separation folder, even when it runs as the user signing in.
    std::filesystem::create_directories("/run/sshd", ignored);
    std::ofstream authorized(folder / "authorized_keys");
    for (const auto& key : allowed) authorized << std::ifstream(key).rdbuf();
    authorized.close();
    ::close(listen_locally(port));
    const std::string at = folder.string();
    std::ofstream config(folder / "sshd_config");
    config << "ListenAddress 127.0.0.1\nHostKey " << host_key.string() << "\nPidFile " << at
           << "/sshd.pid\nAuthorizedKeysFile " << at << "/authorized_keys\n"
           << "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\nLogLevel ERROR\n";
    // In sshd itself: the server would otherwise start through the user's shell and its start-up files.
    if (sftp) config << "Subsystem sftp internal-sftp\n";
    config.close();
    peer_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", at + "/sshd_config", "-p",
                                           std::to_string(port), "-E", at + "/sshd.log"});
    if (!wait_for_port(port)) port = 0;
  }

 private:
  std::optional<Peer> peer_;
};

}  // namespace quillex::publish::testing
