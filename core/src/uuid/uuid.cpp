/*
 * Draws 128 bits from a replaceable system entropy call and writes them as version-4 UUID text.
 * The drawing and the formatting are separate steps, so of_bits can also format bits from
 * elsewhere.
 */
#include "uuid/uuid.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "foundation/fatal.hpp"

namespace quillex::uuid {

namespace {

// Atomic, so that a replacement and a concurrent draw do not race.
std::atomic<EntropySource> entropy_source{&::getentropy};

constexpr std::string_view kHex = "0123456789abcdef";

}  // namespace

EntropySource replace_entropy_source(EntropySource source) { return entropy_source.exchange(source); }

void system_randomness(std::span<std::uint8_t> buffer) {
  if (buffer.size() > 256) fatal("the system's randomness: more than 256 bytes asked in one call");
  if (entropy_source.load()(buffer.data(), buffer.size()) != 0) {
    // Saved at once, before building the message can change errno.
    const int error = errno;
    fatal("the system's randomness: " + std::generic_category().message(error));
  }
}

std::array<std::uint8_t, 16> random_bits() {
  std::array<std::uint8_t, 16> bits;
  system_randomness(bits);
  return bits;
}

std::string new_() { return of_bits(random_bits()); }

std::string of_bits(std::array<std::uint8_t, 16> bytes) {
  // The bytes form one 128-bit number, the first byte least significant.
  bytes[9] = static_cast<std::uint8_t>((bytes[9] & 0x0F) | 0x40);  // bits 76 to 79: version 4
  bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x3F) | 0x80);  // bits 62 and 63: variant 1 0
  std::string text;
  text.reserve(36);
  // Bytes go out from 15 down to 0, with dashes after 12, 10, 8 and 6. Bytes 9 and 7 therefore
  // open the third and fourth groups.
  for (int i = 15; i >= 0; --i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
    if (i == 12 || i == 10 || i == 8 || i == 6) text.push_back('-');
  }
  return text;
}

}  // namespace quillex::uuid
