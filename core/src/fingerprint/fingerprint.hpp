#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillex::fingerprint {

// The fingerprint of a text: SHA-256 of the text trimmed of white space and put in NFC, as 64 lowercase
// hexadecimal digits. Texts that differ only by surrounding white space or canonical equivalence share it.
std::string of(std::string_view text);

// SHA-256 of the bytes as they are: the 32 bytes of the digest.
std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes);

// SHA-256 of the bytes as they are, as 64 lowercase hexadecimal digits.
std::string sha256(std::string_view bytes);

}  // namespace quillex::fingerprint
