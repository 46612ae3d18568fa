/*
 * Cuts the target out of a browser's raw request head and builds the HTML answer, by string work
 * alone and with no state. A reader gathers bytes until the head is complete, takes the target
 * from the first line, tests it for the callback path, and wraps a page in headers for the reply.
 */
#include "Quillex5/model/web/account_callback_request.hpp"

#include <cstdint>

namespace quillex::app {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are no such sequence.
std::size_t callback_utf8_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // `low` is the smallest scalar that needs this length; the check after the loop uses it to
  // refuse overlong forms, such as E0 80 80, which decodes to 0.
  std::uint32_t low = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  // The mask keeps the lead's payload bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  std::uint32_t scalar = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    scalar = (scalar << 6) | (byte(at + i) & 0x3F);
  }
  if (scalar < low || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
  return length;
}

std::string callback_escaped(std::string_view message) {
  std::string escaped;
  for (const char c : message) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '<')
      escaped += "&lt;";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace

bool account_request_complete(std::string_view bytes) {
  return bytes.find("\r\n\r\n") != std::string_view::npos || bytes.size() >= account_request_limit;
}

std::string account_request_target(std::string_view bytes) {
  // Without a line break the whole text is the line, so a head cut at the limit still gives a
  // target.
  const std::string_view raw = bytes.substr(0, bytes.find_first_of("\r\n"));
  std::string line;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t length = callback_utf8_length(raw, at);
    if (length == 0) {
      line += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a broken byte survives.
      ++at;
    } else {
      line.append(raw.substr(at, length));
      at += length;
    }
  }
  std::size_t piece = 0;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    // A run of spaces separates once: "GET  /callback HTTP/1.1" gives "/callback".
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (++piece == 2) return line.substr(at, end - at);
    at = end;
  }
  return "";
}

bool account_callback_target(std::string_view target) {
  return target == "/callback" || target.starts_with("/callback?");
}

std::string account_callback_answer(int status, std::string_view body) {
  std::string answer = status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  answer += "Content-Type: text/html; charset=utf-8\r\n";
  // The length is in bytes, as HTTP counts it, not in characters.
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  answer += body;
  return answer;
}

std::string account_callback_page(std::string_view title, std::string_view message) {
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
  page += title;
  page +=
      "</title></head><body style=\"font: 17px -apple-system, sans-serif; margin: 15vh auto; max-width: "
      "32em; padding: 0 1em\"><p>";
  page += callback_escaped(message);
  page += "</p></body></html>";
  return page;
}

}  // namespace quillex::app
