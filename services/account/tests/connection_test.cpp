// The local account service's connections, byte by byte over plain sockets and OpenSSL: clients that trickle
// their handshake or their request are closed at the deadline while others are served, an honest slow upload
// is served, heads the RFC says must be refused are, pipelined requests are answered in order, a request
// whose length is not one number is refused and its connection closed, and a crowd of large uploads is
// held to a bound of memory while small requests are still answered.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/raw_connections.hpp"

namespace quillex::account_service {
namespace {

using core_services::testing::AccountServicePeer;
using core_services::testing::client_hello;
using core_services::testing::loopback_connection;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A writer to a socket the service closed gets an error, not the end of the test.
const bool kNoBrokenPipes = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Whether the service closed the socket: its end of stream, or a reset. What it sent before is read and
// dropped (a TLS client's writes need none of it).
bool closed(int descriptor) {
  char buffer[4096];
  while (true) {
    const ssize_t got = recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) continue;
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// A TLS client of the service that trusts its authority.
class TlsClient {
 public:
  TlsClient(std::uint16_t port, const std::string& authority_file)
      : context_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free) {
    SSL_CTX_load_verify_locations(context_.get(), authority_file.c_str(), nullptr);
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
    descriptor_ = loopback_connection(port);
    tls_ = SSL_new(context_.get());
    SSL_set_fd(tls_, descriptor_);
    SSL_set_tlsext_host_name(tls_, "localhost");
    SSL_set1_host(tls_, "localhost");
  }
  ~TlsClient() {
    SSL_free(tls_);
    if (descriptor_ >= 0) close(descriptor_);
  }
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool handshake() { return descriptor_ >= 0 && SSL_connect(tls_) == 1; }
  bool write(const std::string& bytes) {
    return SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // What comes until the service closes the connection, or until nothing has come for `quiet`.
  // Read without blocking: what comes may be a TLS record that carries no data (a session ticket).
  std::string read_all(std::chrono::milliseconds quiet = 5s) {
    std::string read;
    char buffer[4096];
    const int flags = fcntl(descriptor_, F_GETFL);
    fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
    while (SSL_pending(tls_) > 0 || poll_readable(quiet)) {
      const int got = SSL_read(tls_, buffer, sizeof buffer);
      if (got <= 0) {
        const int error = SSL_get_error(tls_, got);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ) continue;
        closed_ = true;
        break;
      }
      read.append(buffer, static_cast<std::size_t>(got));
    }
    fcntl(descriptor_, F_SETFL, flags);
    return read;
  }
  // Whether the last read ended with the service closing the connection.
  bool closed() const { return closed_; }
  int descriptor() const { return descriptor_; }

 private:
  bool poll_readable(std::chrono::milliseconds wait) {
    pollfd waiting{descriptor_, POLLIN, 0};
    return poll(&waiting, 1, static_cast<int>(wait.count())) > 0;
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  SSL* tls_ = nullptr;
  int descriptor_ = -1;
  bool closed_ = false;
};

// The threads of a process.
int threads_of(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

constexpr const char* kAccountHead = "GET /v1/account HTTP/1.1\r\nHost: localhost\r\n\r\n";

TEST(AccountServiceConnections, ClientsThatTrickleTheirHandshakeOrHeadAreClosedAtTheDeadlineAndOthersServed) {
  // A bound of 8 connections, all held by clients trickling a request's head (4) or a ClientHello (4): a byte
  // every 1.5 s, each well within any wait for one byte.
  AccountServicePeer service({"--connections", "8"});
  ASSERT_TRUE(service.ready()) << service.failure();
  struct Trickler {
    std::unique_ptr<TlsClient> tls;  // a request's head inside TLS; else a ClientHello on the socket
    int socket = -1;
    Clock::time_point connected;
    std::optional<Clock::duration> closed_after;
    std::size_t sent = 0;
  };
  std::vector<Trickler> tricklers(8);
  const std::string hello = client_hello();
  ASSERT_GT(hello.size(), 20u);
  for (std::size_t i = 0; i < tricklers.size(); ++i) {
    Trickler& trickler = tricklers[i];
    trickler.connected = Clock::now();
    if (i < 4) {
      trickler.tls = std::make_unique<TlsClient>(service.port(), service.authority_file().string());
      ASSERT_TRUE(trickler.tls->handshake());
      trickler.socket = trickler.tls->descriptor();
    } else {
      trickler.socket = loopback_connection(service.port());
    }
    ASSERT_GE(trickler.socket, 0);
  }
  const auto started = Clock::now();
  // A real client at the bound: the connection waiting longest to be heard gives way to it.
  std::optional<Clock::duration> answered_after;
  auto answered = std::async(std::launch::async, [&] {
    const int status = service.send("GET", "account").status;
    answered_after = Clock::now() - started;
    return status;
  });
  const std::string head = kAccountHead;
  std::size_t open = tricklers.size();
  while (open > 0 && Clock::now() - started < 30s) {
    for (Trickler& trickler : tricklers) {
      if (trickler.closed_after) continue;
      if (closed(trickler.socket)) {
        trickler.closed_after = Clock::now() - trickler.connected;
        --open;
        continue;
      }
      const std::size_t next = trickler.sent % (trickler.tls ? head.size() : hello.size());
      if (trickler.tls ? trickler.tls->write(head.substr(next, 1))
                       : send(trickler.socket, hello.data() + next, 1, MSG_NOSIGNAL) == 1)
        ++trickler.sent;
    }
    std::this_thread::sleep_for(open > 0 ? 1500ms : 0ms);
  }
  for (const Trickler& trickler : tricklers) {
    if (!trickler.tls) close(trickler.socket);
  }
  EXPECT_EQ(answered.get(), 401);
  ASSERT_TRUE(answered_after);
  EXPECT_LT(*answered_after, 5s);
  int gave_way = 0;
  for (std::size_t i = 0; i < tricklers.size(); ++i) {
    SCOPED_TRACE(i < 4 ? "a request's head, trickled" : "a ClientHello, trickled");
    const Trickler& trickler = tricklers[i];
    ASSERT_TRUE(trickler.closed_after);
    if (*trickler.closed_after < 5s) {
      ++gave_way;
      continue;
    }
    // Closed at the deadline from its accept, though its bytes kept coming: not at a wait for one byte.
    EXPECT_GE(*trickler.closed_after, 9500ms);
    EXPECT_LT(*trickler.closed_after, 15s);
    EXPECT_GE(trickler.sent, 6u);
  }
  EXPECT_EQ(gave_way, 1);
}

TEST(AccountServiceConnections, ANewConnectionTakesThePlaceOfOneThatSentNothingBeforeAnOlderClients) {
  // Four places: a client that has made its handshake, then silent connections, the last of which needs a
  // place.
  AccountServicePeer service({"--connections", "4"});
  ASSERT_TRUE(service.ready()) << service.failure();
  TlsClient client(service.port(), service.authority_file().string());
  ASSERT_TRUE(client.handshake());
  std::vector<int> silent;
  for (int i = 0; i < 4; ++i) silent.push_back(loopback_connection(service.port()));
  // The oldest silent one gives way.
  for (const auto until = Clock::now() + 5s; !closed(silent[0]) && Clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closed(silent[0]));
  ASSERT_TRUE(client.write(kAccountHead));
  const std::string answer = client.read_all(2s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << answer;
  for (const int descriptor : silent) close(descriptor);
}

TEST(AccountServiceConnections, ConnectionsTakeNoThreadOfTheirOwn) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  const int alone = threads_of(service.pid());
  ASSERT_GT(alone, 0);
  std::vector<std::unique_ptr<TlsClient>> clients;
  for (int i = 0; i < 12; ++i) {
    clients.push_back(std::make_unique<TlsClient>(service.port(), service.authority_file().string()));
    ASSERT_TRUE(clients.back()->handshake());
  }
  EXPECT_EQ(threads_of(service.pid()), alone);
  for (const auto& client : clients) ASSERT_TRUE(client->write(kAccountHead));
  for (const auto& client : clients) EXPECT_TRUE(client->read_all(200ms).starts_with("HTTP/1.1 401"));
  EXPECT_EQ(threads_of(service.pid()), alone);
}

// The statuses of the answers in what came, in their order.
std::vector<int> statuses_in(const std::string& answers) {
  std::vector<int> statuses;
  for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
       at = answers.find("HTTP/1.1 ", at + 1))
    statuses.push_back(std::atoi(answers.substr(at + 9, 3).c_str()));
  return statuses;
}

TEST(AccountServiceConnections, HeadsThatMustBeRefusedAreAnsweredAndTheirConnectionClosed) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  const std::string body = R"({"email":"nobody@example.org"})";
  const std::string post = "POST /v1/auth/forgot/code HTTP/1.1\r\n";
  const std::string host = "Host: localhost\r\n";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  std::string fields;
  for (int i = 0; i < 101; ++i) fields += "X-Field-" + std::to_string(i) + ": a\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases{
      {"a space before a field's colon",
       post + host + "Transfer-Encoding : chunked\r\n\r\n1e\r\n" + body + "\r\n0\r\n\r\n", 400},
      {"a chunk size that is not hex digits",
       post + host + "Transfer-Encoding: chunked\r\n\r\n0x1e\r\n" + body + "\r\n0\r\n\r\n", 400},
      {"a chunk longer than its size",
       post + host + "Transfer-Encoding: chunked\r\n\r\n1d\r\n" + body + "\r\n0\r\n\r\n", 400},
      {"a transfer coding that does not end in chunked",
       post + host + "Transfer-Encoding: chunked, gzip\r\n\r\n" + body, 400},
      {"NUL in a field", post + host + length + "X-Note: a" + std::string(1, '\0') + "b\r\n\r\n" + body, 400},
      {"a bare CR in a field", post + host + length + "X-Note: a\rb\r\n\r\n" + body, 400},
      {"a folded field", post + host + length + "X-Note: a\r\n b\r\n\r\n" + body, 400},
      {"two Host fields", post + host + host + length + "\r\n" + body, 400},
      {"no Host", post + length + "\r\n" + body, 400},
      {"another version of HTTP", "GET /v1/account HTTP/2.0\r\n" + host + "\r\n", 505},
      {"more than 100 fields", post + host + length + fields + "\r\n" + body, 431},
      // Refused as it is read: its end never comes.
      {"a head past 64 KB", post + host + "X-Long: " + std::string(70'000, 'a'), 431},
      {"101 fields of a head that does not end", post + host + fields, 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsClient client(service.port(), service.authority_file().string());
    ASSERT_TRUE(client.handshake());
    // A request of its own after each: it must not be taken from what the refused one left.
    ASSERT_TRUE(client.write(c.request + kAccountHead));
    const std::string answers = client.read_all(3s);
    EXPECT_EQ(statuses_in(answers), std::vector<int>{c.status}) << answers;
    EXPECT_NE(answers.find("Connection: close"), std::string::npos) << answers;
    EXPECT_TRUE(client.closed());
  }
  // The sound forms of the same: answered, and the connection goes on.
  const std::vector<std::pair<const char*, std::string>> sound{
      {"chunks with an extension and a trailer", post + host +
                                                     "Transfer-Encoding: chunked\r\n\r\n1E;note=1\r\n" +
                                                     body + "\r\n0\r\nX-After: 1\r\n\r\n"},
      {"empty lines before the request", "\r\n" + post + host + length + "\r\n" + body},
      {"a target in absolute form",
       "POST https://localhost/v1/auth/forgot/code HTTP/1.1\r\n" + host + length + "\r\n" + body},
  };
  for (const auto& [what, request] : sound) {
    SCOPED_TRACE(what);
    TlsClient client(service.port(), service.authority_file().string());
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.write(request + kAccountHead));
    const std::string answers = client.read_all(500ms);
    EXPECT_EQ(statuses_in(answers), (std::vector<int>{204, 401})) << answers;
    EXPECT_FALSE(client.closed());
  }
}

TEST(AccountServiceConnections, PipelinedRequestsAreEachAnsweredInTheirOrder) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  const auto code = [](const std::string& body) {
    return "POST /v1/auth/forgot/code HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::string requests;
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) {
    const std::string asked = code(R"({"email":"nobody)" + std::to_string(i) + R"(@example.org"})");
    requests += i % 3 == 0 ? asked : i % 3 == 1 ? std::string(kAccountHead) : code("{}");
    expected.push_back(i % 3 == 0 ? 204 : i % 3 == 1 ? 401 : 400);
  }
  TlsClient client(service.port(), service.authority_file().string());
  ASSERT_TRUE(client.handshake());
  ASSERT_TRUE(client.write(requests));
  std::string answers;
  for (const auto until = Clock::now() + 10s; statuses_in(answers).size() < 20 && Clock::now() < until;)
    answers += client.read_all(1s);
  EXPECT_EQ(statuses_in(answers), expected) << answers;
}

TEST(AccountServiceConnections, AnUploadOnASlowLinkIsServedAndATrickledBodyClosed) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  // 12 s of a body at 64 KB/s, past the time a head has; and a body trickled a byte every 1.5 s.
  constexpr std::size_t kSecond = 64 * 1024;
  constexpr std::size_t kBody = 12 * kSecond;
  const auto head = [](std::size_t size) {
    return "PUT /v1/journals/j1/images/a HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
           std::to_string(size) + "\r\n\r\n";
  };
  TlsClient upload(service.port(), service.authority_file().string());
  TlsClient trickle(service.port(), service.authority_file().string());
  ASSERT_TRUE(upload.handshake());
  ASSERT_TRUE(trickle.handshake());
  ASSERT_TRUE(upload.write(head(kBody)));
  ASSERT_TRUE(trickle.write(head(kBody)));
  const auto started = Clock::now();
  std::optional<Clock::duration> trickle_closed;
  std::size_t sent = 0;
  for (int tick = 0; sent < kBody; ++tick) {
    // Four quarters of a second's share each second.
    ASSERT_TRUE(upload.write(std::string(kSecond / 4, 'x'))) << "cut after " << sent << " bytes";
    sent += kSecond / 4;
    if (!trickle_closed) {
      if (tick % 6 == 5 && !trickle.write("x")) trickle_closed = Clock::now() - started;
      if (closed(trickle.descriptor())) trickle_closed = Clock::now() - started;
    }
    std::this_thread::sleep_for(250ms);
  }
  const std::string answer = upload.read_all(5s);
  // Answered (no session), not cut.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << answer;
  EXPECT_GT(Clock::now() - started, 11s);
  ASSERT_TRUE(trickle_closed);
  EXPECT_GE(*trickle_closed, 9500ms);
  EXPECT_LT(*trickle_closed, 12s);
}

TEST(AccountServiceConnections, ARequestWhoseLengthIsNotOneNumberIsRefusedAndItsConnectionClosed) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  const std::string body = R"({"email":"nobody@example.org"})";
  const std::string size = std::to_string(body.size());
  const auto request = [&](const std::string& length_fields) {
    return "POST /v1/auth/forgot/code HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" +
           length_fields + "\r\n" + body;
  };
  // Sent after each refused one: a request of its own, which a server reading the other length would take
  // from the body.
  const std::string next = kAccountHead;
  struct Case {
    const char* what;
    std::string fields;
    bool sound;
  };
  const std::vector<Case> cases{
      {"two lengths", "Content-Length: " + size + "\r\nContent-Length: 3\r\n", false},
      {"two lengths in one field", "Content-Length: " + size + ", 3\r\n", false},
      {"a length that is no number", "Content-Length: " + size + "x\r\n", false},
      {"a negative length", "Content-Length: -" + size + "\r\n", false},
      {"a length beside a transfer coding", "Content-Length: " + size + "\r\nTransfer-Encoding: chunked\r\n",
       false},
      {"one length", "Content-Length: " + size + "\r\n", true},
      {"one length twice", "Content-Length: " + size + "\r\nContent-Length: " + size + "\r\n", true},
      {"one length twice in one field", "Content-Length: " + size + " , " + size + "\r\n", true},
      {"one length with a leading zero", "Content-Length: 0" + size + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsClient client(service.port(), service.authority_file().string());
    ASSERT_TRUE(client.handshake());
    if (c.sound) {
      // Answered, and the connection goes on.
      ASSERT_TRUE(client.write(request(c.fields)));
      const std::string answer = client.read_all(300ms);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 204")) << answer;
      ASSERT_TRUE(client.write(next));
      const std::string then = client.read_all(300ms);
      EXPECT_TRUE(then.starts_with("HTTP/1.1 401")) << then;
      continue;
    }
    ASSERT_TRUE(client.write(request(c.fields) + next));
    const std::string answers = client.read_all(2s);
    EXPECT_TRUE(answers.starts_with("HTTP/1.1 400")) << answers;
    EXPECT_NE(answers.find("Connection: close"), std::string::npos) << answers;
    EXPECT_NE(answers.find(R"("code":"bad_request")"), std::string::npos) << answers;
    // Nothing of what followed was taken for a request.
    EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos) << answers;
    EXPECT_TRUE(client.closed());
  }
  EXPECT_EQ(service.send("GET", "account").status, 401);
}

TEST(AccountServiceConnections, ACrowdOfLargeUploadsIsRefusedPastTheBoundAndSmallRequestsStillAnswered) {
  AccountServicePeer service;
  ASSERT_TRUE(service.ready()) << service.failure();
  // Twenty uploads of 9 MB each stop short of their end: 160 MB held, past the 144 MB the service holds.
  constexpr std::size_t kDeclared = 9 * 1024 * 1024;
  constexpr std::size_t kSent = 8 * 1024 * 1024;
  const auto head = [](std::size_t size) {
    return "PUT /v1/journals/j1/images/a HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
           std::to_string(size) + "\r\n\r\n";
  };
  std::vector<std::unique_ptr<TlsClient>> uploads;
  const std::string part(1024 * 1024, 'x');
  for (int i = 0; i < 20; ++i) {
    auto& upload = uploads.emplace_back(std::make_unique<TlsClient>(service.port(), service.authority_file().string()));
    ASSERT_TRUE(upload->handshake());
    // A refused upload's later writes may fail: what it was answered is what counts.
    bool going = upload->write(head(kDeclared));
    for (std::size_t sent = 0; going && sent < kSent; sent += part.size()) going = upload->write(part);
  }
  int refused = 0;
  for (const auto& upload : uploads) {
    const std::string answer = upload->read_all(200ms);
    if (answer.empty()) continue;
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer.substr(0, 200);
    ++refused;
  }
  EXPECT_GE(refused, 1);
  EXPECT_LT(refused, 20);
  // A small request is answered as ever while the others are held.
  EXPECT_EQ(service.send("GET", "account").status, 401);
  // Once they are gone, a large upload is taken again.
  uploads.clear();
  TlsClient again(service.port(), service.authority_file().string());
  ASSERT_TRUE(again.handshake());
  ASSERT_TRUE(again.write(head(kSent)));
  for (std::size_t sent = 0; sent < kSent; sent += part.size()) ASSERT_TRUE(again.write(part));
  const std::string answer = again.read_all(5s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << answer.substr(0, 200);
}

}  // namespace
}  // namespace quillex::account_service
