#include "boundary/callbacks.hpp"

#include <cstdio>

#include "boundary/buffers.hpp"

namespace quillex::boundary::callbacks {

void stop(const std::string& text) { fatal(text); }

void stop_failed(std::string_view reason) {
  stop("Callback interface failure: UnexpectedCallbackError(reason: \"" + std::string(reason) + "\")");
}

void report_unset_slot(const std::string& text) noexcept {
  std::fprintf(stderr, "quillex core: %s; the handle is not freed\n", text.c_str());
}

void discard(const ByteBuffer& buffer) noexcept {
  if (buffers::inconsistency(buffer) == nullptr) wire::release(buffer);
}

std::span<const std::uint8_t> bytes_of(const ByteBuffer& buffer) {
  if (const char* fault = buffers::inconsistency(buffer)) throw wire::WireError(fault);
  if (buffer.length == 0) return {};
  return {buffer.data, static_cast<std::size_t>(buffer.length)};
}

}  // namespace quillex::boundary::callbacks
