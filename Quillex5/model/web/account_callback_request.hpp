#pragma once

// What the loopback listener of an account link reads of a browser's request and what it answers: plain
// C++, so that the fuzz build reads requests without Qt.
//
//   account_request_complete(head);         // the head has come whole, or enough of it to be read
//   account_request_target(head);           // "/callback?code=…&state=…"
//   account_callback_answer(200, page);     // "HTTP/1.1 200 OK\r\n…"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillex::app {

// The most bytes of a request head read before it is parsed as it stands.
inline constexpr std::size_t account_request_limit = 16'384;

// Whether the bytes hold CR LF CR LF or reach the limit.
bool account_request_complete(std::string_view bytes);
// The target of the request line (the second piece between spaces of the first line, read as UTF-8 with
// each invalid sequence replaced); empty when the line has fewer than two pieces.
std::string account_request_target(std::string_view bytes);
// Whether the target is the callback's: "/callback" alone or followed by a query.
bool account_callback_target(std::string_view target);
// The whole answer: status 200 or 404, an HTML body, no caching, the connection closed.
std::string account_callback_answer(int status, std::string_view body);
// The one-line page around a message ("&" and "<" escaped), titled with the application's name.
std::string account_callback_page(std::string_view title, std::string_view message);

}  // namespace quillex::app
