// What an FTP server sends on the control and data connections: replies read one after another from a
// stream, passive-mode ports and listing names. None may crash, keep more than its bound, or claim bytes
// it was not given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "publish/ftp_replies.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "ftp replies: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ftp = quillex::publish::ftp;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view rest = bytes; !rest.empty();) {
    auto parsed = ftp::parse_reply(rest);
    auto* read = std::get_if<ftp::ReplyRead>(&parsed);
    if (!read) break;
    if (read->used == 0 || read->used > rest.size() || read->used > ftp::reply_limit) fault("reply length");
    if (read->reply.code > 999 || read->reply.text != rest.substr(0, read->used)) fault("reply contents");
    (void)ftp::extended_passive_port(read->reply.text);
    (void)ftp::passive_port(read->reply.text);
    rest.remove_prefix(read->used);
  }
  for (const std::string& name : ftp::listing_names(bytes)) {
    if (name.empty() || name.starts_with("./") || name.ends_with('/')) fault("listing name");
  }
  return 0;
}
