/*
 * Speaks FTP, plain or over TLS, as a `RemoteLink`: one control connection carries commands and
 * replies, and each file or listing gets a data connection of its own. `open` connects, secures,
 * signs in and enters the folder as one step, then hands the `Session` to an `FtpLink`, whose
 * operations run as steps under the session's exchange lock. Protocol calls answer with a
 * `ClientError`, which the mapping functions turn into the `Failure` told to the caller. A
 * transfer runs in order: `open_data`, the bytes, `finish_data`; until its final reply is read the
 * session owes it, and the next command reads it first.
 */
#include "publish/ftp_link.hpp"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <mutex>
#include <set>

#include "platform_text/case_and_search.hpp"
#include "platform_text/paths.hpp"

namespace quillex::publish::ftp {

namespace {

using asio::ip::tcp;
using link::Failure;
using link::Result;
using TlsStream = asio::ssl::stream<tcp::socket&>;

// A file read back (the destination's manifest) is held in memory whole; a larger one is refused.
constexpr std::size_t read_limit = 256 * 1024 * 1024;

// What a protocol call gives: its value, or an error not yet mapped to a `Failure`, so that the
// caller can still test the reply code (550 for an absent file, 502 for an unknown command).
template <class T>
using Answer = std::expected<T, ClientError>;

// A refusal of TLS itself: an alert, a failed handshake or check. A stream that ends without TLS's closing
// alert is a connection dropped under it, as a plain one that ends or is reset: worth a new link.
bool is_tls_error(const std::error_code& error) {
  // Tested first because this error belongs to the stream category, which the next test would tell
  // as a TLS refusal.
  if (error == asio::ssl::error::stream_truncated) return false;
  return error.category() == asio::error::get_ssl_category() ||
         error.category() == asio::ssl::error::get_stream_category();
}

// A plain connection, or a TLS one closed with its alert, ends with `eof`; a TLS one closed
// without it is truncated. `read_data` takes both as the end of the bytes, and the server's final
// reply then tells whether the transfer succeeded.
bool is_end(const std::error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

// The code, a space, then the trimmed text: 550 with "No such file" gives "550 No such file".
std::string reply_message(const ClientError& error) {
  return std::to_string(error.code) + " " +
         std::string(platform_text::trim_whitespace(platform_text::utf8_lossy_text(error.text)));
}

}  // namespace

// Keeps the error itself beside its text, so that `failure` can still tell a timeout from a
// dropped connection.
ClientError ClientError::of(std::error_code error) {
  return {is_tls_error(error) ? Kind::tls : Kind::io, error, error.message(), 0};
}

// For a well-formed reply whose code was not among those awaited; the code is kept for `is_reply`
// and `failure` to decide on.
ClientError ClientError::unexpected(Reply reply) {
  return {Kind::reply, {}, std::move(reply.text), reply.code};
}

// For trouble found on this side with neither a system error nor a reply code, such as an
// unreadable reply. `failure` maps it to a lost link.
ClientError ClientError::other(std::string description) {
  return {Kind::other, {}, std::move(description), 0};
}

bool ClientError::is_reply(std::initializer_list<std::uint32_t> codes) const {
  return kind == Kind::reply && std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Sorts an error into a lost, busy or timed-out link, or a definite problem. `path` is used only
// for `Refused`; callers with no file at hand pass an empty one.
Failure failure(ClientError error, std::string_view path) {
  switch (error.kind) {
    case ClientError::Kind::io:
      if (error.io == asio::error::timed_out || error.io == std::errc::timed_out) return Failure::timed_out();
      return Failure::lost(std::move(error.text));
    case ClientError::Kind::tls:
      return Failure::of({PublishProblem::Tls{std::move(error.text)}});
    case ClientError::Kind::other:
      return Failure::lost(std::move(error.text));
    case ClientError::Kind::reply:
      break;
  }
  const std::uint32_t code = error.code;
  // The codes with a meaning of their own come before the 4xx range: tested after it, 452 (no
  // space) and 421 (service closing) would both be told as a lost link.
  if (code == 331 || code == 332 || code == 530) return Failure::of({PublishProblem::LoginRefused{}});
  if (code == 452 || code == 552) return Failure::of({PublishProblem::Full{}});
  if (code == 421) return {Failure::Busy{reply_message(error)}};
  if (code >= 400 && code <= 499) return Failure::lost(reply_message(error));
  // What is left is 5xx, but also a success code that the command did not await: a 200 where only
  // 350 would do ends here as a refusal.
  return Failure::of({PublishProblem::Refused{std::string(path), reply_message(error)}});
}

// The same refusal reads differently by `first`: on a first connection the server is unreachable,
// on a later one a refusal or a reset means it is busy. Anything else, such as no route to the
// host, is a lost link either way.
Failure refused(std::error_code error, std::string_view host, bool first) {
  const bool refusal = error == asio::error::connection_refused;
  if (first && refusal) return Failure::of({PublishProblem::Unreachable{std::string(host), error.message()}});
  if (!first && (refusal || error == asio::error::connection_reset)) return {Failure::Busy{error.message()}};
  return Failure::lost(error.message());
}

// A 421 in place of the greeting means busy only for a later connection; on the first it becomes a
// lost link with the same message.
Failure greeting_failure(ClientError error, bool first) {
  Failure mapped = failure(std::move(error), "");
  if (first && mapped.is<Failure::Busy>())
    return Failure::lost(std::get<Failure::Busy>(mapped.value).message);
  return mapped;
}

// The verifier is asked first: a certificate it refused also makes the handshake fail, and mapped
// by that error alone it would be told as a plain TLS problem, with the question about the
// certificate gone.
Failure secure_failure(ClientError error, const trust::PinnedVerifier& verifier) {
  if (auto question = verifier.refused()) return {Failure::Certificate{std::move(*question)}};
  // A 5xx to AUTH, PBSZ or PROT, such as 502, says that the server does not offer the protection.
  // 530 is left to `failure`, which tells it as a refused login.
  if (error.kind == ClientError::Kind::reply && error.code >= 500 && error.code != 530) {
    return Failure::of({PublishProblem::NotOffered{reply_message(error)}});
  }
  return failure(std::move(error), "");
}

// Only a `Refused` problem changes, keeping its message under the path given here; a lost or busy
// link, a full disk and the rest pass through as they came.
Failure rename_refused(Failure failure, std::string_view path) {
  if (auto* final = std::get_if<Failure::Problem>(&failure.value)) {
    if (auto* refusal = std::get_if<PublishProblem::Refused>(&final->problem.value)) {
      return Failure::of({PublishProblem::RenameRefused{std::string(path), std::move(refusal->message)}});
    }
  }
  return failure;
}

void Sockets::watch(int socket) {
  std::lock_guard held(lock_);
  open_.insert(socket);
  // A step that was still connecting when the link was abandoned registers its socket too late for
  // `abandon` to find it, so it is shut down here.
  if (abandoned_) ::shutdown(socket, SHUT_RDWR);
}

// Must come before the descriptor is closed: the system may give its number to another socket at
// once, which `abandon` would then shut down.
void Sockets::forget(int socket) {
  std::lock_guard held(lock_);
  open_.erase(socket);
}

// Shuts the sockets down without closing them: a thread blocked on one wakes with an end or an
// error, while the descriptor stays valid until its owner closes it. Calling it again does no
// harm, as `close` followed by the destructor does.
void Sockets::abandon() {
  std::lock_guard held(lock_);
  abandoned_ = true;
  for (int socket : open_) ::shutdown(socket, SHUT_RDWR);
}

// Tries the addresses in the order resolved and returns the first that connects, as a bare
// descriptor that the caller owns and that is still watched. When all fail, the last one's error
// is the one told.
Result<int> connect(Sockets& sockets, const std::string& host, std::uint16_t port, bool first) {
  asio::io_context io;
  tcp::resolver resolver(io);
  std::error_code error;
  const auto addresses = resolver.resolve(host, std::to_string(port), error);
  if (error || addresses.empty()) return std::unexpected(Failure::of({PublishProblem::HostNotFound{host}}));
  std::error_code last;
  for (const auto& address : addresses) {
    tcp::socket socket(io);
    // Fails for an address family this system does not support, such as IPv6; the next address is
    // then tried.
    socket.open(address.endpoint().protocol(), last);
    if (last) continue;
    // Watched before connecting, since the connect can block for long and `abandon` must be able
    // to end it.
    sockets.watch(socket.native_handle());
    socket.connect(address.endpoint(), last);
    if (!last) {
      // Each command waits for its reply: small packets must leave at once.
      std::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      // The `io` context ends with this function, so the descriptor is taken out of it; `reach`
      // puts it into the session's own.
      return socket.release();
    }
    sockets.forget(socket.native_handle());
  }
  if (!last) return std::unexpected(Failure::lost("no address"));
  return std::unexpected(refused(last, host, first));
}

// The connections of one link, shared with the steps that use them. A step that loses its race goes on
// in its own thread until the link is dropped, which shuts the sockets down under it.
struct Session {
  // Declared before the sockets built on it, so that it is destroyed after them.
  asio::io_context io;
  tcp::socket control{io};
  std::shared_ptr<asio::ssl::context> tls_context;
  std::shared_ptr<trust::PinnedVerifier> verifier;
  // Null until AUTH is accepted, and for a plain link throughout; once set, commands and replies
  // travel through it. It refers to `control` and does not own it.
  std::unique_ptr<TlsStream> tls;
  // Bytes read from the control connection and not yet used by a reply; they stay for the next
  // `read_reply`.
  std::string received;
  // A transfer whose data connection was dropped still owes its final reply.
  bool owes_final = false;
  // Whether data connections are asked for with PASV instead of EPSV. Set by `fall_back` and never
  // cleared.
  bool passive = false;
  bool may_fall_back = true;

  // The TLS stream refers to the socket beside it, so a `Data` must stay in place once its stream
  // is made; being declared last, the stream is destroyed first.
  struct Data {
    tcp::socket socket;
    std::unique_ptr<TlsStream> tls;
  };
  std::optional<Data> data;

  Sockets sockets;
  // Held by the exchange under way; a step that lost its race may still hold it.
  std::mutex exchange_lock;

  void abandon() { sockets.abandon(); }
  void watch(tcp::socket& socket) { sockets.watch(socket.native_handle()); }
  void forget(tcp::socket& socket) { sockets.forget(socket.native_handle()); }

  void drop_data() {
    if (!data) return;
    forget(data->socket);
    data.reset();
  }

  template <class Stream>
  Answer<void> write_all(Stream& stream, std::string_view bytes) {
    std::error_code error;
    asio::write(stream, asio::buffer(bytes.data(), bytes.size()), error);
    if (error) return std::unexpected(ClientError::of(error));
    return {};
  }

  Answer<void> send(std::string_view command, std::string_view argument = {}) {
    // A line end inside a name would end the command there, and the server would take the rest as
    // a second command.
    if (argument.find_first_of("\r\n") != std::string_view::npos) {
      return std::unexpected(ClientError::other("a name holds a line end"));
    }
    std::string line(command);
    // PASS keeps its space even for an empty password ("PASS " and the line end), while NLST with
    // no argument goes out bare.
    if (!argument.empty() || command == "PASS") (line += ' ') += argument;
    line += "\r\n";
    return tls ? write_all(*tls, line) : write_all(control, line);
  }

  // Parses what is already held before reading more: the reply may have come along with an earlier
  // one, and a read would then wait for bytes that never come.
  Answer<Reply> read_reply() {
    while (true) {
      auto parsed = parse_reply(received);
      if (auto* read = std::get_if<ReplyRead>(&parsed)) {
        // Only this reply's bytes go. When 150 and 226 arrive together, the 226 stays in
        // `received` for `settle`.
        received.erase(0, read->used);
        return std::move(read->reply);
      }
      if (auto* malformed = std::get_if<ReplyMalformed>(&parsed)) {
        return std::unexpected(ClientError::other(malformed->description));
      }
      char buffer[4096];
      std::error_code error;
      const std::size_t got =
          tls ? tls->read_some(asio::buffer(buffer), error) : control.read_some(asio::buffer(buffer), error);
      if (error) return std::unexpected(ClientError::of(error));
      received.append(buffer, got);
    }
  }

  // The reply is used up even when its code is not awaited, so the next read starts at the
  // following reply.
  Answer<Reply> expect(std::initializer_list<std::uint32_t> codes) {
    auto reply = read_reply();
    if (!reply) return reply;
    if (std::find(codes.begin(), codes.end(), reply->code) == codes.end()) {
      return std::unexpected(ClientError::unexpected(std::move(*reply)));
    }
    return reply;
  }

  // Ends a transfer still owing its final reply. The data connection is dropped first, as the
  // server may send that reply only once it is closed.
  Answer<void> settle() {
    if (!owes_final) return {};
    drop_data();
    // Cleared before the reply is read, so that a refusal such as 426 is told once and not awaited
    // again by the next command.
    owes_final = false;
    auto reply = expect({226, 250});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return {};
  }

  Answer<Reply> command(std::string_view verb, std::string_view argument,
                        std::initializer_list<std::uint32_t> codes) {
    // Without this the final reply of an earlier transfer would be taken for the answer to this
    // command. When that reply is a failure, the command is not sent.
    if (auto settled = settle(); !settled) return std::unexpected(std::move(settled.error()));
    if (auto sent = send(verb, argument); !sent) return std::unexpected(std::move(sent.error()));
    return expect(codes);
  }

  // Serves the control connection and each data connection alike; all are made from one context,
  // in which the verifier is installed.
  Answer<void> secure(TlsStream& stream) {
    verifier->name_connection(stream.native_handle());
    std::error_code error;
    stream.handshake(asio::ssl::stream_base::client, error);
    if (error) return std::unexpected(ClientError::of(error));
    return {};
  }

  // Opens a data connection in the current mode and sends the transfer command, which must be answered
  // 125 or 150; an FTPS data connection is then secured, resuming the control connection's session.
  Answer<void> open_data(std::string_view verb, std::string_view argument) {
    // Both answers carry the port: 227 as two bytes, so that 195,80 means 195 * 256 + 80 = 50000,
    // and 229 as a plain number.
    auto answer = passive ? command("PASV", "", {227}) : command("EPSV", "", {229});
    if (!answer) return std::unexpected(std::move(answer.error()));
    const std::optional<std::uint16_t> port =
        passive ? passive_port(answer->text) : extended_passive_port(answer->text);
    if (!port) return std::unexpected(ClientError::other("unreadable passive reply"));
    std::error_code error;
    // The data connection goes to the address the control connection reached. A 227 reply also
    // carries an address, but behind address translation it can be a private one that cannot be
    // reached from here.
    const tcp::endpoint server = control.remote_endpoint(error);
    if (error) return std::unexpected(ClientError::of(error));
    data.emplace(Data{tcp::socket(io), nullptr});
    data->socket.open(server.protocol(), error);
    if (!error) {
      watch(data->socket);
      data->socket.connect(tcp::endpoint(server.address(), *port), error);
    }
    // The end of a file, and its TLS closing alert, must not wait for the server to acknowledge the rest.
    if (!error) data->socket.set_option(tcp::no_delay(true), error);
    // The transfer command has not been sent yet, so no final reply is owed and dropping the
    // connection is enough.
    if (error) {
      drop_data();
      return std::unexpected(ClientError::of(error));
    }
    if (auto sent = send(verb, argument); !sent) {
      drop_data();
      return sent;
    }
    // A refusal here, such as 550, is itself the last reply of the transfer, so `owes_final` stays
    // false.
    if (auto opened = expect({125, 150}); !opened) {
      drop_data();
      return std::unexpected(std::move(opened.error()));
    }
    // Set before the handshake: if that fails, the server has still begun the transfer and will
    // send a final reply, which the next command must read.
    owes_final = true;
    if (!tls) return {};
    data->tls = std::make_unique<TlsStream>(data->socket, *tls_context);
    // This call takes a reference of its own and `SSL_set_session` takes another, hence the free
    // below. Servers may turn away a data connection that does not resume the control connection's
    // session.
    SSL_SESSION* resumed = SSL_get1_session(tls->native_handle());
    if (resumed) {
      SSL_set_session(data->tls->native_handle(), resumed);
      SSL_SESSION_free(resumed);
    }
    return secure(*data->tls);
  }

  Answer<void> write_data(std::string_view bytes) {
    return data->tls ? write_all(*data->tls, bytes) : write_all(data->socket, bytes);
  }

  // Reads the data connection to its end, at most `limit` bytes.
  Answer<std::string> read_data(std::size_t limit) {
    std::string bytes;
    char buffer[16384];
    while (true) {
      std::error_code error;
      const std::size_t got = data->tls ? data->tls->read_some(asio::buffer(buffer), error)
                                        : data->socket.read_some(asio::buffer(buffer), error);
      if (is_end(error)) return bytes;
      if (error) return std::unexpected(ClientError::of(error));
      // Checked before appending, so `bytes` never passes the limit; a file of exactly `limit`
      // bytes is accepted. After this error the transfer is still owed, and the next command drops
      // its connection.
      if (bytes.size() + got > limit) return std::unexpected(ClientError::other("file too large"));
      bytes.append(buffer, got);
    }
  }

  // Shuts this side of the data connection (over TLS with its closing alert), waits at most a second for
  // the server to close its side, then reads the final reply.
  Answer<void> finish_data() {
    const auto second = std::chrono::seconds(1);
    if (data->tls) {
      bool closed = false;
      // The handler runs only inside the `io` calls below, on this thread, so `closed` needs no
      // lock.
      data->tls->async_shutdown([&closed](const std::error_code&) { closed = true; });
      // The closing alert is written at once; some servers wait for the end of the stream itself.
      io.restart();
      io.poll();
      std::error_code ignored;
      data->socket.shutdown(tcp::socket::shutdown_send, ignored);
      // Returns as soon as the server's closing alert arrives, since no work is left then, or
      // after the second.
      io.run_for(second);
      // The pending shutdown refers to `closed` and to the stream, so it is cancelled and its
      // handler run to the end before either goes away.
      if (!closed) {
        data->socket.cancel(ignored);
        io.restart();
        io.run();
      }
      // Whether the server closed its side in time does not matter: its final reply alone decides
      // the outcome.
      return settle();
    }
    std::error_code ignored;
    data->socket.shutdown(tcp::socket::shutdown_send, ignored);
    // One deadline for the whole loop: a server that keeps sending small pieces cannot stretch the
    // wait.
    const auto until = std::chrono::steady_clock::now() + second;
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd watched{data->socket.native_handle(), POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[1024];
      std::error_code error;
      // What is read is thrown away; only the end of the stream, which comes as an error, matters.
      // After `read_data` has met that end, it shows here at once.
      data->socket.read_some(asio::buffer(buffer), error);
      if (error) break;
    }
    return settle();
  }
};

namespace {

using SessionPtr = std::shared_ptr<Session>;

Result<void> reach(Session& session, const link::Place::Server& place, bool first) {
  auto connected = connect(session.sockets, place.host, place.port, first);
  if (!connected) return std::unexpected(std::move(connected.error()));
  // The socket must be adopted with the right protocol, and a bare descriptor does not tell which
  // address connected, so its family is read from the system.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(*connected, reinterpret_cast<sockaddr*>(&address), &length);
  std::error_code error;
  session.control.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), *connected, error);
  if (error) {
    session.sockets.forget(*connected);
    ::close(*connected);
    return std::unexpected(Failure::lost(error.message()));
  }
  return {};
}

// The order is the protocol's: AUTH in the clear, the handshake, then PBSZ and PROT over TLS, PBSZ
// having to precede PROT. PROT P is what makes the data connections encrypted too.
Result<void> secure_control(Session& session) {
  auto secured = [&]() -> Answer<void> {
    if (auto auth = session.command("AUTH", "TLS", {234}); !auth)
      return std::unexpected(std::move(auth.error()));
    session.tls = std::make_unique<TlsStream>(session.control, *session.tls_context);
    if (auto shaken = session.secure(*session.tls); !shaken) return shaken;
    if (auto size = session.command("PBSZ", "0", {200}); !size)
      return std::unexpected(std::move(size.error()));
    if (auto prot = session.command("PROT", "P", {200}); !prot)
      return std::unexpected(std::move(prot.error()));
    return {};
  }();
  if (!secured) return std::unexpected(secure_failure(std::move(secured.error()), *session.verifier));
  return {};
}

Result<void> sign_in(Session& session, const link::Place::Server& place) {
  auto signed_in = [&]() -> Answer<void> {
    auto user = session.command("USER", place.user, {230, 331});
    if (!user) return std::unexpected(std::move(user.error()));
    // The server wants no password: the login is already complete.
    if (user->code == 230) return {};
    auto pass = session.command("PASS", place.secret.value_or(""), {230});
    if (!pass) return std::unexpected(std::move(pass.error()));
    return {};
  }();
  if (signed_in) return {};
  if (signed_in.error().is_reply({331, 332, 530}))
    return std::unexpected(Failure::of({PublishProblem::LoginRefused{}}));
  return std::unexpected(failure(std::move(signed_in.error()), ""));
}

// The folder as "CWD" takes it: no slash at either end but a leading one kept; the root for slashes only.
std::optional<std::string> folder_path(std::string_view folder) {
  // An empty folder gives none, and the session stays where the login put it. Otherwise "//" gives
  // "/", "//a/b/" gives "/a/b" and "a/b/" gives "a/b", which the server takes from the login
  // folder.
  if (folder.empty()) return std::nullopt;
  std::string_view inner = folder;
  while (inner.starts_with('/')) inner.remove_prefix(1);
  while (inner.ends_with('/')) inner.remove_suffix(1);
  if (inner.empty()) return "/";
  return (folder.starts_with('/') ? "/" : "") + std::string(inner);
}

Result<void> enter_folder(Session& session, const link::Place::Server& place) {
  const std::optional<std::string> path = folder_path(place.folder);
  if (!path) return {};
  auto entered = session.command("CWD", *path, {200, 250});
  if (entered) return {};
  // A 5xx is told as a missing folder, with the name as it was given; a 4xx goes through `failure`
  // and mostly means a lost link.
  if (entered.error().kind == ClientError::Kind::reply && entered.error().code >= 500) {
    return std::unexpected(Failure::of({PublishProblem::FolderMissing{place.folder}}));
  }
  return std::unexpected(failure(std::move(entered.error()), ""));
}

Result<void> open_session(Session& session, const link::Place::Server& place, bool first) {
  if (auto reached = reach(session, place, first); !reached) return reached;
  // The server speaks first, so its greeting is awaited without a command.
  if (auto greeting = session.expect({220}); !greeting) {
    return std::unexpected(greeting_failure(std::move(greeting.error()), first));
  }
  // Before the login, so that the name and password travel encrypted.
  if (session.tls_context) {
    if (auto secured = secure_control(session); !secured) return secured;
  }
  if (auto signed_in = sign_in(session, place); !signed_in) return signed_in;
  // Binary type: FTP's default is text, in which line ends may be rewritten and a file's bytes
  // changed.
  if (auto typed = session.command("TYPE", "I", {200}); !typed) {
    return std::unexpected(failure(std::move(typed.error()), ""));
  }
  return enter_folder(session, place);
}

// These codes say that a command or its argument is unknown or not implemented. Others, such as
// 550, leave the mode as it is.
bool falls_back(const ClientError& error) { return error.is_reply({500, 501, 502, 504}); }

// Switches the session to passive mode for good, once: true when the error allows it.
bool fall_back(Session& session, const ClientError& error) {
  // The second time the answer is false, so the loops that repeat on it run at most twice.
  if (!falls_back(error) || !session.may_fall_back) return false;
  session.may_fall_back = false;
  session.passive = true;
  return true;
}

// `yes`: the transfer is under way; `again`: the mode was switched, so ask once more; `absent`:
// the file to read is not there.
enum class Opened { yes, again, absent };

class FtpLink final : public link::RemoteLink {
 public:
  FtpLink(SessionPtr session, std::shared_ptr<link::Signals> signals,
          std::shared_ptr<link::MadeFolders> folders)
      : session_(std::move(session)), signals_(std::move(signals)), folders_(std::move(folders)) {}
  // A step left behind holds the session too, so it is not freed here; shutting its sockets down
  // makes that step fail and let go of it.
  ~FtpLink() override { session_->abandon(); }

  Result<void> write(std::string_view path, std::string_view bytes) override {
    const std::vector<std::string> above = link::parents(path);
    const bool all_known = std::all_of(above.begin(), above.end(),
                                       [&](const std::string& folder) { return folders_->has(folder); });
    auto stored = store(path, bytes);
    // Folders are made only after a refusal, and only when one above the file is not known to
    // exist, so the usual write costs no MKD.
    if (stored || !stored.error().is_problem<PublishProblem::Refused>() || all_known) return stored;
    for (const std::string& folder : above) {
      if (folders_->has(folder)) continue;
      // A folder that exists already answers with a refusal, and one that cannot be made shows at the store;
      // but a folder whose making was cut short is not known to exist.
      auto made = exchange<void>([folder](Session& session) -> Result<void> {
        auto answer = session.command("MKD", folder, {257, 200});
        if (answer || (answer.error().kind == ClientError::Kind::reply && answer.error().code >= 500))
          return {};
        return std::unexpected(failure(std::move(answer.error()), folder));
      });
      if (!made) return made;
      folders_->add(folder);
    }
    // Sends the whole file again from its first byte; a refusal now is the answer.
    return store(path, bytes);
  }

  Result<void> rename(std::string_view from, std::string_view to) override {
    return exchange<void>([from = std::string(from), to = std::string(to)](Session& session) -> Result<void> {
      // RNTO must follow RNFR directly, so both go in one exchange under the lock, and RNTO only
      // after a 350.
      auto named = session.command("RNFR", from, {350});
      if (named) named = session.command("RNTO", to, {250, 200});
      if (!named) return std::unexpected(failure(std::move(named.error()), to));
      return {};
    });
  }

  Result<void> remove(std::string_view path) override {
    return exchange<void>([path = std::string(path)](Session& session) -> Result<void> {
      auto removed = session.command("DELE", path, {250, 200});
      // A file already gone counts as removed, so a removal can be repeated.
      if (removed || removed.error().is_reply({550})) return {};
      return std::unexpected(failure(std::move(removed.error()), path));
    });
  }

  Result<std::optional<std::string>> read(std::string_view path) override {
    using Found = std::optional<std::string>;
    const std::string name(path);
    auto opened = open_transfer("RETR", name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (*opened == Opened::absent) return Found();
    auto bytes = exchange<std::string>([name](Session& session) -> Result<std::string> {
      auto read = session.read_data(read_limit);
      if (!read) return std::unexpected(failure(std::move(read.error()), name));
      return std::move(*read);
    });
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto finished = exchange<bool>([name](Session& session) -> Result<bool> {
      auto done = session.finish_data();
      if (done) return true;
      // Some servers accept the transfer with 150 and answer 550 only at its end; the file is then
      // absent and the bytes read are dropped.
      if (done.error().is_reply({550})) return false;
      return std::unexpected(failure(std::move(done.error()), name));
    });
    if (!finished) return std::unexpected(std::move(finished.error()));
    if (!*finished) return Found();
    return Found(std::move(*bytes));
  }

  Result<std::vector<std::string>> names() override {
    using Names = std::optional<std::vector<std::string>>;
    while (true) {
      // None when the listing is to run again in passive mode.
      auto listed = exchange<Names>([](Session& session) -> Result<Names> {
        auto listing = [&]() -> Answer<std::string> {
          if (auto opened = session.open_data("NLST", ""); !opened) return std::unexpected(opened.error());
          auto read = session.read_data(read_limit);
          if (!read) return read;
          if (auto done = session.finish_data(); !done) return std::unexpected(std::move(done.error()));
          return read;
        }();
        if (listing) return Names(listing_names(*listing));
        // Some servers answer the listing of an empty folder with one of these codes instead of an
        // empty list.
        if (listing.error().is_reply({450, 550})) return Names(std::vector<std::string>());
        if (fall_back(session, listing.error())) return Names();
        return std::unexpected(failure(std::move(listing.error()), ""));
      });
      if (!listed) return std::unexpected(std::move(listed.error()));
      if (*listed) return std::move(**listed);
    }
  }

  void close() override {
    (void)link::step<void>(std::make_shared<link::Signals>(), link::close_limit,
                           [session = session_]() -> Result<void> {
                             // A step that lost its race may still hold the session; the goodbye
                             // is then skipped instead of waiting behind it.
                             std::unique_lock held(session->exchange_lock, std::try_to_lock);
                             if (held && session->settle() && session->send("QUIT"))
                               (void)session->read_reply();
                             return {};
                           });
    // Done whether or not the goodbye went through, so that a step still waiting for the server
    // ends.
    session_->abandon();
  }

 private:
  SessionPtr session_;
  std::shared_ptr<link::Signals> signals_;
  std::shared_ptr<link::MadeFolders> folders_;

  template <class T, class Operation>
  Result<T> exchange(Operation operation) {
    // The step may outlive this call, so it holds the session itself, and operations capture their
    // names and bytes as copies, not views.
    return link::step<T>(signals_, link::step_limit, [session = session_, operation = std::move(operation)] {
      // Never waits: if an earlier step is still using the connection, its replies would mix with
      // this one's, so the link is told as lost.
      std::unique_lock held(session->exchange_lock, std::try_to_lock);
      if (!held) return Result<T>(std::unexpected(Failure::lost("an earlier exchange is still under way")));
      return operation(*session);
    });
  }

  // Opens a data connection and sends the transfer command, switching once to passive mode when the
  // server does not take the extended one. A "RETR" answered 550 finds the file absent.
  Result<Opened> open_transfer(std::string_view verb, const std::string& path) {
    while (true) {
      auto opened = exchange<Opened>([verb = std::string(verb), path](Session& session) -> Result<Opened> {
        auto data = session.open_data(verb, path);
        if (data) return Opened::yes;
        // After EPSV is answered 500, for example, the session turns passive and the loop asks
        // again with PASV.
        if (fall_back(session, data.error())) return Opened::again;
        if (verb == "RETR" && data.error().is_reply({550})) return Opened::absent;
        return std::unexpected(failure(std::move(data.error()), path));
      });
      if (!opened || *opened != Opened::again) return opened;
    }
  }

  // Sends the bytes in pieces, each its own step; the bytes counted are taken back when the store fails.
  Result<void> store(std::string_view path, std::string_view bytes) {
    const std::string name(path);
    auto opened = open_transfer("STOR", name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    return link::send_in_pieces(
        *signals_, bytes,
        [&](std::size_t, std::string_view piece) {
          // The piece is copied because the step may still be writing it after this call has
          // returned.
          return exchange<void>([name, piece = std::string(piece)](Session& session) -> Result<void> {
            auto written = session.write_data(piece);
            if (!written) return std::unexpected(failure(std::move(written.error()), name));
            return {};
          });
        },
        [&] {
          return exchange<void>([name](Session& session) -> Result<void> {
            // Having written every byte proves nothing yet: a full disk may show only in this
            // final reply.
            auto done = session.finish_data();
            if (!done) return std::unexpected(failure(std::move(done.error()), name));
            return {};
          });
        });
  }
};

}  // namespace

link::Result<Connector> connector(const link::Place::Server& place) {
  try {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    SSL_CTX* native = context->native_handle();
    // Older protocol versions are refused in the handshake, on control and data connections alike.
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    // No client session cache: with one, a ticket that a data connection receives retires the control
    // connection's session, and the next data connection, no longer resuming it, is turned away.
    auto verifier = std::make_shared<trust::PinnedVerifier>(place.host, place.port, place.certificates);
    verifier->install(native);
    return Connector{std::move(context), std::move(verifier)};
  } catch (const std::system_error& error) {
    // Setting up the context throws on failure; here that becomes an ordinary result.
    return std::unexpected(Failure::of({PublishProblem::Tls{error.what()}}));
  }
}

link::Result<std::unique_ptr<link::RemoteLink>> open(const link::Place::Server& place,
                                                     std::optional<Connector> connector,
                                                     const std::shared_ptr<link::Signals>& signals,
                                                     const std::shared_ptr<link::MadeFolders>& folders,
                                                     bool first) {
  auto session = std::make_shared<Session>();
  // Without a connector the context stays null, and `open_session` then leaves the link plain.
  if (connector) {
    session->tls_context = std::move(connector->context);
    session->verifier = std::move(connector->verifier);
  }
  // The step copies the place and shares the session, as it may still be connecting after the time
  // limit has passed.
  auto opened = link::step<void>(signals, link::connection_limit,
                                 [session, place, first] { return open_session(*session, place, first); });
  if (!opened) {
    // Ends a step still blocked on one of the session's sockets.
    session->abandon();
    return std::unexpected(std::move(opened.error()));
  }
  return std::make_unique<FtpLink>(std::move(session), signals, folders);
}

}  // namespace quillex::publish::ftp
