#pragma once

// The time a connection has to say what it asks. Its TLS handshake and its first request, head and body, are
// read within one deadline from the moment its thread takes it up, and each next request on it within as
// long from the end of the answer before it, whatever bytes keep coming meanwhile: the library's time-out
// bounds each wait for one byte, so a client that trickles a byte a second would otherwise hold its thread
// for ever. The deadline counts from the take-up, not the accept: a connection that waited for a thread
// behind others has not been read yet, and the real clients waiting behind tricklers would be closed at once.
// At the deadline the connection's socket is shut down, which ends its reads at once, and its thread ends.
// While the service works on an answer and sends it, the connection has no deadline.
//
// The socket is known from the start of the TLS handshake (the context's info callback, on the connection's
// thread) until the TLS object is freed, before the library closes the socket: a socket number that the
// system gives again to a newer connection is never shut down.
//
//   ConnectionDeadlines deadlines(std::chrono::seconds(10));
//   deadlines.watch(server.ssl_context());
//   // On the thread of each connection:
//   deadlines.serve([&] { /* the library's handshake, requests and answers */ });
//   // From the handlers, on that thread:
//   ConnectionDeadlines::request_read();   // the request is read whole: no deadline while it is answered
//   ConnectionDeadlines::answer_sent();    // the next request is read within the limit from now

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace quillex::account_service {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionDeadlines(Clock::duration limit);
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  // The connections of this TLS context are watched from their handshake on.
  void watch(SSL_CTX* context);
  // Runs `connection` on the calling thread, its deadline counted from now.
  void serve(const std::function<void()>& connection);

  static void request_read();
  static void answer_sent();

 private:
  struct Connection;
  using Entry = std::pair<Clock::time_point, Connection*>;

  static void on_tls_state(const SSL* tls, int where, int result);
  static void on_tls_freed(void* tls, void* connection, CRYPTO_EX_DATA*, int, long, void*);
  void handshake_started(Connection& connection, SSL* tls);
  // `deadline` none: the connection is not watched (it is being answered, or its socket is closing).
  void set_deadline(Connection& connection, std::optional<Clock::time_point> deadline);
  void expire();

  // The connection the calling thread serves, if any.
  static thread_local Connection* serving_;

  const Clock::duration limit_;
  std::mutex lock_;
  std::condition_variable changed_;
  // The watched connections, soonest deadline first.
  std::set<Entry> watched_;
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace quillex::account_service
