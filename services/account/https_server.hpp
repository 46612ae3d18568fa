#pragma once

// The HTTPS server of the local account service. One thread reads every connection's TLS handshake and
// request in one event loop; a request goes to one of a few worker threads only once it has come whole, so
// clients that trickle their bytes or say nothing cost a descriptor and a little memory, never a thread, and
// hold back no one. Requests on a connection are answered one after the other, in the order they came.
//
// Its rules against a crowd of connections:
// - It keeps open at most as many connections as its descriptors allow, leaving the store its own. When a new
//   one comes at that bound, the connection that has been longest in its handshake or waiting for a head (or
//   closing) is closed for it: a real client, whose handshake and head take milliseconds, is never the one.
// - A connection has `kRequestTime` for its handshake and for each request's head, counted from its accept or
//   the answer before. A body and an answer have as long, and a second more for each `kProgress` bytes that
//   came or went: an honest upload on a slow link is served, a trickle is closed.
// - A head past its bound is refused (431) as it is read; one the RFC says must be refused gets 400; both
//   close the connection after their answer, since where the request ends is unknown.
//
//   HttpsServer server(certificate, key, [&](const Asked& asked) { return service.handle(asked); });
//   const int port = server.bind_locally(0);   // -1, with errno, when the port cannot be had
//   server.listen_after_bind();                 // until stop(), from another thread

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "account_service.hpp"

namespace quillex::account_service {

struct ServerLimits {
  // The connections open at once, 0 for as many as the descriptors allow (fewer, if they allow fewer).
  std::size_t connections = 0;
  std::size_t largest_body = 9 * 1024 * 1024;
  // The bytes of requests read and not yet answered, across all connections: past it, a connection holding
  // more than `kSmallRequest` is refused (503, to come back in a second), so that a crowd of large uploads
  // cannot take the service's memory. Sixteen of the largest bodies.
  std::size_t held_at_once = 16 * largest_body;
  std::size_t requests_on_a_connection = 1'000;
  std::size_t workers = 4;
};

class HttpsServer {
 public:
  using Handler = std::function<Answer(const Asked&)>;

  static constexpr std::chrono::seconds kRequestTime{10};
  static constexpr std::size_t kProgress = 8 * 1024;
  // What a connection may always hold, however full the service: a real client's head and small request.
  static constexpr std::size_t kSmallRequest = 16 * 1024;

  HttpsServer(const std::string& certificate_file, const std::string& key_file, Handler handler,
              ServerLimits limits = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Whether the certificate and key could be used.
  bool is_valid() const;
  // The connections it keeps open at most.
  std::size_t most_connections() const;
  // The TLS context every connection is made from: a certificate callback set on it before
  // `listen_after_bind` chooses what each new handshake presents.
  SSL_CTX* ssl_context() const;

  // Listens on 127.0.0.1 at the port, or at one the system chooses for 0: the port, or -1 (errno says why).
  int bind_locally(int port);
  // Serves until `stop`; the answers being written then are finished first.
  void listen_after_bind();
  // From any thread.
  void stop();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

// Raises the soft limit of open descriptors to the hard one (a user session gives 1,024 of 524,288), before
// anything is opened: the server keeps open as many connections as the soft limit allows.
void raise_descriptor_limit();

}  // namespace quillex::account_service
