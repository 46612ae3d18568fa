/*
 * Encodes bytes as base64, decodes it strictly, and builds digest header values. A header value is
 * a chain: the body is hashed, the raw digest is viewed as text and encoded, then wrapped in its
 * prefix and closing colon. No state is shared between calls.
 */
#include "journal/content_digest.hpp"

#include "fingerprint/fingerprint.hpp"

namespace quillex::journal::content_digest {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Borrows the digest's storage, so the view must not outlive it; in `sha256_base64` the temporary
// digest lives until the full expression ends.
std::string_view as_text(const std::array<std::uint8_t, 32>& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) { return fingerprint::sha256_digest(bytes); }

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts to unsigned, a byte of 0x80 or more could be sign-extended and spoil the
    // higher bits of the group.
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // One byte left, "M" (0x4D), gives sextets 19 and 16, so "TQ=="; two left, "Ma", give "TWE=".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left == 2) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string sha256_base64(std::string_view bytes) { return base64(as_text(sha256(bytes))); }

std::string header(std::string_view body) { return "sha-256=:" + sha256_base64(body) + ":"; }

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return std::nullopt;
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : digits) {
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    // Older bits fall off the top harmlessly, as at most 12 are needed. "TQ==" gives 19, then 16:
    // 12 bits held, the upper 8 are 77, "M", and 4 spare bits stay unread.
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

}  // namespace quillex::journal::content_digest
