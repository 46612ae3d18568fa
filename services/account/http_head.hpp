#pragma once

// The reader of the HTTP/1.1 requests that clients send to the local account service (RFC 9112): a request's
// head, read as its bytes come, and a chunked body. Both treat their input as hostile. A head past
// `kLargestHead` bytes or `kMostFields` fields is refused (431) as soon as it has come that far, without
// waiting for its end; a head the RFC says a server must refuse (a space before a field's colon, NUL or a
// bare CR, a folded line, no Host or two, a length that is not one number, a transfer coding that does not
// end in chunked) is refused with 400, and its connection closes, since where the request ends is unknown.
//
//   HeadReader reader;
//   // Each time bytes come, with all the bytes of this request so far:
//   std::optional<Read<Head>> read = reader.read(bytes);   // none: the head has not ended yet
//   // read->value().size bytes are the head; the body follows as read->value().framing says.
//   ChunkedReader chunks(largest_body);
//   std::optional<Read<std::size_t>> end = chunks.read(bytes_after_the_head, body);   // none: more to come

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "request_body.hpp"

namespace quillex::account_service::http {

inline constexpr std::size_t kLargestHead = 64 * 1024;
inline constexpr std::size_t kMostFields = 100;

struct Framing {
  enum class Kind { none, length, chunked };
  Kind kind = Kind::none;
  std::uint64_t length = 0;
};

struct Head {
  std::string method;
  // The request target as sent: "/v1/journals?since=3".
  std::string target;
  // 1 for HTTP/1.1, 0 for HTTP/1.0.
  int minor_version = 1;
  // Names in lower case, in the order they came.
  std::vector<std::pair<std::string, std::string>> fields;
  Framing framing;
  // The client asked for the connection to close after the answer (or spoke HTTP/1.0 without keep-alive).
  bool closes = false;
  // The client waits for "100 Continue" before it sends its body.
  bool expects_continue = false;
  // The bytes of the head, its empty last line included.
  std::size_t size = 0;

  // The first value of a field, by its name in lower case.
  const std::string* field(std::string_view name) const;
};

// Reads one request's head as its bytes come. Each call is given every byte of the request so far (those of
// the calls before and more); it looks only at what is new, so a head that comes a byte at a time costs its
// length, not its length squared.
class HeadReader {
 public:
  std::optional<Read<Head>> read(std::string_view bytes);

 private:
  // Where the next look starts, and where the line being read began.
  std::size_t looked_ = 0;
  std::size_t line_start_ = 0;
  // The lines that ended, empty lines before the request line left out.
  std::size_t lines_ = 0;
};

// Reads a chunked body (RFC 9112, section 7.1) into `body`, at most `largest` bytes of data (past them, 413).
// Each call is given every byte after the head so far; the answer is the bytes the body took, trailers
// included, once it has ended.
class ChunkedReader {
 public:
  explicit ChunkedReader(std::size_t largest) : largest_(largest) {}

  std::optional<Read<std::size_t>> read(std::string_view bytes, std::string& body);

 private:
  enum class Stage { size, data, data_end, trailers };

  // The end of the line that starts at `at` (the index of its LF), none while it has not come, or a refusal.
  std::optional<Read<std::size_t>> line_end(std::string_view bytes, std::size_t at,
                                            std::size_t longest) const;

  const std::size_t largest_;
  Stage stage_ = Stage::size;
  std::size_t taken_ = 0;
  std::uint64_t left_in_chunk_ = 0;
  std::size_t trailer_lines_ = 0;
};

// A request target's path and query, percent-decoded ("+" a space in the query): none for a target that is
// not a path.
struct Target {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
};
std::optional<Target> target_of(std::string_view target);

}  // namespace quillex::account_service::http
