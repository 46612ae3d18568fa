#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillex::uuid {

// A new random identifier: a version-4 UUID with the RFC 4122 variant, 36 lowercase characters 8-4-4-4-12.
// (`new` itself is a keyword.)
std::string new_();

// The version-4 UUID text of 128 bits whose version and variant bits are set as `new_` sets them: bits drawn
// from a keyed digest serve as well as random ones.
std::string of_bits(std::array<std::uint8_t, 16> bytes);

// 128 random bits exactly as the system gives them.
std::array<std::uint8_t, 16> random_bits();

// Fills at most 256 bytes with one call of the system's entropy source. Stops the core when the call fails:
// nothing random is ever made from anything else.
void system_randomness(std::span<std::uint8_t> buffer);

// The entropy call: fills `length` bytes (at most 256), returns 0, or -1 with errno set.
using EntropySource = int (*)(void* buffer, std::size_t length);

// Puts another entropy call in place of getentropy (for tests); returns the one it replaces.
EntropySource replace_entropy_source(EntropySource source);

}  // namespace quillex::uuid
