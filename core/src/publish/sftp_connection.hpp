#pragma once

// The SSH connection of an SFTP link: reaching the server, judging its host key against the one
// remembered before any credential leaves, the sign-in by password or private key, and the SFTP session
// on a channel. Errors of the SSH client and of the SFTP session become `Failure` values by two mappings.

#include <libssh/libssh.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "publish/ftp_link.hpp"
#include "publish/link.hpp"
#include "publish/sftp_channel.hpp"

namespace quillex::publish::sftp {

// The session ends after this long without an exchange, and each request waits this long for its reply.
inline constexpr std::chrono::seconds idle_limit{60};
inline constexpr std::chrono::seconds request_limit{60};

// A host key as OpenSSH shows it: its type's name ("ssh-ed25519", "ssh-rsa" for every RSA key) and
// "SHA256:" with the unpadded base64 of the SHA-256 of its public blob.
struct PresentedKey {
  std::string algorithm;
  std::string fingerprint;
};
std::optional<PresentedKey> presented_key(ssh_key key);

// An error of the SSH client: its description, and whether the connection itself broke.
link::Failure ssh_failure(ssh_session session);
// An error of the SFTP session about the path of the site (empty when none).
link::Failure status_failure(Error error, std::string_view path);

// Whether a second SFTP session may replace files in one request (the posix-rename extension).
enum class PosixRename { not_asked, not_offered, offered };

// One SSH connection signed in, with its SFTP session; shared with the steps that use it. A step that
// lost its race may still run on it: dropping the link shuts the socket down under it.
struct Session {
  ssh_session ssh = nullptr;
  // The connection, watched for abandonment; the SSH client works on a duplicate of its own, which it may
  // close at any error, so this one stays valid until the session is dropped.
  int socket = -1;
  ftp::Sockets sockets;
  std::unique_ptr<Channel> files;
  std::unique_ptr<Channel> renames;
  PosixRename posix_rename = PosixRename::not_asked;
  // Put before every path of the site: empty, "/", or a folder ending in "/".
  std::string base;
  // Held by the exchange under way.
  std::mutex exchange_lock;
  std::chrono::steady_clock::time_point last_exchange = std::chrono::steady_clock::now();

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();
  void abandon() { sockets.abandon(); }
  // A new SFTP session on a channel of its own: opened, its subsystem started, initialised.
  link::Result<std::pair<std::unique_ptr<Channel>, Version>> open_channel();
};

// What a folder of the settings leaves to ask the server about: none for an empty folder or one of slashes
// only, whose base is then `base` ("" or "/").
struct FolderToCheck {
  std::optional<std::string> asked;
  std::string base;
};
FolderToCheck folder_to_check(std::string_view folder);

// Everything from the TCP connection to the check of the site's folder, blocking; run within the
// connection limit.
link::Result<void> connect(Session& session, const link::Place::Server& place, bool first);

}  // namespace quillex::publish::sftp
