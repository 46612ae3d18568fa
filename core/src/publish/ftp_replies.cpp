/*
 * Turns raw bytes from a server into checked values without keeping any state between calls. The
 * reply reader walks the caller's buffer line by line and either asks for more bytes, refuses them
 * or hands back the reply with the bytes it used, so the caller can drop those and read the next
 * reply from the rest. The port and listing readers then work on text already received, giving
 * nothing for a port they cannot read in full.
 */
#include "publish/ftp_replies.hpp"

#include <charconv>

namespace quillex::publish::ftp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Looks at the first three characters only, so "230-Hi" gives 230; what follows the code is for
// the caller to judge.
std::optional<std::uint32_t> code_of(std::string_view line) {
  if (line.size() < 3 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2])) return std::nullopt;
  return static_cast<std::uint32_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
}

std::optional<std::uint16_t> port_number(std::string_view digits) {
  unsigned value = 0;
  // For an unsigned value from_chars takes no sign or leading space and reports overflow as an
  // error; comparing the end refuses trailing characters, as in "21x".
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || value == 0 ||
      value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// Each call starts again from the first line, so the buffer must still hold the whole reply from
// its beginning.
std::variant<ReplyNeedsMore, ReplyMalformed, ReplyRead> parse_reply(std::string_view buffer) {
  std::optional<std::uint32_t> code;
  bool multi_line = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = buffer.find('\n', start);
    const std::size_t line_length = (end == std::string_view::npos ? buffer.size() : end) - start;
    // Checked before the line is known to be complete, so a server that never ends its line is
    // refused instead of being waited for.
    if (line_length > reply_line_limit) return ReplyMalformed{"reply line too long"};
    if (end == std::string_view::npos) {
      if (buffer.size() > reply_limit) return ReplyMalformed{"reply too long"};
      return ReplyNeedsMore{};
    }
    if (end + 1 > reply_limit) return ReplyMalformed{"reply too long"};
    const std::string_view line = buffer.substr(start, line_length);
    start = end + 1;
    if (!code) {
      code = code_of(line);
      if (!code) return ReplyMalformed{"unreadable reply"};
      multi_line = line.size() > 3 && line[3] == '-';
      // A bare code is accepted, and with CR LF its fourth character is the CR, still part of the
      // line here.
      if (line.size() > 3 && !multi_line && line[3] != ' ' && line[3] != '\r') {
        return ReplyMalformed{"unreadable reply"};
      }
    } else if (code_of(line) == code && (line.size() == 3 || line[3] == ' ' || line[3] == '\r')) {
      multi_line = false;
    }
    if (!multi_line) return ReplyRead{{*code, std::string(buffer.substr(0, start))}, start};
  }
}

std::optional<std::uint16_t> extended_passive_port(std::string_view reply) {
  const std::size_t open = reply.find('(');
  // Makes the three delimiter positions after the parenthesis safe to index.
  if (open == std::string_view::npos || open + 4 > reply.size()) return std::nullopt;
  // Whatever character follows the parenthesis is the delimiter, so "(!!!6446!)" reads as 6446
  // just like "(|||6446|)".
  const char delimiter = reply[open + 1];
  if (reply[open + 2] != delimiter || reply[open + 3] != delimiter) return std::nullopt;
  const std::size_t digits = open + 4;
  const std::size_t close = reply.find(delimiter, digits);
  if (close == std::string_view::npos) return std::nullopt;
  return port_number(reply.substr(digits, close - digits));
}

std::optional<std::uint16_t> passive_port(std::string_view reply) {
  // Past the code, the six numbers are the first run of digits and commas.
  std::size_t at = 3;
  while (at < reply.size() && !is_digit(reply[at])) ++at;
  std::size_t end = at;
  while (end < reply.size() && (is_digit(reply[end]) || reply[end] == ',')) ++end;
  std::string_view numbers = reply.substr(at, end - at);
  unsigned values[6];
  for (int index = 0; index < 6; ++index) {
    const std::size_t comma = numbers.find(',');
    const std::string_view digits = numbers.substr(0, comma);
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), values[index]);
    if (error != std::errc() || stop != digits.data() + digits.size() || digits.empty() ||
        values[index] > 255) {
      return std::nullopt;
    }
    // The first five numbers need a comma after them and the sixth must have none, so both a short
    // list and a seventh number are refused.
    if ((index < 5) == (comma == std::string_view::npos)) return std::nullopt;
    numbers.remove_prefix(comma == std::string_view::npos ? numbers.size() : comma + 1);
  }
  // High byte first: "10,0,0,5,195,80" gives 195 * 256 + 80 = 50000.
  const unsigned port = values[4] * 256 + values[5];
  if (port == 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

std::vector<std::string> listing_names(std::string_view listing) {
  std::vector<std::string> names;
  while (!listing.empty() && names.size() < listing_name_limit) {
    const std::size_t end = listing.find('\n');
    std::string_view name = trimmed(listing.substr(0, end));
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    while (name.starts_with("./")) name.remove_prefix(2);
    while (name.ends_with('/')) name.remove_suffix(1);
    // A line such as "./" or "/" is empty by now and does not count towards the limit.
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

}  // namespace quillex::publish::ftp
