#include "boundary/frame.hpp"

#include "boundary/buffers.hpp"

namespace quillex::boundary::frame {

ArgumentFailure::ArgumentFailure(std::string_view name, std::string_view reason)
    : std::runtime_error("Failed to convert arg '" + std::string(name) + "':\n" + std::string(reason)) {}

// A buffer whose fields do not hang together was never one the core made: it is left alone.
OwnedBuffer::~OwnedBuffer() {
  if (buffers::inconsistency(buffer_) == nullptr) wire::release(buffer_);
}

std::span<const std::uint8_t> OwnedBuffer::bytes(std::string_view name) const {
  if (const char* fault = buffers::inconsistency(buffer_)) throw ArgumentFailure(name, fault);
  if (buffer_.length == 0) return {};
  return {buffer_.data, static_cast<std::size_t>(buffer_.length)};
}

std::string lift_text(std::string_view name, const OwnedBuffer& buffer) {
  auto bytes = buffer.bytes(name);
  if (auto fault = wire::utf8_fault(bytes)) throw ArgumentFailure(name, *fault);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool lift_bool(std::string_view name, std::int8_t value) {
  if (value != 0 && value != 1) throw ArgumentFailure(name, "unexpected byte for Boolean");
  return value == 1;
}

ByteBuffer lower_text(std::string_view text) {
  wire::Writer out;
  out.append(text.data(), text.size());
  return out.release();
}

void fail(CallStatus* status, std::string_view text) noexcept {
  if (text.empty()) text = "Unknown panic!";
  status->code = 2;
  try {
    status->error = lower_text(text);
  } catch (...) {
    status->error = ByteBuffer{0, 0, nullptr};
  }
}

}  // namespace quillex::boundary::frame
