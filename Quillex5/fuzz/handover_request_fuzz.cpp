// The line a later launch sends to the running process over the hand-over socket: any peer of the same user
// may write it. Reading must never crash, and a request read is exactly the line it came from, naming a
// new window or an absolute path free of control characters within the length bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Quillex5/platform/handover_request.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "hand-over request: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillex::app::InstanceRequest;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto request = InstanceRequest::read(line);
  if (!request) return 0;
  if (line.size() > InstanceRequest::longest) fault("a line over the bound was read");
  if (request->line() != line) fault("the request is not the line it came from");
  if (InstanceRequest::read(request->line()) != request) fault("the request does not read back");
  if (request->kind == InstanceRequest::Kind::NewWindow) return 0;
  if (!request->path.starts_with('/')) fault("a path that is not absolute was read");
  for (const char byte : request->path)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) fault("a control character was read");
  return 0;
}
