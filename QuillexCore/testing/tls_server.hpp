#pragma once

// A local HTTPS server for the transport's tests, on 127.0.0.1 with a certificate authority and a server
// certificate (for "localhost" and 127.0.0.1) made when it starts. It answers each request with what the
// handler gives and keeps the requests it received; it stops when destroyed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/web_transport.hpp"

struct curl_slist;

namespace quillex::core_services::testing {

struct Received {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When given, what follows the head in place of the body, asked for piece after piece until it gives an
  // empty one or the client hangs up; the head then announces no length of its own.
  std::function<std::string()> stream;
};

class TlsServer {
 public:
  explicit TlsServer(std::function<Reply(const Received&)> handler);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The certificate authority's certificate, in PEM.
  const std::string& authority() const { return authority_pem_; }
  std::vector<Received> received();

 private:
  void serve();

  std::function<Reply(const Received&)> handler_;
  std::string authority_pem_;
  void* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::vector<Received> received_;
  std::thread thread_;
};

// The application's transport trusting the test authority alone; peer verification stays on. Given a port,
// it connects every host's address to 127.0.0.1 at that port, so that a source's own address reaches the
// test server (whose certificate also names the hosts of every source, their images and the phone relay).
class TrustingTransport final : public AuthorityTransport {
 public:
  explicit TrustingTransport(std::string authority_pem, std::uint16_t every_host_to = 0);

 protected:
  void configure(CURL* handle) override;

 private:
  std::shared_ptr<curl_slist> connect_to_;
};

}  // namespace quillex::core_services::testing
