/*
 * Compresses and expands whole buffers through zlib's streaming calls, and admits text as a JSON
 * object. Both loops follow one pattern: keep at least free_space bytes of output room, offer zlib
 * no more than max_chunk each way, then advance in_pos and out_pos by what it used. decode chains
 * inflate and checked, so its empty answer covers a bad stream, an exceeded limit and unfit text
 * alike.
 */
#include "sync/codec.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "foundation/fatal.hpp"

namespace quillex::sync::codec {

namespace {

// A negative window size tells zlib to write and expect no header or checksum; encode and inflate
// must agree on it.
constexpr int raw_window_bits = -15;
constexpr int level = 5;
constexpr std::size_t free_space = 65536;

// zlib counts in 32-bit units: feed it at most this much per call.
constexpr std::size_t max_chunk = std::numeric_limits<uInt>::max();

}  // namespace

std::string encode(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, raw_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    fatal("the compressor could not start");
  }
  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min(bytes.size(), max_chunk))) + 64);
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  int result = Z_OK;
  do {
    if (out.size() - out_pos < free_space) out.resize(out.size() * 2 + free_space);
    const std::size_t in_chunk = std::min(bytes.size() - in_pos, max_chunk);
    const std::size_t out_chunk = std::min(out.size() - out_pos, max_chunk);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in_pos));
    stream.avail_in = static_cast<uInt>(in_chunk);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + out_pos);
    stream.avail_out = static_cast<uInt>(out_chunk);
    // Z_FINISH is given once the rest of the input fits in one call, and on every later call,
    // since the rest only shrinks; zlib requires that. Empty input finishes the same way, with no
    // bytes offered.
    const bool last = in_pos + in_chunk == bytes.size();
    result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) fatal("the compressor failed");
    in_pos += in_chunk - stream.avail_in;
    out_pos += out_chunk - stream.avail_out;
  } while (result != Z_STREAM_END);
  deflateEnd(&stream);
  out.resize(out_pos);
  return out;
}

std::optional<std::string> inflate(std::string_view bytes, std::uint64_t limit) {
  if (bytes.empty()) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, raw_window_bits) != Z_OK) fatal("the decompressor could not start");

  const std::uint64_t four_times = bytes.size() > std::numeric_limits<std::uint64_t>::max() / 4
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : 4 * static_cast<std::uint64_t>(bytes.size());
  std::string out;
  // The first guess is four times the input, capped by the limit but not under free_space: 100,000
  // bytes with a limit of 1,000,000 start at 400,000, while 1,000 bytes start at 65,536.
  out.resize(static_cast<std::size_t>(std::max<std::uint64_t>(free_space, std::min(limit, four_times))));
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  std::optional<std::string> answer;
  for (;;) {
    if (out.size() - out_pos < free_space) out.resize(out_pos + std::max(out.size(), free_space));
    const std::size_t in_chunk = std::min(bytes.size() - in_pos, max_chunk);
    const std::size_t out_chunk = std::min(out.size() - out_pos, max_chunk);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + in_pos));
    stream.avail_in = static_cast<uInt>(in_chunk);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + out_pos);
    stream.avail_out = static_cast<uInt>(out_chunk);
    const int result = ::inflate(&stream, Z_NO_FLUSH);
    const std::size_t consumed = in_chunk - stream.avail_in;
    const std::size_t produced = out_chunk - stream.avail_out;
    in_pos += consumed;
    out_pos += produced;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
    // Tested before the end of the stream, so one that finishes past the limit is refused too. The
    // buffer itself may be larger than the limit.
    if (out_pos > limit) break;
    if (result == Z_STREAM_END) {
      if (in_pos == bytes.size()) {
        out.resize(out_pos);
        answer = std::move(out);
      }
      break;
    }
    // Z_BUF_ERROR passes the test above, so this is what stops the loop when input ends early;
    // without it the loop would spin.
    if (consumed == 0 && produced == 0) break;  // truncated
  }
  inflateEnd(&stream);
  return answer;
}

std::optional<json::Read> checked(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<json::Read> read = json::parse(text);
  if (!read || !read->as_object()) return std::nullopt;
  return read;
}

std::optional<json::Read> decode(std::string_view bytes, std::uint64_t limit) {
  const std::optional<std::string> text = inflate(bytes, limit);
  if (!text) return std::nullopt;
  return checked(*text);
}

}  // namespace quillex::sync::codec
