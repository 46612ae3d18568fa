#include "https_server.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio.hpp>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "http_head.hpp"

namespace quillex::account_service {

// What the server's loop is made of (named, not anonymous: the loop's members are of these types).
namespace serving {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Descriptors left to the store (its file, journal and temporary files), the certificates and the program.
constexpr std::size_t kDescriptorsKept = 64;
// How long a closing connection is read and dropped, so that what it still sends does not reset the
// answer before its client has read it.
constexpr auto kClosingTime = std::chrono::seconds(2);
constexpr auto kSweep = std::chrono::milliseconds(250);
constexpr std::size_t kReadSize = 16 * 1024;

std::size_t soft_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t connection_bound(std::size_t asked) {
  const std::size_t soft = soft_descriptor_limit();
  const std::size_t allowed = soft > kDescriptorsKept * 2 ? soft - kDescriptorsKept : soft / 2;
  return asked == 0 ? allowed : std::min(asked, allowed);
}

std::shared_ptr<SSL_CTX> tls_context(const std::string& certificate_file, const std::string& key_file) {
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
  if (!context) return nullptr;
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // Buffers are let go of while a connection waits: a crowd of idle connections costs little memory.
  SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                      SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate_chain_file(context.get(), certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return context;
}

// A few threads that answer the requests that have come whole, in the order they came.
class Workers {
 public:
  explicit Workers(std::size_t count) {
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
      threads_.emplace_back([this] { run(); });
  }
  ~Workers() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    more_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void add(std::function<void()> job) {
    {
      std::lock_guard guard(lock_);
      jobs_.push_back(std::move(job));
    }
    more_.notify_one();
  }

 private:
  void run() {
    while (true) {
      std::unique_lock guard(lock_);
      more_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      guard.unlock();
      job();
    }
  }

  std::mutex lock_;
  std::condition_variable more_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// What a connection is doing; each stage has its deadline.
enum class Stage { handshake, head, body, answering, writing, closing };
// What follows a write.
enum class Then { body, next_request, close };

struct Connection {
  Connection(tcp::socket connected, SSL* session) : socket(std::move(connected)), tls(session) {}
  ~Connection() { SSL_free(tls); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  tcp::socket socket;
  SSL* tls;
  std::list<std::shared_ptr<Connection>>::iterator place;
  bool closed = false;
  Stage stage = Stage::handshake;
  Clock::time_point since;
  // The bytes that came or went in this stage.
  std::size_t progress = 0;
  // What was read and not yet taken by a request.
  std::string in;
  http::HeadReader reader;
  std::optional<http::Head> head;
  std::optional<http::ChunkedReader> chunks;
  std::string body;
  // The bytes of `in` and `body` counted in the loop's `held_`.
  std::size_t held = 0;
  std::string out;
  std::size_t sent = 0;
  Then then = Then::next_request;
  std::size_t answered = 0;
};

using Shared = std::shared_ptr<Connection>;

void enter(Connection& connection, Stage stage) {
  connection.stage = stage;
  connection.since = Clock::now();
  connection.progress = 0;
}

Clock::time_point deadline_of(const Connection& connection) {
  switch (connection.stage) {
    case Stage::handshake:
    case Stage::head:
      return connection.since + HttpsServer::kRequestTime;
    case Stage::body:
    case Stage::writing:
      return connection.since + HttpsServer::kRequestTime +
             std::chrono::seconds(connection.progress / HttpsServer::kProgress);
    case Stage::closing:
      return connection.since + kClosingTime;
    case Stage::answering:
      break;
  }
  return Clock::time_point::max();
}

// Whether the connection may be closed for a newer one: it has not said what it asks, or it is closing.
bool may_give_way(const Connection& connection) {
  return connection.stage == Stage::handshake || connection.stage == Stage::head ||
         connection.stage == Stage::closing;
}

// The methods the service answers (HEAD as GET, without the body); any other is answered 404.
bool routed(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" || method == "DELETE";
}

const char* reason_of(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return status < 300 ? "OK" : status < 500 ? "Client Error" : "Server Error";
  }
}

// The bytes of an answer. `head_only`: to a HEAD request, or cut (a test hook's answer), the body announced
// and not sent.
std::string written(const Answer& answer, bool head_only, bool last, std::size_t requests_left) {
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) + "\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  const bool bodiless = answer.status == 204 || answer.status == 304;
  if (!bodiless) {
    if (!answer.body.empty() || !answer.content_type.empty())
      out += "Content-Type: " +
             (answer.content_type.empty() ? "application/octet-stream" : answer.content_type) + "\r\n";
    const std::size_t length = answer.cut ? std::max<std::size_t>(answer.body.size(), 1) : answer.body.size();
    out += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  if (last) {
    out += "Connection: close\r\n";
  } else {
    out += "Keep-Alive: timeout=" + std::to_string(HttpsServer::kRequestTime.count()) +
           ", max=" + std::to_string(requests_left) + "\r\n";
  }
  out += "\r\n";
  if (!bodiless && !head_only && !answer.cut) out += answer.body;
  return out;
}

std::optional<Asked> asked_of(const http::Head& head, std::string body) {
  std::optional<http::Target> target = http::target_of(head.target);
  if (!target) return std::nullopt;
  Asked asked;
  asked.method = head.method;
  asked.path = target->path.starts_with("/v1/") ? target->path.substr(4) : std::string("\n");
  for (auto& [name, value] : target->query) asked.query.emplace(std::move(name), std::move(value));
  for (const auto& [name, value] : head.fields) asked.headers.emplace(name, value);
  asked.body = std::move(body);
  return asked;
}

}  // namespace serving

using namespace serving;

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

class HttpsServer::Loop {
 public:
  Loop(std::shared_ptr<SSL_CTX> context, Handler handler, ServerLimits limits)
      : context_(std::move(context)),
        handler_(std::move(handler)),
        limits_(limits),
        most_(connection_bound(limits.connections)),
        workers_(limits.workers) {
    // TLS writes to its sockets itself: a client gone before its answer must fail that write, not end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
  }

  bool is_valid() const { return context_ != nullptr; }
  SSL_CTX* context() const { return context_.get(); }
  std::size_t most_connections() const { return most_; }

  int bind_locally(int port) {
    asio::error_code error;
    const tcp::endpoint local(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    acceptor_.open(local.protocol(), error);
    // SO_REUSEADDR alone (not SO_REUSEPORT) lets a new copy take the port its predecessor left, whose closed
    // connections linger, and never listen beside a running one.
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(local, error);
    // A deep queue: a burst of connections waits rather than being dropped for its clients to try again
    // later.
    if (!error) acceptor_.listen(SOMAXCONN, error);
    if (error) {
      errno = error.value();
      return -1;
    }
    return acceptor_.local_endpoint().port();
  }

  void run() {
    sweep();
    accept();
    io_.run();
  }

  void stop() {
    asio::post(io_, [this] {
      stopping_ = true;
      asio::error_code ignored;
      acceptor_.close(ignored);
      retry_.cancel();
      std::vector<Shared> idle;
      for (const Shared& connection : connections_) {
        if (connection->stage != Stage::answering && connection->stage != Stage::writing)
          idle.push_back(connection);
      }
      for (const Shared& connection : idle) close(connection);
      stopped_if_done();
    });
  }

 private:
  void accept() {
    acceptor_.async_accept([this](asio::error_code error, tcp::socket socket) {
      if (stopping_ || error == asio::error::operation_aborted) return;
      if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
          error == asio::error::no_memory) {
        // Out of descriptors or memory for now: accepting again at once would only spin.
        retry_.expires_after(std::chrono::milliseconds(100));
        retry_.async_wait([this](asio::error_code waited) {
          if (!waited) accept();
        });
        return;
      }
      if (!error) admit(std::move(socket));
      accept();
    });
  }

  void admit(tcp::socket socket) {
    if (connections_.size() >= most_ && !make_room()) return;
    asio::error_code error;
    socket.non_blocking(true, error);
    if (!error) socket.native_non_blocking(true, error);
    if (!error) socket.set_option(tcp::no_delay(true), error);
    SSL* tls = error ? nullptr : SSL_new(context_.get());
    if (!tls) return;
    SSL_set_fd(tls, socket.native_handle());
    SSL_set_accept_state(tls);
    const Shared connection = std::make_shared<Connection>(std::move(socket), tls);
    connections_.push_back(connection);
    connection->place = std::prev(connections_.end());
    enter(*connection, Stage::handshake);
    step(connection);
  }

  // Closes, for a new connection, the one that waited longest without saying what it asks: a closing one
  // first, then one that has sent nothing at all, then one never answered, and a kept connection of a client
  // already served last, since a crowd that reconnects at once keeps its own connections younger than a real
  // client's, whose handshake has begun or which sits between two requests. False when every connection is
  // being served.
  bool make_room() {
    const Shared* oldest = nullptr;
    for (const Shared& connection : connections_) {
      if (!may_give_way(*connection)) continue;
      const auto key = [](const Connection& c) {
        const bool heard = BIO_number_read(SSL_get_rbio(c.tls)) > 0;
        return std::tuple(c.stage != Stage::closing, heard, c.answered > 0, c.since);
      };
      if (!oldest || key(*connection) < key(**oldest)) oldest = &connection;
    }
    if (!oldest) return false;
    close(Shared(*oldest));
    return true;
  }

  void sweep() {
    sweeper_.expires_after(kSweep);
    sweeper_.async_wait([this](asio::error_code error) {
      if (error) return;
      const auto now = Clock::now();
      std::vector<Shared> late;
      for (const Shared& connection : connections_) {
        if (deadline_of(*connection) <= now) late.push_back(connection);
      }
      for (const Shared& connection : late) close(connection);
      if (!stopped_if_done()) sweep();
    });
  }

  // Runs the connection on until it must wait for its socket or for its answer.
  void step(const Shared& connection) {
    bool going = true;
    while (going && !connection->closed) {
      switch (connection->stage) {
        case Stage::handshake:
          going = handshake(connection);
          break;
        case Stage::head:
        case Stage::body:
          going = read(connection);
          break;
        case Stage::writing:
          going = write(connection);
          break;
        case Stage::closing:
          going = drain(connection);
          break;
        case Stage::answering:
          going = false;
          break;
      }
    }
  }

  void wait_for(const Shared& connection, tcp::socket::wait_type wait) {
    connection->socket.async_wait(wait, [this, connection](asio::error_code error) {
      if (connection->closed) return;
      if (error) {
        close(connection);
        return;
      }
      step(connection);
    });
  }

  // After a TLS call that did not go through: waits for what TLS asks, or closes the connection.
  void tls_wait(const Shared& connection, int result) {
    const int error = SSL_get_error(connection->tls, result);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ) {
      wait_for(connection, tcp::socket::wait_read);
    } else if (error == SSL_ERROR_WANT_WRITE) {
      wait_for(connection, tcp::socket::wait_write);
    } else {
      close(connection);
    }
  }

  bool handshake(const Shared& connection) {
    const int result = SSL_do_handshake(connection->tls);
    if (result == 1) {
      enter(*connection, Stage::head);
      return true;
    }
    tls_wait(connection, result);
    return false;
  }

  bool read(const Shared& connection) {
    const Stage before = connection->stage;
    take(connection);
    if (connection->stage != before) return true;
    char buffer[kReadSize];
    const int got = SSL_read(connection->tls, buffer, sizeof buffer);
    if (got <= 0) {
      tls_wait(connection, got);
      return false;
    }
    connection->in.append(buffer, static_cast<std::size_t>(got));
    connection->progress += static_cast<std::size_t>(got);
    hold(*connection);
    if (held_ + handed_ > limits_.held_at_once && connection->held > HttpsServer::kSmallRequest) {
      refuse(connection, Refusal{503, "unavailable", "the service is busy", 1, {}});
      return true;
    }
    return true;
  }

  // Counts what the connection now holds.
  void hold(Connection& c) {
    const std::size_t now = c.closed ? 0 : c.in.size() + c.body.size();
    held_ = held_ - c.held + now;
    c.held = now;
  }

  // Takes what was read as far as it goes: a head, then a body, then the request to a worker.
  void take(const Shared& connection) {
    Connection& c = *connection;
    if (c.stage == Stage::head) {
      std::optional<Read<http::Head>> head = c.reader.read(c.in);
      if (!head) return;
      if (!*head) return refuse(connection, head->error());
      return head_read(connection, std::move(**head));
    }
    const http::Head& head = *c.head;
    const std::string_view after = std::string_view(c.in).substr(head.size);
    std::size_t length = 0;
    if (head.framing.kind != http::Framing::Kind::chunked) {
      if (after.size() < head.framing.length) return;
      length = head.framing.length;
      c.body.assign(after.substr(0, length));
    } else {
      std::optional<Read<std::size_t>> end = c.chunks->read(after, c.body);
      if (!end) {
        // The chunks' lines are bounded; so is what they may cost beside the body.
        if (after.size() > 2 * limits_.largest_body + http::kLargestHead)
          refuse(connection, Refusal{413, "batch_too_large", "the body is too large", {}, {}});
        return;
      }
      if (!*end) return refuse(connection, end->error());
      length = **end;
    }
    c.in.erase(0, head.size + length);
    // What a large body took is not kept for the connection's next requests.
    if (c.in.capacity() > 2 * http::kLargestHead) c.in.shrink_to_fit();
    hand_over(connection);
    hold(c);
  }

  void head_read(const Shared& connection, http::Head head) {
    Connection& c = *connection;
    if (!routed(head.method))
      return refuse(connection, Refusal{404, "not_found", "no such operation", {}, {}});
    if (!http::target_of(head.target)) return refuse(connection, bad_request("the target is not a path"));
    if (head.framing.kind == http::Framing::Kind::length && head.framing.length > limits_.largest_body)
      return refuse(connection, Refusal{413, "batch_too_large", "the body is too large", {}, {}});
    const bool has_body = head.framing.kind == http::Framing::Kind::chunked ||
                          (head.framing.kind == http::Framing::Kind::length && head.framing.length > 0);
    const bool continues = head.expects_continue && has_body && c.in.size() == head.size;
    if (head.framing.kind == http::Framing::Kind::chunked) c.chunks.emplace(limits_.largest_body);
    c.head = std::move(head);
    c.body.clear();
    if (continues) {
      c.out = "HTTP/1.1 100 Continue\r\n\r\n";
      c.sent = 0;
      c.then = Then::body;
      enter(c, Stage::writing);
      return;
    }
    enter(c, Stage::body);
  }

  void hand_over(const Shared& connection) {
    std::optional<Asked> asked = asked_of(*connection->head, std::move(connection->body));
    connection->body.clear();
    enter(*connection, Stage::answering);
    // The body stays counted until its answer is made, whether or not its connection waits for it.
    const std::size_t handed = asked->body.size();
    handed_ += handed;
    workers_.add([this, connection, handed, asked = std::move(*asked)] {
      Answer answer;
      try {
        answer = handler_(asked);
      } catch (const std::exception&) {
        answer = refused(Refusal{500, "internal_error", "an error of the service", {}, {}});
      }
      asio::post(io_, [this, connection, handed, answer = std::move(answer)] {
        handed_ -= handed;
        if (!connection->closed) answer_with(connection, answer);
      });
    });
  }

  void answer_with(const Shared& connection, const Answer& answer) {
    Connection& c = *connection;
    ++c.answered;
    const bool last =
        stopping_ || answer.cut || c.head->closes || c.answered >= limits_.requests_on_a_connection;
    c.out = written(answer, c.head->method == "HEAD", last, limits_.requests_on_a_connection - c.answered);
    c.sent = 0;
    c.then = last ? Then::close : Then::next_request;
    enter(c, Stage::writing);
    step(connection);
  }

  // An answer of the HTTP layer itself: the connection closes after it, since where the request ends is
  // unknown, or it cannot go on.
  void refuse(const Shared& connection, const Refusal& refusal) {
    Answer answer = refused(refusal);
    answer.headers.emplace_back("Date", http_date_text(std::time(nullptr)));
    // Nothing more of this request is read.
    connection->in = std::string();
    connection->body = std::string();
    hold(*connection);
    connection->out = written(answer, false, true, 0);
    connection->sent = 0;
    connection->then = Then::close;
    enter(*connection, Stage::writing);
  }

  bool write(const Shared& connection) {
    Connection& c = *connection;
    while (c.sent < c.out.size()) {
      const int size = static_cast<int>(std::min<std::size_t>(c.out.size() - c.sent, 1 << 20));
      const int wrote = SSL_write(c.tls, c.out.data() + c.sent, size);
      if (wrote <= 0) {
        tls_wait(connection, wrote);
        return false;
      }
      c.sent += static_cast<std::size_t>(wrote);
      c.progress += static_cast<std::size_t>(wrote);
    }
    c.out = std::string();
    // Once stopping, a connection ends with the answer it had.
    if (stopping_ && c.then != Then::body) {
      close(connection);
      return false;
    }
    switch (c.then) {
      case Then::body:
        enter(c, Stage::body);
        break;
      case Then::next_request:
        c.head.reset();
        c.chunks.reset();
        c.reader = http::HeadReader();
        enter(c, Stage::head);
        break;
      case Then::close:
        // The client's end of the stream, then what it still sends is read and dropped until it closes too.
        SSL_shutdown(c.tls);
        ERR_clear_error();
        ::shutdown(c.socket.native_handle(), SHUT_WR);
        enter(c, Stage::closing);
        break;
    }
    return true;
  }

  bool drain(const Shared& connection) {
    char buffer[kReadSize];
    while (true) {
      const ssize_t got = ::recv(connection->socket.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        wait_for(connection, tcp::socket::wait_read);
      } else {
        close(connection);
      }
      return false;
    }
  }

  void close(const Shared& connection) {
    if (connection->closed) return;
    connection->closed = true;
    hold(*connection);
    asio::error_code ignored;
    connection->socket.close(ignored);
    connections_.erase(connection->place);
    stopped_if_done();
  }

  // Once stopping and every connection closed, nothing is left to wait for and the loop ends.
  bool stopped_if_done() {
    if (!stopping_ || !connections_.empty()) return false;
    sweeper_.cancel();
    running_.reset();
    return true;
  }

  const std::shared_ptr<SSL_CTX> context_;
  const Handler handler_;
  const ServerLimits limits_;
  const std::size_t most_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> running_ = asio::make_work_guard(io_);
  tcp::acceptor acceptor_{io_};
  asio::steady_timer sweeper_{io_};
  asio::steady_timer retry_{io_};
  std::list<Shared> connections_;
  // The bytes of requests read on the connections, and of bodies handed to the workers and not yet answered.
  std::size_t held_ = 0;
  std::size_t handed_ = 0;
  bool stopping_ = false;
  // Last: its threads end, their jobs done, before what the jobs use goes.
  Workers workers_;
};

HttpsServer::HttpsServer(const std::string& certificate_file, const std::string& key_file, Handler handler,
                         ServerLimits limits)
    : loop_(std::make_unique<Loop>(tls_context(certificate_file, key_file), std::move(handler), limits)) {}

HttpsServer::~HttpsServer() = default;

bool HttpsServer::is_valid() const { return loop_->is_valid(); }

std::size_t HttpsServer::most_connections() const { return loop_->most_connections(); }
SSL_CTX* HttpsServer::ssl_context() const { return loop_->context(); }

int HttpsServer::bind_locally(int port) { return loop_->bind_locally(port); }

void HttpsServer::listen_after_bind() { loop_->run(); }

void HttpsServer::stop() { loop_->stop(); }

}  // namespace quillex::account_service
