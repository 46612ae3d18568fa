#pragma once

// The SHA-256 digests that travel with every binary body exchanged with the account service, in the
// "Content-Digest" header ("sha-256=:" base64 ":"), and strict standard base64 (with padding).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::journal::content_digest {

inline constexpr std::string_view kHeaderName = "Content-Digest";

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Standard base64 with "=" padding: 4 × ⌈n / 3⌉ characters.
std::string base64(std::string_view bytes);

// The base64 of the SHA-256 of the bytes: 44 characters, the last "=".
std::string sha256_base64(std::string_view bytes);

// The value of the digest header of a body: "sha-256=:", its `sha256_base64`, ":".
std::string header(std::string_view body);

// The bytes of strict standard base64: a length that is a multiple of four, at most two "=" and only at
// the end, no other character outside the alphabet. The spare bits of the last character are not checked.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quillex::journal::content_digest
