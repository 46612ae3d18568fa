/*
 * Draws bytes from OpenSSL's random generator, or computes scrypt and SHA-256 results, and gives
 * them out as text. Hashing and checking a password share one scrypt helper, so changing its cost
 * constants makes the hashes already stored stop matching. Nothing is kept between calls, and a
 * failure of the generator or of scrypt is thrown as std::runtime_error.
 */
#include "secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "journal/content_digest.hpp"

namespace quillex::account_service::secrets {

namespace {

// scrypt's cost: about 16 MiB and a few tens of milliseconds a password.
constexpr std::uint64_t kCostN = 1 << 14;
// scrypt needs about 128 * N * r bytes: 128 * 16384 * 8 is 16 MiB, well under the 64 MiB bound
// given to OpenSSL below.
constexpr std::uint64_t kBlockR = 8;
constexpr std::uint64_t kParallelP = 1;
constexpr std::size_t kHashBytes = 32;

std::vector<unsigned char> random_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) throw std::runtime_error("no randomness");
  return bytes;
}

std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The salt goes in as the bytes of its hexadecimal text, not decoded; hashing and checking must
// both do so.
std::vector<unsigned char> scrypt(std::string_view password, std::string_view salt) {
  std::vector<unsigned char> out(kHashBytes);
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                     salt.size(), kCostN, kBlockR, kParallelP, 64 * 1024 * 1024, out.data(),
                     out.size()) != 1) {
    throw std::runtime_error("scrypt failed");
  }
  return out;
}

}  // namespace

std::string hash_password(std::string_view password) {
  const std::vector<unsigned char> salt_bytes = random_bytes(16);
  const std::string salt = hex(salt_bytes.data(), salt_bytes.size());
  const std::vector<unsigned char> hash = scrypt(password, salt);
  return "scrypt$" + salt + "$" + hex(hash.data(), hash.size());
}

bool password_matches(std::string_view password, std::string_view stored) {
  const std::size_t first = stored.find('$');
  // Without any '$', first + 1 wraps to 0 and this search finds nothing either, so the text is
  // refused before substr is reached.
  const std::size_t second = stored.find('$', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  const std::vector<unsigned char> hash = scrypt(password, stored.substr(first + 1, second - first - 1));
  const std::string given = hex(hash.data(), hash.size());
  const std::string_view kept = stored.substr(second + 1);
  return kept.size() == given.size() && CRYPTO_memcmp(kept.data(), given.data(), given.size()) == 0;
}

std::string new_token() {
  const std::vector<unsigned char> bytes = random_bytes(32);
  return hex(bytes.data(), bytes.size());
}

std::string token_digest(std::string_view token) {
  const std::array<std::uint8_t, 32> digest = journal::content_digest::sha256(token);
  return hex(digest.data(), digest.size());
}

std::string new_code() {
  std::string code;
  while (code.size() < 6) {
    const unsigned char byte = random_bytes(1)[0];
    // 250 is 25 * 10, so each digit has 25 byte values: 137 gives 7, while 253 is drawn again.
    if (byte < 250) code += static_cast<char>('0' + byte % 10);  // no bias towards the low digits
  }
  return code;
}

std::string new_uuid() {
  std::vector<unsigned char> bytes = random_bytes(16);
  // The top four bits become the version, 4; in byte 8 the top two become 10, the variant.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  const std::string text = hex(bytes.data(), bytes.size());
  return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) +
         "-" + text.substr(20);
}

}  // namespace quillex::account_service::secrets
