#pragma once

// The checksum of an entry point: FNV-1a 64 over the bytes of its description in the declaration list,
// folded to 16 bits by XOR of its four quarters. The application carries the same values, computed by the
// generator from the same descriptions; the start-up check compares the two.

#include <cstdint>
#include <string_view>

namespace quillex::boundary {

constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t value = 0xCBF29CE484222325u;
  for (char c : bytes) {
    value ^= static_cast<std::uint8_t>(c);
    value *= 0x100000001B3u;
  }
  return value;
}

constexpr std::uint16_t checksum(std::string_view description) {
  const std::uint64_t value = fnv1a64(description);
  return static_cast<std::uint16_t>(value ^ (value >> 16) ^ (value >> 32) ^ (value >> 48));
}

}  // namespace quillex::boundary
