/*
 * Turns SFTP requests into bytes and a server's bytes into typed replies. `Body` builds a
 * request's fields and `packet` puts the length and type before them. In the other direction
 * `next_frame` cuts one packet from the stream, and `read_version` or `read_reply` takes its body
 * apart with `Fields`, checking for damage after the fields are read. A frame's body is a view
 * into the stream, so it must be parsed before that buffer changes; the parsed results own their
 * strings.
 */
#include "publish/sftp_packets.hpp"

#include <array>

namespace quillex::publish::sftp {

namespace {

// Each bit set in the flags word announces a field that follows, in the order of these constants,
// so even unused fields must be stepped over.
constexpr std::uint32_t has_size = 0x1;
constexpr std::uint32_t has_owner = 0x2;
constexpr std::uint32_t has_permissions = 0x4;
constexpr std::uint32_t has_times = 0x8;
constexpr std::uint32_t has_extended = 0x80000000;

// Reads fields from the front of a body; any read past its end leaves the reader failed.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : rest_(bytes) {}

  bool failed() const { return failed_; }
  bool done() const { return rest_.empty(); }

  std::uint32_t u32() {
    std::uint32_t value = 0;
    // The bytes must be unsigned, or one of 0x80 and above could be sign-extended over the higher
    // bits. 00 00 01 02 gives 258; a failed `take` gives 0.
    for (unsigned char byte : take(4)) value = (value << 8) | byte;
    return value;
  }
  std::uint64_t u64() {
    // The high half is read in a statement of its own, because the order of two calls within one
    // expression is not fixed.
    const std::uint64_t high = u32();
    return (high << 32) | u32();
  }
  std::string_view text() {
    const std::uint32_t length = u32();
    return take(length);
  }
  Attributes attributes() {
    Attributes read;
    const std::uint32_t flags = u32();
    if (flags & has_size) read.size = u64();
    if (flags & has_owner) take(8);
    if (flags & has_permissions) read.permissions = u32();
    if (flags & has_times) take(8);
    if (flags & has_extended) {
      const std::uint32_t count = u32();
      // The count is the server's claim; stopping at the first failure keeps a huge one from
      // looping on after the body has run out.
      for (std::uint32_t pair = 0; pair < count && !failed_; ++pair) {
        text();
        text();
      }
    }
    return read;
  }

 private:
  std::string_view take(std::size_t length) {
    // Failure is lasting: the rest is emptied, so later reads give zeros and empty strings and
    // callers may check once at the end.
    if (failed_ || length > rest_.size()) {
      failed_ = true;
      rest_ = {};
      return {};
    }
    std::string_view taken = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return taken;
  }

  std::string_view rest_;
  bool failed_ = false;
};

std::uint32_t big_endian(std::string_view four) {
  std::uint32_t value = 0;
  for (unsigned char byte : four) value = (value << 8) | byte;
  return value;
}

}  // namespace

std::string_view status_text(std::uint32_t code) {
  constexpr std::array<std::string_view, 9> texts = {
      "Ok",          "Eof",           "No such file",    "Permission denied",    "Failure",
      "Bad message", "No connection", "Connection lost", "Operation unsupported"};
  return code < texts.size() ? texts[code] : "Unknown";
}

Body& Body::u8(std::uint8_t value) {
  bytes_.push_back(static_cast<char>(value));
  return *this;
}

Body& Body::u32(std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>((value >> shift) & 0xff));
  return *this;
}

Body& Body::u64(std::uint64_t value) {
  u32(static_cast<std::uint32_t>(value >> 32));
  return u32(static_cast<std::uint32_t>(value));
}

Body& Body::text(std::string_view value) {
  u32(static_cast<std::uint32_t>(value.size()));
  bytes_.append(value);
  return *this;
}

Body& Body::raw(std::string_view value) {
  bytes_.append(value);
  return *this;
}

std::string packet(Type type, std::string_view body) {
  Body whole;
  // The length counts the type byte but not itself: a body of 5 bytes is announced as 6 and makes
  // a packet of 10.
  whole.u32(static_cast<std::uint32_t>(body.size() + 1)).u8(static_cast<std::uint8_t>(type));
  return whole.bytes() + std::string(body);
}

std::string rename_request(std::string_view from, std::string_view to) {
  return Body().text(from).text(to).bytes();
}

// 0x41ED (a folder with mode 755) leaves 0x4000; 0x81A4 (a regular file) leaves 0x8000.
bool Attributes::is_folder() const { return permissions && (*permissions & 0xF000) == 0x4000; }

std::optional<std::string> Version::extension(std::string_view name) const {
  for (const auto& [announced, data] : extensions) {
    if (announced == name) return data;
  }
  return std::nullopt;
}

std::variant<NeedMore, Frame, Broken> next_frame(std::string_view stream) {
  if (stream.size() < 4) return NeedMore{};
  const std::uint32_t length = big_endian(stream.substr(0, 4));
  // Judged before waiting for the rest, so an oversized claim is refused without being buffered.
  // Zero leaves no room for the type byte.
  if (length == 0 || length > packet_limit) return Broken{"a packet of " + std::to_string(length) + " bytes"};
  // Subtracting from the size, known to be at least 4, avoids an overflow in adding to the length.
  if (stream.size() - 4 < length) return NeedMore{};
  return Frame{static_cast<Type>(static_cast<unsigned char>(stream[4])), stream.substr(5, length - 1),
               4 + static_cast<std::size_t>(length)};
}

std::expected<Version, std::string> read_version(const Frame& frame) {
  if (frame.type != Type::version) return std::unexpected("the server did not answer with its version");
  Fields fields(frame.body);
  Version version;
  version.version = fields.u32();
  while (!fields.failed() && !fields.done()) {
    std::string name(fields.text());
    std::string data(fields.text());
    // A pair cut off midway is not kept, and the whole packet is refused below.
    if (!fields.failed()) version.extensions.emplace_back(std::move(name), std::move(data));
  }
  if (fields.failed()) return std::unexpected("a damaged version packet");
  return version;
}

std::expected<Reply, std::string> read_reply(const Frame& frame) {
  Fields fields(frame.body);
  Reply reply;
  reply.id = fields.u32();
  switch (frame.type) {
    case Type::status: {
      Status status;
      status.code = fields.u32();
      // Servers of the first drafts send the code alone.
      if (!fields.done()) status.message = std::string(fields.text());
      reply.value = std::move(status);
      break;
    }
    case Type::handle:
      reply.value = Handle{std::string(fields.text())};
      break;
    case Type::data:
      reply.value = Data{std::string(fields.text())};
      break;
    case Type::name: {
      const std::uint32_t count = fields.u32();
      // Refused before any entry is read, so the claim cannot drive the listing's growth.
      if (count > entry_limit) return std::unexpected("a listing of too many entries");
      Names names;
      for (std::uint32_t index = 0; index < count && !fields.failed(); ++index) {
        Entry entry;
        entry.name = std::string(fields.text());
        // The long, `ls`-like line of the entry is skipped, but must be read to reach the
        // attributes.
        fields.text();
        entry.attributes = fields.attributes();
        names.entries.push_back(std::move(entry));
      }
      reply.value = std::move(names);
      break;
    }
    case Type::attrs:
      reply.value = AttributesReply{fields.attributes()};
      break;
    case Type::extended_reply:
      // The data is whatever follows the 4-byte id. The minimum keeps `substr` from throwing on a
      // shorter body, which the check below then refuses.
      reply.value =
          ExtendedReply{std::string(frame.body.substr(std::min<std::size_t>(4, frame.body.size())))};
      break;
    default:
      return std::unexpected("a packet of unknown type " + std::to_string(static_cast<int>(frame.type)));
  }
  if (fields.failed()) return std::unexpected("a damaged reply");
  return reply;
}

}  // namespace quillex::publish::sftp
