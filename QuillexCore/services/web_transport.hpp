#pragma once

// The application's transport of the requests to catalogue sources, over libcurl: one easy handle per
// request, HTTPS only (redirects too), the peer's certificate and name always verified against the system's
// store, no cookie engine and no cache. It adds no header of its own; a later header of a name replaces an
// earlier one. An answer larger than the bound is no answer.

#include <cstddef>
#include <expected>
#include <string>

#include "services/services.hpp"

typedef void CURL;

namespace quillex::core_services {

class CurlWebTransport : public boundary::WebTransport {
 public:
  // Above the largest image a source may give (20 MiB) with room for its headers.
  static constexpr std::size_t kLargestAnswer = 24 * 1024 * 1024;

  std::expected<boundary::WebResponse, boundary::WebUnreachable> send(
      const boundary::WebRequest& request) override;

 protected:
  // Options set on each handle after the transport's own; a test build's subclass trusts its own CA here.
  virtual void configure(CURL* handle);
};

// The same transport trusting one certificate authority, given in PEM, in place of the system's store: the
// authority of the account service of a development machine or of a test. Peer and name verification stay on.
class AuthorityTransport : public CurlWebTransport {
 public:
  explicit AuthorityTransport(std::string authority_pem) : authority_(std::move(authority_pem)) {}

 protected:
  void configure(CURL* handle) override;

 private:
  std::string authority_;
};

}  // namespace quillex::core_services
