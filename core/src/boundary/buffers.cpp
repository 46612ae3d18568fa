#include "boundary/buffers.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "boundary/wire.hpp"

namespace quillex::boundary::buffers {

namespace {

constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void refuse(const char* text) { throw std::runtime_error(text); }

void check(const ByteBuffer& buffer) {
  if (const char* fault = inconsistency(buffer)) refuse(fault);
}

}  // namespace

const char* inconsistency(const ByteBuffer& buffer) {
  if (buffer.data == nullptr) {
    if (buffer.capacity != 0) return "ByteBuffer has a null data pointer but a non-zero capacity";
    if (buffer.length != 0) return "ByteBuffer has a null data pointer but a non-zero length";
  } else if (buffer.length > buffer.capacity) {
    return "ByteBuffer length exceeds its capacity";
  }
  return nullptr;
}

ByteBuffer alloc(std::uint64_t size) {
  if (size > largest) refuse("capacity overflow");
  if (size == 0) return {0, 0, nullptr};
  auto* data = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (data == nullptr) refuse("capacity overflow");
  return {size, size, data};
}

ByteBuffer from_bytes(BorrowedBytes bytes) {
  if (bytes.length < 0) refuse("bytes length negative or overflowed");
  if (bytes.data == nullptr && bytes.length != 0)
    refuse("null pointer passed with a non-zero length of bytes");
  if (bytes.length == 0) return {0, 0, nullptr};
  auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes.length)));
  if (data == nullptr) refuse("capacity overflow");
  std::memcpy(data, bytes.data, static_cast<std::size_t>(bytes.length));
  const auto size = static_cast<std::uint64_t>(bytes.length);
  return {size, size, data};
}

void free(ByteBuffer buffer) {
  check(buffer);
  wire::release(buffer);
}

ByteBuffer reserve(ByteBuffer buffer, std::uint64_t additional) {
  check(buffer);
  if (buffer.capacity - buffer.length >= additional) return buffer;
  if (additional > largest - buffer.length) {
    wire::release(buffer);
    refuse("capacity overflow");
  }
  const std::uint64_t needed = buffer.length + additional;
  const std::uint64_t doubled = buffer.capacity > largest / 2 ? largest + 1 : buffer.capacity * 2;
  const std::uint64_t capacity = std::max({doubled, needed, std::uint64_t{8}});
  void* grown =
      capacity > largest ? nullptr : std::realloc(buffer.capacity == 0 ? nullptr : buffer.data, capacity);
  if (grown == nullptr) {
    wire::release(buffer);
    refuse("capacity overflow");
  }
  return {capacity, buffer.length, static_cast<std::uint8_t*>(grown)};
}

}  // namespace quillex::boundary::buffers
