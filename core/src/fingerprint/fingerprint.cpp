#include "fingerprint/fingerprint.hpp"

#include <openssl/evp.h>

#include "foundation/fatal.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::fingerprint {

namespace {

// Fetched once: an implicit fetch on every digest would cost more than hashing a short text.
const EVP_MD* sha256_method() {
  static const EVP_MD* const method = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) fatal("SHA-256 is not available");
    return fetched;
  }();
  return method;
}

}  // namespace

std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256_method(), nullptr) != 1 ||
      length != 32) {
    fatal("SHA-256 digest failed");
  }
  return digest;
}

std::string sha256(std::string_view bytes) {
  const std::array<std::uint8_t, 32> digest = sha256_digest(bytes);
  constexpr char kHex[] = "0123456789abcdef";
  std::string text(64, '0');
  for (int i = 0; i < 32; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return text;
}

std::string of(std::string_view text) {
  return sha256(platform_text::nfc(platform_text::trim_whitespace(text)));
}

}  // namespace quillex::fingerprint
