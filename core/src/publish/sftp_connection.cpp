/*
 * Builds a signed-in SFTP session on a TCP socket and turns the errors of libssh and of the server
 * into the publisher's own failures. connect runs the steps in a fixed order: socket, SSH
 * handshake, host key, sign-in, SFTP channel, folder check. The host key is judged before sign-in,
 * so no password goes to a server whose key was not accepted. Each step stores what it gained in
 * the Session, whose destructor cleans up after a connection that stopped halfway.
 */
#include "publish/sftp_connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quillex::publish::sftp {

namespace {

using link::Failure;
using link::Result;

struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

bool mentions(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// There are three outcomes: with no stored key the failure carries the presented algorithm and
// fingerprint, with a different one it carries both fingerprints, and only an equal fingerprint
// lets sign-in go ahead.
Result<void> judge_host_key(Session& session, const link::Place::Server& place) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session.ssh, &raw) != SSH_OK) return std::unexpected(ssh_failure(session.ssh));
  OwnedKey key(raw);
  auto presented = presented_key(key.get());
  if (!presented) return std::unexpected(Failure::of({PublishProblem::NotOffered{"an unreadable host key"}}));
  if (!place.host_key) {
    return std::unexpected(
        Failure{Failure::HostKey{{place.host, place.port, presented->algorithm, presented->fingerprint}}});
  }
  if (*place.host_key != presented->fingerprint) {
    return std::unexpected(
        Failure::of({PublishProblem::HostKeyChanged{*place.host_key, presented->fingerprint}}));
  }
  return {};
}

Result<OwnedKey> private_key(const link::Place::Server& place) {
  // An unset key file becomes an empty path, which cannot be opened and so ends as KeyUnreadable.
  const std::string path = place.key_file.value_or("");
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    const std::string reason = std::strerror(errno);
    return std::unexpected(
        Failure::of({PublishProblem::KeyUnreadable{"cannot read \"" + path + "\": " + reason}}));
  }
  // With key authentication the secret serves as the passphrase. An empty one counts as none, and
  // a null pointer is passed for it.
  const bool with_passphrase = place.secret && !place.secret->empty();
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(text.str().c_str(), with_passphrase ? place.secret->c_str() : nullptr,
                                    nullptr, nullptr, &key) != SSH_OK) {
    return std::unexpected(Failure::of({PublishProblem::KeyUnreadable{
        "the key in \"" + path +
        "\" cannot be decoded: an unknown format, a damaged key, or a wrong passphrase"}}));
  }
  // From here the key frees itself through KeyFree, also when sign-in fails.
  return OwnedKey(key);
}

Result<void> sign_in(Session& session, const link::Place::Server& place) {
  int answer = SSH_AUTH_ERROR;
  if (place.authentication == link::SiteAuthentication::Password) {
    answer = ssh_userauth_password(session.ssh, nullptr, place.secret.value_or("").c_str());
  } else {
    auto key = private_key(place);
    if (!key) return std::unexpected(std::move(key.error()));
    answer = ssh_userauth_publickey(session.ssh, nullptr, key->get());
  }
  if (answer == SSH_AUTH_SUCCESS) return {};
  // A partial success means that the server wants a further method. Only one is tried, so this
  // counts as a refused login just like a denial.
  if (answer == SSH_AUTH_DENIED || answer == SSH_AUTH_PARTIAL) {
    return std::unexpected(Failure::of({PublishProblem::LoginRefused{}}));
  }
  return std::unexpected(ssh_failure(session.ssh));
}

Result<void> check_folder(Session& session, const link::Place::Server& place) {
  FolderToCheck check = folder_to_check(place.folder);
  // With no folder to ask about, the base is the root or the folder the session starts in, and the
  // server is not queried.
  if (!check.asked) {
    session.base = std::move(check.base);
    return {};
  }
  auto attributes = session.files->stat(*check.asked);
  if (!attributes) {
    if (attributes.error().is_status(status_no_such_file)) {
      return std::unexpected(Failure::of({PublishProblem::FolderMissing{place.folder}}));
    }
    return std::unexpected(status_failure(std::move(attributes.error()), place.folder));
  }
  // A path that exists but is not a folder gets the same problem as one that does not exist.
  if (!attributes->is_folder())
    return std::unexpected(Failure::of({PublishProblem::FolderMissing{place.folder}}));
  // The closing slash lets a file's path be made by putting its name right behind the base.
  session.base = *check.asked + "/";
  return {};
}

Result<void> start(Session& session, const link::Place::Server& place) {
  const long timeout = request_limit.count();
  const int no = 0;
  const unsigned int port = place.port;
  session.ssh = ssh_new();
  // libssh gets a duplicate of the descriptor, so session.socket remains the session's own to
  // close, whatever libssh does with its copy.
  int handed = ::dup(session.socket);
  if (!session.ssh || handed < 0) {
    // The duplicate has not been handed to libssh yet, so it is closed here. The session's own
    // socket and SSH handle are left to its destructor.
    if (handed >= 0) ::close(handed);
    return std::unexpected(Failure::lost("the SSH client could not start"));
  }
  ssh_options_set(session.ssh, SSH_OPTIONS_FD, &handed);
  // The user's own SSH configuration and known hosts play no part: the site's trust store decides.
  ssh_options_set(session.ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session.ssh, SSH_OPTIONS_HOST, place.host.c_str());
  ssh_options_set(session.ssh, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session.ssh, SSH_OPTIONS_USER, place.user.c_str());
  ssh_options_set(session.ssh, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(session.ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  ssh_options_set(session.ssh, SSH_OPTIONS_TIMEOUT, &timeout);
  // This performs the handshake but accepts any host key; judge_host_key has to follow before
  // anything secret is sent.
  if (ssh_connect(session.ssh) != SSH_OK) return std::unexpected(ssh_failure(session.ssh));
  return {};
}

}  // namespace

std::optional<PresentedKey> presented_key(ssh_key key) {
  unsigned char* digest = nullptr;
  std::size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &digest, &length) != SSH_OK) return std::nullopt;
  char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, digest, length);
  // The digest is freed before the fingerprint is tested, so that both ways out release it.
  ssh_clean_pubkey_hash(&digest);
  if (!fingerprint) return std::nullopt;
  // The struct takes its own copies of the texts, which is why the fingerprint can be freed right
  // after. A key type without a name gives an empty text.
  PresentedKey presented{ssh_key_type_to_char(ssh_key_type(key)) ?: "", fingerprint};
  ssh_string_free_char(fingerprint);
  return presented;
}

Failure ssh_failure(ssh_session session) {
  std::string description = ssh_get_error(session);
  // The timeout is tested first because its text also contains "Socket error", and the loop below
  // would class it as a lost connection.
  if (description == "Socket error: " + std::string(std::strerror(ETIMEDOUT))) return Failure::timed_out();
  // The connection broke, or the server ended it: worth a try on a new one.
  for (std::string_view broken : {"Socket error", "SSH_MSG_DISCONNECT", "closed", "Timeout"}) {
    if (mentions(description, broken)) return Failure::lost(std::move(description));
  }
  // A message with none of these words is taken as a lasting disagreement with the server and not
  // as a broken connection.
  return Failure::of({PublishProblem::NotOffered{std::move(description)}});
}

Failure status_failure(Error error, std::string_view path) {
  switch (error.kind) {
    case Error::Kind::timed_out:
      return Failure::timed_out();
    case Error::Kind::other:
      return Failure::lost(std::move(error.text));
    case Error::Kind::status:
      break;
  }
  // These two codes arrive as server statuses but speak of the connection, so they count as lost.
  // Other codes become a refusal that names the path.
  if (error.code == status_no_connection || error.code == status_connection_lost) {
    return Failure::lost(std::move(error.text));
  }
  return Failure::of(
      {PublishProblem::Refused{std::string(path), std::string(status_text(error.code)) + ": " + error.text}});
}

Session::~Session() {
  // The channels go before the SSH session, because their destructors still call libssh with
  // channels that ssh_free would release.
  renames.reset();
  files.reset();
  if (ssh) ssh_free(ssh);
  if (socket >= 0) ::close(socket);
}

Result<std::pair<std::unique_ptr<Channel>, Version>> Session::open_channel() {
  ssh_channel channel = ssh_channel_new(ssh);
  if (!channel) return std::unexpected(ssh_failure(ssh));
  if (ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
    // The error text is fetched before the channel is freed. Until a Channel object takes it over,
    // the raw channel has to be freed by hand.
    Failure failed = ssh_failure(ssh);
    ssh_channel_free(channel);
    return std::unexpected(std::move(failed));
  }
  auto opened = std::make_unique<Channel>(channel, request_limit);
  auto version = opened->start();
  // No file is involved yet, so the path in the failure is empty.
  if (!version) return std::unexpected(status_failure(std::move(version.error()), ""));
  return std::pair(std::move(opened), std::move(*version));
}

FolderToCheck folder_to_check(std::string_view folder) {
  std::string_view left = folder;
  while (left.ends_with('/')) left.remove_suffix(1);
  // "www/" gives "www" to ask about, "/" or "//" gives the base "/" with no question, and an empty
  // folder gives an empty base.
  if (left.empty()) return {std::nullopt, folder.starts_with('/') ? "/" : ""};
  return {std::string(left), {}};
}

Result<void> connect(Session& session, const link::Place::Server& place, bool first) {
  auto socket = ftp::connect(session.sockets, place.host, place.port, first);
  if (!socket) return std::unexpected(std::move(socket.error()));
  session.socket = *socket;
  if (auto started = start(session, place); !started) return started;
  auto judged = judge_host_key(session, place);
  // Sign-in runs only when the host key was accepted, and both steps share the disconnect below if
  // either fails.
  if (judged) judged = sign_in(session, place);
  if (!judged) {
    ssh_disconnect(session.ssh);
    return judged;
  }
  auto opened = session.open_channel();
  if (!opened) return std::unexpected(std::move(opened.error()));
  session.files = std::move(opened->first);
  if (auto checked = check_folder(session, place); !checked) return checked;
  // The time is set only once each step has succeeded; a connection that failed earlier leaves it
  // as it was.
  session.last_exchange = std::chrono::steady_clock::now();
  return {};
}

}  // namespace quillex::publish::sftp
