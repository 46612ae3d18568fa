// What an SFTP server sends on its channel: packets cut one after another from a stream, each read as
// the version answer and as a reply. None may crash, take more bytes than it was given, or keep a packet
// past the bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "publish/sftp_packets.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "sftp packets: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sftp = quillex::publish::sftp;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    auto cut = sftp::next_frame(rest);
    auto* frame = std::get_if<sftp::Frame>(&cut);
    if (!frame) break;
    if (frame->used < 5 || frame->used > rest.size() || frame->used > sftp::packet_limit + 4)
      fault("packet length");
    if (frame->body.size() != frame->used - 5) fault("body length");
    if (auto version = sftp::read_version(*frame)) {
      for (const auto& [name, extension] : version->extensions) {
        if (name.size() + extension.size() > frame->body.size()) fault("extension length");
      }
    }
    if (auto reply = sftp::read_reply(*frame)) {
      if (auto* names = std::get_if<sftp::Names>(&reply->value)) {
        if (names->entries.size() > sftp::entry_limit) fault("entry count");
      }
      if (auto* bytes = std::get_if<sftp::Data>(&reply->value)) {
        if (bytes->bytes.size() > frame->body.size()) fault("data length");
      }
    }
    rest.remove_prefix(frame->used);
  }
  return 0;
}
