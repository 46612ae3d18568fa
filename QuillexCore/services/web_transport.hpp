#pragma once

// The application's transport of the requests to catalogue sources and to the account, over libcurl: one easy
// handle per request, HTTPS only (redirects too), the peer's certificate and name always verified against the
// system's store, no cookie engine and no cache. The requests of one transport share their open connections
// and TLS sessions, so that a pass's many requests to one service pay for one handshake. It adds no header of
// its own; a later header of a name replaces an earlier one. An answer is read up to a bound and no further:
// an image up to the largest image, any other answer up to the transport's page bound (far below an image
// for a catalogue source's pages), and its heads up to their own bound; an answer above a bound is no
// answer, with its own message. `send` may be called from several threads at once.

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "services/services.hpp"

typedef void CURL;
typedef void CURLSH;

namespace quillex::core_services {

class CurlWebTransport : public boundary::WebTransport {
 public:
  // Above the largest image a source may give (20 MiB), for an answer whose type is an image.
  static constexpr std::size_t kLargestImage = 24 * 1024 * 1024;
  // Any other answer of a catalogue source: the largest page of twenty records a source gives (the BnF's
  // UNIMARC, Scryfall's and the Pokémon TCG's whole cards) stays under 1 MiB.
  static constexpr std::size_t kLargestAnswer = 4 * 1024 * 1024;
  // The heads of one answer, its redirects' and its trailers counted together: below libcurl's own bound of
  // the heads (300 KiB), which leaves trailers unbounded.
  static constexpr std::size_t kLargestHeads = 256 * 1024;
  // The message of an answer read no further than its bound.
  static constexpr const char* kTooLarge = "an answer larger than a source gives";

  // `largest_page`: the bound of an answer that is no image. The account's answers (journal pages, images
  // under any type) take the image bound.
  explicit CurlWebTransport(std::size_t largest_page = kLargestAnswer);
  // The one transport that also sends plain HTTP (and follows redirects to it): the read-back of the address
  // of the user's own published site, a GET that carries no secret. Nothing else may use it.
  static std::unique_ptr<CurlWebTransport> reading_public_pages(std::size_t largest_page = kLargestAnswer);
  // A transport that also sends plain HTTP to this computer alone (127.0.0.1, localhost, [::1]): the
  // maker's services, whose address a setting may give as a local server's; HTTPS everywhere else, and a
  // redirect only ever to HTTPS.
  static std::unique_ptr<CurlWebTransport> with_local_http(std::size_t largest_page = kLargestAnswer);
  std::expected<boundary::WebResponse, boundary::WebUnreachable> send(
      const boundary::WebRequest& request) override;

 protected:
  // Options set on each handle after the transport's own; a test build's subclass trusts its own CA here.
  virtual void configure(CURL* handle);

 private:
  struct Shared;
  // libcurl and its TLS library are started by the first request, not by a transport made in case one
  // is needed (an import whose source names no address sends nothing).
  std::once_flag shared_once_;
  std::shared_ptr<Shared> shared_;
  std::size_t largest_page_;
  bool plain_http_ = false;
  bool local_http_ = false;
};

// The same transport trusting one certificate authority, given in PEM, in place of the system's store: the
// authority of the account service of a development machine or of a test. Peer and name verification stay on.
class AuthorityTransport : public CurlWebTransport {
 public:
  explicit AuthorityTransport(std::string authority_pem, std::size_t largest_page = kLargestAnswer)
      : CurlWebTransport(largest_page), authority_(std::move(authority_pem)) {}

 protected:
  void configure(CURL* handle) override;

 private:
  std::string authority_;
};

}  // namespace quillex::core_services
