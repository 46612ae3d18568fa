#include "fingerprint/fingerprint.hpp"

#include <nettle/sha2.h>

// Nettle names its functions through macros, one of which is this module's own function name.
#undef sha256_digest

#include "platform_text/case_and_search.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::fingerprint {

// Nettle's SHA-256 needs no library context: OpenSSL's digests, fetched through its providers, would load
// its configuration and map much of libcrypto at the first fingerprint of a session.
std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
  sha256_ctx context;
  nettle_sha256_init(&context);
  nettle_sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, 32> digest{};
  nettle_sha256_digest(&context, digest.size(), digest.data());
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
