#pragma once

// What an FTP server sends back, read as hostile input: replies on the control connection, the port of a
// passive-mode answer, and the names of a listing. Every reader is bounded in the bytes it keeps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillex::publish::ftp {

inline constexpr std::size_t reply_line_limit = 8192;
inline constexpr std::size_t reply_limit = 65536;
inline constexpr std::size_t listing_name_limit = 100000;

struct Reply {
  std::uint32_t code = 0;
  // Every line as received, the multi-line ones included, with their line ends.
  std::string text;
};

struct ReplyNeedsMore {};
struct ReplyMalformed {
  std::string description;
};
struct ReplyRead {
  Reply reply;
  // Bytes of the buffer the reply took.
  std::size_t used = 0;
};

// The first complete reply at the start of `buffer`: a line "ddd text", or "ddd-" lines ended by the line
// beginning "ddd " with the same code. Lines end with LF, CR LF tolerated.
std::variant<ReplyNeedsMore, ReplyMalformed, ReplyRead> parse_reply(std::string_view buffer);

// The port of a 229 reply "(|||port|)".
std::optional<std::uint16_t> extended_passive_port(std::string_view reply);
// The port of a 227 reply "h1,h2,h3,h4,p1,p2"; the address it names is not used.
std::optional<std::uint16_t> passive_port(std::string_view reply);

// The names of an NLST listing, each trimmed of white space, with every leading "./" and trailing "/"
// removed; empty lines dropped. At most `listing_name_limit` names are kept.
std::vector<std::string> listing_names(std::string_view listing);

}  // namespace quillex::publish::ftp
