#pragma once

// The packets of SFTP version 3: the requests the client writes, and the reading of what a server sends,
// which is outside input: every length is checked against the bytes at hand and against a bound.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillex::publish::sftp {

enum class Type : std::uint8_t {
  init = 1,
  version = 2,
  open = 3,
  close = 4,
  read = 5,
  write = 6,
  opendir = 11,
  readdir = 12,
  remove = 13,
  mkdir = 14,
  stat = 17,
  rename = 18,
  extended = 200,
  status = 101,
  handle = 102,
  data = 103,
  name = 104,
  attrs = 105,
  extended_reply = 201,
};

// Status codes.
inline constexpr std::uint32_t status_ok = 0;
inline constexpr std::uint32_t status_eof = 1;
inline constexpr std::uint32_t status_no_such_file = 2;
inline constexpr std::uint32_t status_no_connection = 6;
inline constexpr std::uint32_t status_connection_lost = 7;
// "Ok", "Eof", "No such file" … "Operation unsupported"; "Unknown" past them.
std::string_view status_text(std::uint32_t code);

// Flags of an open request.
inline constexpr std::uint32_t open_read = 0x01;
inline constexpr std::uint32_t open_write = 0x02;
inline constexpr std::uint32_t open_create = 0x08;
inline constexpr std::uint32_t open_truncate = 0x10;

// The largest packet taken from a server; a longer one breaks the protocol.
inline constexpr std::uint32_t packet_limit = 512 * 1024;
// The most entries one listing reply may claim.
inline constexpr std::uint32_t entry_limit = 100000;

// The body of a request, field by field, in SSH's encoding (big-endian numbers, strings after their
// 32-bit length).
class Body {
 public:
  Body& u8(std::uint8_t value);
  Body& u32(std::uint32_t value);
  Body& u64(std::uint64_t value);
  Body& text(std::string_view value);
  Body& raw(std::string_view value);
  // Attributes carrying nothing.
  Body& no_attributes() { return u32(0); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A whole packet: length, type, then the body.
std::string packet(Type type, std::string_view body);

// The data of the posix-rename extension: the two paths as SSH strings.
std::string rename_request(std::string_view from, std::string_view to);

struct Attributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> permissions;
  // Whether the permissions say folder (the type bits 0xF000 equal 0x4000).
  bool is_folder() const;
};

struct Status {
  std::uint32_t code = 0;
  std::string message;
};
struct Handle {
  std::string handle;
};
struct Data {
  std::string bytes;
};
struct Entry {
  std::string name;
  Attributes attributes;
};
struct Names {
  std::vector<Entry> entries;
};
struct AttributesReply {
  Attributes attributes;
};
struct ExtendedReply {
  std::string data;
};

// A reply to one request, matched to it by its id.
struct Reply {
  std::uint32_t id = 0;
  std::variant<Status, Handle, Data, Names, AttributesReply, ExtendedReply> value;
};

// The server's answer to the initialisation: its version and the extensions it announces.
struct Version {
  std::uint32_t version = 0;
  std::vector<std::pair<std::string, std::string>> extensions;
  // The data the extension is announced with, if it is.
  std::optional<std::string> extension(std::string_view name) const;
};

// One packet cut from the front of a stream.
struct Frame {
  Type type{};
  std::string_view body;
  std::size_t used = 0;
};
struct NeedMore {};
struct Broken {
  std::string description;
};
std::variant<NeedMore, Frame, Broken> next_frame(std::string_view stream);

std::expected<Version, std::string> read_version(const Frame& frame);
std::expected<Reply, std::string> read_reply(const Frame& frame);

}  // namespace quillex::publish::sftp
