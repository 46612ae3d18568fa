/*
 * Reads HTTP/1.x requests from a buffer that grows as bytes arrive: the head, a chunked body, and
 * the request target. The two readers keep offsets into that buffer between calls, so the caller
 * passes it from the same first byte each time, with the new bytes at its end. Their results have
 * three states: empty for "more bytes needed", a refusal, or a value. `HeadReader` finds where the
 * head ends and hands it whole to `head_of`, which parses the lines and then checks what the
 * fields mean together. The sizes returned count the bytes used, so the caller knows where the
 * next part begins.
 */
#include "http_head.hpp"

#include <algorithm>

namespace quillex::account_service::http {

namespace {

// The code depends on the status alone: 413 gives "batch_too_large", and the others used here,
// such as 431, 501 and 505, give "bad_request".
Refusal refusal(int status, std::string message) {
  return Refusal{status, status == 413 ? "batch_too_large" : "bad_request", std::move(message), {}, {}};
}

std::unexpected<Refusal> refused(int status, std::string message) {
  return std::unexpected(refusal(status, std::move(message)));
}

// The punctuation is the set that HTTP allows in a token; a space, a colon or a control character
// is not in it.
bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_tchar);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// A line without its end: LF, or CRLF.
std::string_view without_end(std::string_view line) {
  // The LF goes first, since the CR can be seen at the back only after it. One CR at most is
  // taken: "a\r\n" and "a\n" both give "a".
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool is_empty_line(std::string_view line) { return without_end(line).empty(); }

// NUL, or a CR that does not end a line: the RFC's elements a recipient must not take as they are.
bool has_stray_control(std::string_view head) {
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\0') return true;
    // A CR as the very last byte counts as stray too, so the text passed in must reach past the LF
    // of its last line.
    if (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return true;
  }
  return false;
}

// A field value's characters: visible ones, spaces, tabs and obs-text; no other control.
bool is_field_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

// Fills the method, target and minor version of `head` once the whole line has passed. The method
// returned serves only to tell success from a refusal.
Read<std::string_view> request_line(std::string_view line, Head& head) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  // Exactly two spaces are allowed. "GET  / HTTP/1.1", with two spaces after the method, has three
  // and is refused, not guessed at. When the first space is missing, `second` is npos as well, so
  // one test covers both.
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
    return refused(400, "the request line is not a method, a target and a version");
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!is_token(method)) return refused(400, "the method is not a token");
  if (target.empty() || !std::all_of(target.begin(), target.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
      }))
    return refused(400, "the target is not visible characters");
  // In the eight characters of "HTTP/1.1" the major digit is at 5, the dot at 6 and the minor
  // digit at 7. A malformed version is answered 400, and a well-formed one such as "HTTP/2.0" goes
  // on to the 505 below.
  if (version.size() != 8 || !version.starts_with("HTTP/") || version[6] != '.' || version[5] < '0' ||
      version[5] > '9' || version[7] < '0' || version[7] > '9')
    return refused(400, "the version is not HTTP/x.y");
  if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
    return refused(505, "only versions 1.1 and 1.0 of HTTP are spoken");
  head.method = method;
  head.target = target;
  head.minor_version = version[7] - '0';
  return method;
}

// The line must not be empty, as its first character is read at once; both callers deal with the
// empty line before they call.
std::optional<Refusal> field_line(std::string_view line, Head& head) {
  if (is_blank(line.front())) return refusal(400, "a folded field line");
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return refusal(400, "a field line without a colon");
  const std::string_view name = line.substr(0, colon);
  // A space before the colon is not part of a token: the RFC asks that such a field be refused.
  if (!is_token(name)) return refusal(400, "a field name that is not a token");
  const std::string_view value = trimmed(line.substr(colon + 1));
  if (!is_field_value(value)) return refusal(400, "a control character in a field");
  // Names are stored in lower case, which is why the lookups in this code compare with lower-case
  // literals and need no folding of their own.
  head.fields.emplace_back(lower(name), value);
  return std::nullopt;
}

// The items of a field's comma-separated list, of all its lines, trimmed; empty items left out.
std::vector<std::string_view> list_items(const Head& head, std::string_view name) {
  // The views point into the values held by `head.fields`, so they last only while those fields
  // are unchanged. A value "a, ,b" gives "a" and "b".
  std::vector<std::string_view> items;
  for (const auto& [field, value] : head.fields) {
    if (field != name) continue;
    std::string_view rest = value;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = trimmed(rest.substr(0, comma));
      if (!item.empty()) items.push_back(item);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return items;
}

bool has_field(const Head& head, std::string_view name) {
  return std::any_of(head.fields.begin(), head.fields.end(),
                     [&](const auto& field) { return field.first == name; });
}

// A length of decimal digits, as the field's grammar has it.
std::optional<std::uint64_t> length_value(std::string_view item) {
  while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot overflow.
  // Leading zeros are gone by now: "007" is read as 7.
  if (item.empty() || item.size() > 18) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : item) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

// How the body's end is known (RFC 9112, section 6.3): a chunked coding last, or one length however often
// it is repeated; nothing else can be trusted.
std::optional<Refusal> framing_of(Head& head) {
  const bool has_length = has_field(head, "content-length");
  if (has_field(head, "transfer-encoding")) {
    // The two would give two ends for the same body, so neither is preferred.
    if (has_length) return refusal(400, "a length beside a transfer coding");
    const std::vector<std::string_view> codings = list_items(head, "transfer-encoding");
    // "chunked, gzip" is refused here with 400, since its end cannot be found; "gzip, chunked" has
    // a findable end but a coding that is not undone here, and gets 501 below.
    if (codings.empty() || lower(codings.back()) != "chunked")
      return refusal(400, "a transfer coding that does not end in chunked");
    if (codings.size() > 1) return refusal(501, "a transfer coding other than chunked");
    head.framing.kind = Framing::Kind::chunked;
    return std::nullopt;
  }
  if (!has_length) return std::nullopt;
  const std::vector<std::string_view> lengths = list_items(head, "content-length");
  std::optional<std::uint64_t> length;
  for (const std::string_view item : lengths) {
    const std::optional<std::uint64_t> value = length_value(item);
    // "5, 5" and "5, 05" both give 5, compared as numbers; "5, 6" is refused.
    if (!value || (length && *length != *value)) return refusal(400, "the length is not one number");
    length = value;
  }
  // Reached without a length when the field is there but holds no item, as with an empty value or
  // a lone comma.
  if (!length) return refusal(400, "the length is not one number");
  head.framing = {Framing::Kind::length, *length};
  return std::nullopt;
}

// Runs after the last field line, because its checks need the complete list: the count of Host
// fields, and a length beside a transfer coding, wherever they stand in the head.
std::optional<Refusal> meaning_of(Head& head) {
  const auto hosts = std::count_if(head.fields.begin(), head.fields.end(),
                                   [](const auto& field) { return field.first == "host"; });
  // HTTP/1.1 requires a Host, while a 1.0 request may come without one; two are refused in either
  // version, even when they are equal.
  if (hosts > 1 || (hosts == 0 && head.minor_version == 1)) return refusal(400, "a request needs one Host");
  if (const std::string* host = head.field("host");
      host && host->find_first_of(" \t/@\\?#") != std::string::npos)
    return refusal(400, "the Host is not a host");
  if (std::optional<Refusal> wrong = framing_of(head)) return wrong;
  // A 1.1 connection stays open unless "close" is given, and a 1.0 connection closes unless
  // "keep-alive" is given.
  bool keeps = head.minor_version == 1;
  for (const std::string_view option : list_items(head, "connection")) {
    const std::string lowered = lower(option);
    if (lowered == "close") keeps = false;
    if (lowered == "keep-alive" && head.minor_version == 0) keeps = true;
  }
  // A chunked body from an HTTP/1.0 client may have been framed otherwise on its way: nothing after it is
  // trusted.
  head.closes = !keeps || (head.minor_version == 0 && head.framing.kind == Framing::Kind::chunked);
  for (const std::string_view expectation : list_items(head, "expect"))
    if (lower(expectation) == "100-continue") head.expects_continue = head.minor_version == 1;
  return std::nullopt;
}

// The head whole, from its first byte to the end of its empty last line.
Read<Head> head_of(std::string_view bytes) {
  if (has_stray_control(bytes)) return refused(400, "NUL or a bare CR in the head");
  Head head;
  // Empty lines before the request line are counted too, so the size is the distance from the
  // start of the buffer to the body.
  head.size = bytes.size();
  bool first = true;
  while (!bytes.empty()) {
    // An LF is found on each turn, because `HeadReader` cuts the bytes just after the LF of the
    // empty last line.
    const std::size_t end = bytes.find('\n');
    const std::string_view line = without_end(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    if (line.empty()) {
      if (first) continue;  // the empty lines that may come before a request
      break;
    }
    if (first) {
      auto method = request_line(line, head);
      if (!method) return std::unexpected(method.error());
      first = false;
    } else if (std::optional<Refusal> wrong = field_line(line, head)) {
      return std::unexpected(*wrong);
    }
  }
  if (std::optional<Refusal> wrong = meaning_of(head)) return std::unexpected(*wrong);
  return head;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk's size line: hex digits, then its extensions, which are ignored.
std::optional<std::uint64_t> chunk_size(std::string_view line) {
  std::size_t digits = 0;
  std::uint64_t size = 0;
  while (digits < line.size() && hex_digit(line[digits]) >= 0) {
    // Fifteen hex digits are 60 bits, so the size cannot overflow; a sixteenth digit is refused,
    // even when the first ones are zeros.
    if (digits == 15) return std::nullopt;
    size = size * 16 + static_cast<std::uint64_t>(hex_digit(line[digits]));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string_view rest = trimmed(line.substr(digits));
  // "1A;x=1" gives 26, and blanks after the digits are allowed; "1G" is refused because what
  // follows the digits must start with a semicolon.
  if (!rest.empty() && (rest.front() != ';' || !is_field_value(rest))) return std::nullopt;
  return size;
}

}  // namespace

// Gives the first field of that name, which must be passed in lower case. The pointer leads into
// `fields` and lasts only while they are unchanged.
const std::string* Head::field(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (field == name) return &value;
  }
  return nullptr;
}

// `looked_` marks how far line ends were sought and `line_start_` where the unfinished line began,
// so a head that trickles in is not searched again from its start. After "GET / HT" the next call
// seeks the LF from offset 8 but still takes the line from 0.
std::optional<Read<Head>> HeadReader::read(std::string_view bytes) {
  constexpr std::size_t kLeadingLines = 8;
  while (looked_ < bytes.size()) {
    const std::size_t end = bytes.find('\n', looked_);
    if (end == std::string_view::npos) {
      looked_ = bytes.size();
      break;
    }
    looked_ = end + 1;
    const std::string_view line = bytes.substr(line_start_, looked_ - line_start_);
    line_start_ = looked_;
    if (is_empty_line(line)) {
      if (lines_ > 0) {
        // The end may arrive in the same read that passes the limit, so the size is checked here
        // as well as after the loop.
        if (looked_ > kLargestHead) return refused(431, "the head is too large");
        return head_of(bytes.substr(0, looked_));
      }
      // The limit is in bytes, 16: eight empty lines ending in CRLF pass, and so do sixteen ending
      // in a bare LF.
      if (looked_ > kLeadingLines * 2) return refused(400, "empty lines and no request");
      continue;
    }
    // The request line, and the fields.
    if (++lines_ > kMostFields + 1) return refused(431, "the head has too many fields");
  }
  // No end has been found yet; waiting for more would let the buffer grow without a bound.
  if (bytes.size() > kLargestHead) return refused(431, "the head is too large");
  return std::nullopt;
}

// Gives the offset of the LF itself, so callers add one to step past it. An unfinished line is
// measured too, so that it is refused once it is too long and not when its end comes.
std::optional<Read<std::size_t>> ChunkedReader::line_end(std::string_view bytes, std::size_t at,
                                                         std::size_t longest) const {
  const std::size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) {
    if (bytes.size() - at > longest) return refused(400, "a chunk's line is too long");
    return std::nullopt;
  }
  if (end - at > longest) return refused(400, "a chunk's line is too long");
  if (has_stray_control(bytes.substr(at, end + 1 - at)))
    return refused(400, "NUL or a bare CR in a chunk's line");
  return end;
}

// `body` must be the same string from call to call, as its size is what the limit is measured
// against. Chunk data is taken as it comes, but a line only when it is whole: until then `taken_`
// stays at its start.
std::optional<Read<std::size_t>> ChunkedReader::read(std::string_view bytes, std::string& body) {
  constexpr std::size_t kLongestSizeLine = 4096;
  while (true) {
    if (stage_ == Stage::data) {
      const std::uint64_t here = std::min<std::uint64_t>(left_in_chunk_, bytes.size() - taken_);
      body.append(bytes.substr(taken_, here));
      taken_ += here;
      left_in_chunk_ -= here;
      // With a chunk of 10 bytes of which 4 have come, 4 are appended, 6 stay in `left_in_chunk_`,
      // and the next call goes on from there.
      if (left_in_chunk_ > 0) return std::nullopt;
      stage_ = Stage::data_end;
      continue;
    }
    auto end = line_end(bytes, taken_, stage_ == Stage::trailers ? kLargestHead : kLongestSizeLine);
    if (!end) return std::nullopt;
    if (!*end) return std::unexpected(end->error());
    const std::string_view line = without_end(bytes.substr(taken_, **end + 1 - taken_));
    taken_ = **end + 1;
    switch (stage_) {
      case Stage::size: {
        const std::optional<std::uint64_t> size = chunk_size(line);
        if (!size) return refused(400, "a chunk's size is not hex digits");
        // Compared by subtraction, as a sum with a huge size could wrap. With a limit of 65536 and
        // 65000 bytes read, 536 are left and a chunk of 600 is refused before its data is read.
        if (*size > largest_ - body.size()) return refused(413, "the body is too large");
        left_in_chunk_ = *size;
        stage_ = *size == 0 ? Stage::trailers : Stage::data;
        break;
      }
      case Stage::data_end:
        // After the counted bytes only a line end may follow: size 5 with "helloX" leaves the line
        // "X".
        if (!line.empty()) return refused(400, "a chunk longer than its size");
        stage_ = Stage::size;
        break;
      case Stage::trailers:
        // The empty line after the last chunk and its trailers ends the body; the offset returned
        // is just past it.
        if (line.empty()) return taken_;
        // Trailers are read and left: nothing of the service reads them.
        if (++trailer_lines_ > kMostFields || taken_ > kLargestHead * 2)
          return refused(431, "the trailers are too large");
        if (Head ignored; field_line(line, ignored)) return refused(400, "a trailer that is not a field");
        break;
      case Stage::data:
        break;
    }
  }
}

namespace {

// Percent-decoded; none for a "%" without two hex digits.
std::optional<std::string> decoded(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // Both digits must lie within the text: "%4" at its end gives none, while "%41" gives "A".
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(plus_is_space && text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<Target> target_of(std::string_view target) {
  // The absolute form, which a server must take too: its path.
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (target.starts_with(scheme)) {
      const std::size_t path = target.find_first_of("/?", scheme.size());
      target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
      if (target.starts_with('?')) return std::nullopt;
    }
  }
  if (!target.starts_with('/')) return std::nullopt;
  const std::size_t question = target.find('?');
  // Split before decoding, so that "%3F" in a path becomes a question mark in it and does not
  // start a query. Names and values are split at "&" and "=" before decoding for the same reason.
  std::optional<std::string> path = decoded(target.substr(0, question), false);
  if (!path) return std::nullopt;
  Target read{std::move(*path), {}};
  if (question == std::string_view::npos) return read;
  std::string_view query = target.substr(question + 1);
  const std::size_t hash = query.find('#');
  query = query.substr(0, hash);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    std::optional<std::string> name = decoded(pair.substr(0, equals), true);
    std::optional<std::string> value =
        equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1), true);
    if (!name || !value) return std::nullopt;
    // "a" gives an empty value and "a=1=2" the value "1=2". A pair without a name, as between the
    // signs of "a=1&&b=2", is dropped; repeated names are kept in their order.
    if (!name->empty()) read.query.emplace_back(std::move(*name), std::move(*value));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return read;
}

}  // namespace quillex::account_service::http
