#pragma once

// The HTTPS server of the local account service: cpp-httplib's, with what keeps it serving its connections.
// One copy of the service listens on a port, never two beside each other. A burst of connections waits in a
// deep queue rather than being turned away for the client to try again seconds later. Each connection has a
// thread of its own, made when it comes and ended when it closes (up to a bound of connections served at
// once; past it, connections wait for one to close). A connection that is slow to say what it asks is closed
// at its deadline (`ConnectionDeadlines`), so clients that trickle bytes hold the bound only that long.
//
//   HttpsServer server(certificate, key);
//   const int port = server.bind_locally(0);   // -1, with errno, when the port cannot be had
//   server.listen_after_bind();
//   // In the handlers: ConnectionDeadlines::request_read() once a request is read whole.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection_deadlines.hpp"

namespace quillex::account_service {

// A thread for each connection, up to `most` at once; past them, connections wait in the order they came.
// A thread ends with its connection, and the next connection waiting gets a thread of its own.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  ConnectionThreads(std::size_t most, ConnectionDeadlines& deadlines) : most_(most), deadlines_(deadlines) {}

  // Called as each connection is accepted.
  void enqueue(std::function<void()> connection) override;
  // Waits for every connection to close, those waiting included, and joins their threads.
  void shutdown() override;

 private:
  using Connection = std::function<void()>;
  struct Served {
    std::thread thread;
    Connection connection;
  };
  using Running = std::list<Served>::iterator;

  // With the lock held.
  void start(Connection connection);
  void serve(Running self);
  void join_ended(std::unique_lock<std::mutex>& guard);

  const std::size_t most_;
  ConnectionDeadlines& deadlines_;
  std::mutex lock_;
  std::condition_variable ended_one_;
  std::deque<Connection> waiting_;
  std::list<Served> running_;
  // Threads whose connection closed, to be joined.
  std::vector<std::thread> ended_;
};

class HttpsServer final : public httplib::SSLServer {
 public:
  // Open connections served at once: half the descriptors a process has by default.
  static constexpr std::size_t kMostConnections = 512;
  // The time a connection has for its TLS handshake and its request once its thread takes it up, and for each
  // next request from the answer before it.
  static constexpr std::chrono::seconds kRequestTime{10};

  HttpsServer(const std::string& certificate_file, const std::string& key_file,
              std::size_t most_connections = kMostConnections);

  // Listens on 127.0.0.1 at the port, or at one the system chooses for 0: the port, or -1 (errno says why).
  int bind_locally(int port);

 private:
  ConnectionDeadlines deadlines_{kRequestTime};
};

// Whether the request's length is told in one way a server can trust (RFC 9112, section 6.3): no
// Content-Length beside a Transfer-Encoding, and every Content-Length value (of one field or several, each
// a comma-separated list) the same number. A request that fails it is refused and its connection closed:
// where its body ends, and so where the next request begins, is unknown.
bool length_is_sound(const httplib::Request& request);

}  // namespace quillex::account_service
