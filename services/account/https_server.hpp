#pragma once

// The HTTPS server of the local account service: cpp-httplib's, with what keeps it serving its connections.
// One copy of the service listens on a port, never two beside each other. A burst of connections waits in a
// deep queue rather than being turned away for the client to try again seconds later. Each connection has a
// thread of its own, made when it comes (up to a bound): a connection holds its thread from its TLS
// handshake until it closes, so a pool of fixed size is held whole by a few clients that connect and say
// nothing, each until the read time-out, with every other connection waiting behind them.
//
//   HttpsServer server(certificate, key);
//   const int port = server.bind_locally(0);   // -1, with errno, when the port cannot be had
//   server.listen_after_bind();

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillex::account_service {

// The threads of the connections: one more whenever a connection finds none waiting, up to `most`; past
// them, connections wait for one to be done. A thread whose connection closed takes the next.
class ConnectionWorkers final : public httplib::TaskQueue {
 public:
  explicit ConnectionWorkers(std::size_t most) : most_(most) {}

  void enqueue(std::function<void()> connection) override;
  // Lets each thread finish its connection and those waiting, then joins them.
  void shutdown() override;

 private:
  void work();

  const std::size_t most_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> waiting_;
  std::vector<std::thread> threads_;
  // The threads waiting for a connection.
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class HttpsServer final : public httplib::SSLServer {
 public:
  // Open connections served at once: half the descriptors a process has by default.
  static constexpr std::size_t kMostConnections = 512;

  HttpsServer(const std::string& certificate_file, const std::string& key_file);

  // Listens on 127.0.0.1 at the port, or at one the system chooses for 0: the port, or -1 (errno says why).
  int bind_locally(int port);
};

}  // namespace quillex::account_service
