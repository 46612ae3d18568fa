#pragma once

// The certificates of the local account service, in one folder: a certificate authority ("authority.pem",
// which clients are given to trust, with its key "authority.key") and the server's certificate for
// "localhost" and 127.0.0.1 ("server.pem" with its key "server.key"); the keys readable by their owner only.
// The authority lasts ten years and the server's certificate 90 days (never past its authority's end). Each
// is kept while it lasts beyond the renewal window, 30 days, and made again within it: the server's
// certificate, under the same authority, so that its clients see no change; the authority only when it
// comes near its end or cannot sign (its key is missing, as in a folder kept before the authority's key
// was, or does not match it). Each file is written beside its name, flushed and renamed.
//
//   const Renewal renewal = certificates_in(folder, std::chrono::system_clock::now());
//   if (renewal.authority_replaced) std::cerr << told(renewal) << "\n";

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillex::account_service {

using CertificateClock = std::chrono::system_clock;

inline constexpr std::chrono::days kAuthorityLife{3650};
inline constexpr std::chrono::days kServerLife{90};
inline constexpr std::chrono::days kRenewalWindow{30};

struct CertificateFiles {
  std::filesystem::path authority;
  std::filesystem::path authority_key;
  std::filesystem::path certificate;
  std::filesystem::path key;
};

CertificateFiles certificate_files(const std::filesystem::path& folder);

// What `certificates_in` found and made.
struct Renewal {
  CertificateFiles files;
  CertificateClock::time_point authority_ends;
  CertificateClock::time_point server_ends;
  // The folder held no authority: both were made now, for the first time.
  bool first = false;
  // The server's certificate was made now (it was missing, unusable or due).
  bool server_made = false;
  // An authority that was there was replaced: why ("it ends on 2027-01-20", "its key is not there", …).
  std::optional<std::string> authority_replaced;
};

// The certificates in `folder` as of `now`, those missing or due made there first. Throws std::runtime_error
// when they cannot be made.
Renewal certificates_in(const std::filesystem::path& folder, CertificateClock::time_point now);

using CertificatePointer = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The certificate or the private key of a PEM file; null when it cannot be read.
CertificatePointer read_certificate(const std::filesystem::path& file);
KeyPointer read_private_key(const std::filesystem::path& file);

// What a renewal changed, in a sentence for the service's error output; empty when it made nothing over
// files that were there.
std::string told(const Renewal& renewal);

}  // namespace quillex::account_service
