#pragma once

// The FTP link, plain or over TLS ("AUTH TLS" before anything else): reaching the server, the sign-in, and
// the file operations, each exchange one step bounded in time and raced against cancellation. Errors of
// the client become `Failure` values by one mapping. Data connections of an FTPS link resume the control
// connection's TLS session and are checked by the same verifier.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "publish/certificates.hpp"
#include "publish/ftp_replies.hpp"
#include "publish/links.hpp"

namespace asio::ssl {
class context;
}

namespace quillex::publish::ftp {

// What went wrong in an exchange of the FTP client.
struct ClientError {
  enum class Kind { io, tls, reply, other };
  Kind kind = Kind::other;
  std::error_code io;
  // The description of an I/O, TLS or other error; the bytes of an unexpected reply.
  std::string text;
  std::uint32_t code = 0;

  static ClientError of(std::error_code error);
  static ClientError unexpected(Reply reply);
  static ClientError other(std::string description);
  bool is_reply(std::initializer_list<std::uint32_t> codes) const;
};

// The general rule by which an error of the client becomes a failure; `path` names the file concerned.
link::Failure failure(ClientError error, std::string_view path);
// A TCP connection that could not be made: unreachable when the publication's first connection is
// refused, busy when a later one is refused or reset.
link::Failure refused(std::error_code error, std::string_view host, bool first);
link::Failure greeting_failure(ClientError error, bool first);
link::Failure secure_failure(ClientError error, const trust::PinnedVerifier& verifier);
// A refused rename names the path the caller gives.
link::Failure rename_refused(link::Failure failure, std::string_view path);

// The sockets of one link: each is shut down when the link is abandoned, so that a step still blocked on
// one ends.
class Sockets {
 public:
  void watch(int socket);
  void forget(int socket);
  void abandon();

 private:
  std::mutex lock_;
  std::set<int> open_;
  bool abandoned_ = false;
};

// Reaches a server: the look-up of its name, then a TCP connection to each of its addresses in turn. The
// connected socket, sending small packets at once, stays watched and is the caller's to close.
link::Result<int> connect(Sockets& sockets, const std::string& host, std::uint16_t port, bool first);

// The TLS settings of one FTPS opening, with the verifier that judges the server.
struct Connector {
  std::shared_ptr<asio::ssl::context> context;
  std::shared_ptr<trust::PinnedVerifier> verifier;
};
link::Result<Connector> connector(const link::Place::Server& place);

// Opens the link within the connection limit: the connection, the greeting, TLS with a connector, the
// sign-in, transfer type image, extended passive mode and the folder of the place.
link::Result<std::unique_ptr<link::RemoteLink>> open(const link::Place::Server& place,
                                                     std::optional<Connector> connector,
                                                     const std::shared_ptr<link::Signals>& signals,
                                                     const std::shared_ptr<link::MadeFolders>& folders,
                                                     bool first);

}  // namespace quillex::publish::ftp
