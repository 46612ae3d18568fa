#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace quillex::sync::codec {

// Raw deflate (no zlib or gzip wrapper), level 5, in memory.
std::string encode(std::string_view bytes);

// Raw inflate of a whole stream, producing at most `limit` bytes. Nothing for empty, damaged or truncated
// input, for bytes left after the end of the stream, and for output beyond the limit.
std::optional<std::string> inflate(std::string_view bytes, std::uint64_t limit);

// The JSON object a text holds: no zero byte, valid UTF-8, one JSON value (a byte-order mark and white
// space around it allowed) that is an object. Nothing otherwise.
std::optional<json::Read> checked(std::string_view text);

// `inflate`, then `checked`.
std::optional<json::Read> decode(std::string_view bytes, std::uint64_t limit);

}  // namespace quillex::sync::codec
