/*
 * Decides whether a TLS handshake accepts the server's certificate. OpenSSL's own verification
 * comes first, then a comparison of the certificate's fingerprint with the pinned ones; if both
 * fail, the details are kept as a question for the caller to fetch. The verifier is installed on
 * the context, and each connection must be named before its handshake, since that sets the host
 * the verification compares. A mutex guards the stored refusal, as handshakes and readers may be
 * on different threads.
 */
#include "publish/certificates.hpp"

#include <arpa/inet.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quillex::publish::trust {

namespace {

bool is_address(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two; only the success of the parse
  // matters.
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// A DNS name, or a wildcard name beginning "*.": labels of letters, digits and hyphens.
bool is_dns_name(std::string_view name) {
  // One leading wildcard label is taken off; a star anywhere else fails the character test below.
  if (name.starts_with("*.")) name.remove_prefix(2);
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t at = 0; at <= name.size(); ++at) {
    // A dot is supplied past the end, so the last label gets the same checks as the others.
    const char c = at < name.size() ? name[at] : '.';
    if (c == '.') {
      // The zero test comes first, so name[at - 1] is never read before the start. In "ab.c" the
      // first dot is at 2 with `label` 2, so the label starts at 0.
      if (label == 0 || label > 63 || name[at - 1] == '-' || name[at - label] == '-') return false;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_') {
      ++label;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> dns_names(X509* certificate) {
  std::vector<std::string> names;
  // The decoded list belongs to this function and is freed below, after the names have been copied
  // out.
  auto* entries =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (!entries) return names;
  for (int index = 0; index < sk_GENERAL_NAME_num(entries); ++index) {
    const GENERAL_NAME* entry = sk_GENERAL_NAME_value(entries, index);
    if (entry->type != GEN_DNS) continue;
    const ASN1_IA5STRING* text = entry->d.dNSName;
    // The length comes from the ASN.1 string, not from a terminator, so a name with a zero byte
    // inside is seen whole and rejected.
    const std::string_view name(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                static_cast<std::size_t>(ASN1_STRING_length(text)));
    if (is_dns_name(name)) names.emplace_back(name);
  }
  GENERAL_NAMES_free(entries);
  return names;
}

CertificateReason reason_of(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return CertificateReason::expired;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return CertificateReason::unknown_issuer;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return CertificateReason::other_name;
    default:
      return CertificateReason::other;
  }
}

std::string der_of(X509* certificate) {
  // The first call only measures. The second writes and moves its pointer past the end, which is
  // why `out` is a separate variable.
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  std::string der(static_cast<std::size_t>(length), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(certificate, &out);
  return der;
}

int check_chain(X509_STORE_CTX* chain, void* verifier) {
  return static_cast<PinnedVerifier*>(verifier)->check(chain);
}

}  // namespace

std::string certificate_fingerprint(std::string_view der) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : digest) {
    // The separator goes before every pair but the first, giving 95 characters. Pins are compared
    // as exact strings, so they need this same form.
    if (!text.empty()) text += ':';
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

PinnedVerifier::PinnedVerifier(std::string host, std::uint16_t port, std::vector<std::string> trusted)
    : host_(std::move(host)), port_(port), trusted_(std::move(trusted)) {}

void PinnedVerifier::install(SSL_CTX* context) {
  SSL_CTX_set_default_verify_paths(context);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // This callback replaces OpenSSL's built-in chain verification, so check() has to run it itself.
  // The context keeps the bare `this` pointer.
  SSL_CTX_set_cert_verify_callback(context, check_chain, this);
}

void PinnedVerifier::name_connection(SSL* connection) const {
  X509_VERIFY_PARAM* param = SSL_get0_param(connection);
  // An address is matched against the certificate's IP entries and sends no server name, because
  // that TLS extension carries only DNS names.
  if (is_address(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size());
    SSL_set_tlsext_host_name(connection, host_.c_str());
  }
}

std::optional<CertificateQuestion> PinnedVerifier::refused() const {
  std::lock_guard held(lock_);
  return refusal_;
}

int PinnedVerifier::check(X509_STORE_CTX* chain) {
  if (X509_verify_cert(chain) == 1) return 1;
  const int error = X509_STORE_CTX_get_error(chain);
  X509* certificate = X509_STORE_CTX_get0_cert(chain);
  // Without a certificate there is nothing to ask about: the handshake is refused and any earlier
  // refusal stays.
  if (!certificate) return 0;
  const std::string fingerprint = certificate_fingerprint(der_of(certificate));
  // The fingerprint covers the whole encoded certificate, so a renewed one no longer matches its
  // old pin.
  for (const std::string& pinned : trusted_) {
    if (pinned == fingerprint) {
      // Clears the recorded error, so that the connection's verify result agrees with the
      // acceptance.
      X509_STORE_CTX_set_error(chain, X509_V_OK);
      return 1;
    }
  }
  std::lock_guard held(lock_);
  // Replaces any earlier refusal; a later accepted handshake does not clear it.
  refusal_ = CertificateQuestion{host_, port_, dns_names(certificate), fingerprint, reason_of(error)};
  return 0;
}

}  // namespace quillex::publish::trust
