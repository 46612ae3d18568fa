#pragma once

// The servers of the publication's tests, started for a test on 127.0.0.1 and killed at its end: asyncssh's
// SFTP server and pyftpdlib over TLS, each signing in the user "site" with the password "secret".

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/testing/server_peers.hpp"

namespace quillex::app::testing {

// A server process of the core's publication tests, started quiet with its arguments; its port is the one
// it writes into `port_file` once it listens.
class PeerProcess {
 public:
  PeerProcess(std::vector<std::string> arguments, const std::filesystem::path& port_file)
      : peer_(std::move(arguments), true) {
    if (auto written = core_services::testing::wait_for_file(port_file))
      port = static_cast<std::uint16_t>(std::atoi(written->c_str()));
  }

  std::uint16_t port = 0;

 private:
  core_services::testing::Peer peer_;
};

// A server of the core's fixtures serving `root`, with an empty "www" in it, once `prepare` (the making of
// its key or certificate, a shell command) has succeeded. `arguments` come after the root and before the
// port file, `last` after it.
class ServerPeer {
 public:
  ServerPeer(const std::filesystem::path& folder, const char* script, const std::string& prepare,
             const std::vector<std::string>& arguments, const std::vector<std::string>& last = {})
      : root(folder / "root") {
    std::filesystem::create_directories(root / "www");
    std::vector<std::string> command{"/usr/bin/python3",
                                     std::string(QUILLEX_SOURCE_DIR) + "/core/tests/site/fixtures/" + script,
                                     root.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back((folder / "port").string());
    command.insert(command.end(), last.begin(), last.end());
    if (std::system((prepare + " >/dev/null 2>&1").c_str()) == 0) process_.emplace(command, folder / "port");
    port = process_ ? process_->port : 0;
  }

  std::filesystem::path root;
  std::uint16_t port = 0;

 private:
  std::optional<PeerProcess> process_;
};

// asyncssh's SFTP server with a host key of its own.
struct SftpPeer : ServerPeer {
  explicit SftpPeer(const std::filesystem::path& folder)
      : ServerPeer(folder, "sftp_server.py",
                   "ssh-keygen -q -t ed25519 -N '' -f '" + (folder / "host_key").string() + "' </dev/null",
                   {(folder / "host_key").string()}) {}
};

// pyftpdlib over explicit TLS, with a certificate it signed itself.
struct FtpsPeer : ServerPeer {
  explicit FtpsPeer(const std::filesystem::path& folder)
      : ServerPeer(folder, "ftp_server.py",
                   "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                   "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                       (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() + "'",
                   {(folder / "cert.pem").string(), (folder / "key.pem").string()},
                   {(folder / "hold").string()}),
        hold(folder / "hold") {}

  // While this file exists, each file the server stores takes a little longer.
  std::filesystem::path hold;
};

// Whether any file under the folder holds the text.
inline bool anywhere_in(const std::filesystem::path& folder, const std::string& text) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quillex::app::testing
