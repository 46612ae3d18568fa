#pragma once

// The certificates of a running service, renewed without a restart: a thread looks at the folder every hour
// (`certificates_in` at that moment), and once it has made a new server's certificate, each TLS handshake
// after that presents it; connections already open keep the one they began with. What a renewal changed,
// or why it could not be made (it is tried again at the next look, the server's certificate lasting 30 days
// yet), is told through `tell`.
//
//   CertificateRenewal renewal(server.ssl_context(), folder, [](const std::string& what) { std::cerr << what;
//   });
//   // … until the server stops, before the renewal goes.

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "certificates.hpp"

namespace quillex::account_service {

class CertificateRenewal {
 public:
  using Clock = std::function<CertificateClock::time_point()>;
  using Tell = std::function<void(const std::string&)>;

  static constexpr std::chrono::milliseconds kLookEvery = std::chrono::hours(1);

  // Serves the folder's certificate and key from now on (the context's own while they cannot be read).
  CertificateRenewal(SSL_CTX* context, std::filesystem::path folder, Tell tell,
                     Clock clock = CertificateClock::now, std::chrono::milliseconds look_every = kLookEvery);
  ~CertificateRenewal();
  CertificateRenewal(const CertificateRenewal&) = delete;
  CertificateRenewal& operator=(const CertificateRenewal&) = delete;

 private:
  struct Served;

  static int present(SSL* tls, void* self);
  void look();
  // Whether the folder's certificate and key could be read.
  bool serve_files();

  SSL_CTX* const context_;
  const std::filesystem::path folder_;
  const Tell tell_;
  const Clock clock_;
  const std::chrono::milliseconds look_every_;
  std::mutex lock_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::shared_ptr<const Served> served_;
  std::thread looking_;
};

}  // namespace quillex::account_service
