#pragma once

// The certificate check of an FTPS connection: what the system's trust store accepts, and otherwise a
// certificate whose fingerprint the user trusted for that server and port. A refusal is recorded as the
// question to put to the user; peer verification itself is never switched off.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/records.hpp"

using X509_STORE_CTX = struct x509_store_ctx_st;
using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;

namespace quillex::publish::trust {

// SHA-256 of the DER bytes as 32 upper-case hexadecimal pairs joined by ":".
std::string certificate_fingerprint(std::string_view der);

class PinnedVerifier {
 public:
  PinnedVerifier(std::string host, std::uint16_t port, std::vector<std::string> trusted);

  // Makes every handshake of the context go through this verifier, which must outlive it.
  void install(SSL_CTX* context);
  // Sets the name a connection's certificate must be valid for, and the name the server is told.
  void name_connection(SSL* connection) const;
  // The last refusal, which stays recorded.
  std::optional<CertificateQuestion> refused() const;

  // The check itself, for the chain of one handshake: 1 to accept.
  int check(X509_STORE_CTX* chain);

 private:
  std::string host_;
  std::uint16_t port_;
  std::vector<std::string> trusted_;
  mutable std::mutex lock_;
  std::optional<CertificateQuestion> refusal_;
};

}  // namespace quillex::publish::trust
