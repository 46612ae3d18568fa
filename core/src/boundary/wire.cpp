/*
 * Reads and writes the byte form of values and checks texts for UTF-8. `Reader` moves a position
 * through bytes it does not own, and its reads go through `fixed` or `take_bytes`, which check the
 * remaining length before they advance. `Writer` collects output in one growing `malloc` block
 * through `append` and `extend`, until its `release` hands the block to a `ByteBuffer` that the
 * free function `release` later frees.
 */
#include "boundary/wire.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace quillex::boundary::wire {

namespace {

bool continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The range of the second byte of a sequence led by `lead`, which excludes overlong forms, surrogates and
// code points above U+10FFFF.
bool second_fits(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return continuation(byte);
  }
}

std::string invalid(std::size_t length, std::size_t at) {
  return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " + std::to_string(at);
}

std::string incomplete(std::size_t at) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(at);
}

}  // namespace

// Walks from one lead byte to the next and stops at the first fault. The bytes E2 82 alone are
// incomplete from index 0, while E2 82 41 is an invalid sequence of 2 bytes, because the third
// byte is no continuation.
std::optional<std::string> utf8_fault(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // C0, C1 and F5 to FF never start a sequence, and neither does a stray continuation byte, so
    // they get width 0.
    const std::size_t width = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
    if (width == 0) return invalid(1, i);
    if (i + 1 >= size) return incomplete(i);
    if (!second_fits(lead, bytes[i + 1])) return invalid(1, i);
    for (std::size_t k = 2; k < width; ++k) {
      if (i + k >= size) return incomplete(i);
      if (!continuation(bytes[i + k])) return invalid(k, i);
    }
    i += width;
  }
  return std::nullopt;
}

void Reader::need(std::size_t size) const {
  // Comparing with what remains, instead of adding `size` to the position, cannot overflow for a
  // huge `size`.
  if (remaining() < size) {
    throw WireError("not enough bytes remaining in buffer (" + std::to_string(remaining()) + " < " +
                    std::to_string(size) + ")");
  }
}

std::uint64_t Reader::fixed(std::size_t width) {
  need(width);
  std::uint64_t value = 0;
  // Big-endian: 01 02 gives 1, then 1 * 256 + 2 = 258.
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[at_ + i];
  at_ += width;
  return value;
}

std::uint8_t Reader::u8() { return static_cast<std::uint8_t>(fixed(1)); }

double Reader::f64() { return std::bit_cast<double>(u64()); }

bool Reader::boolean() {
  const std::uint8_t byte = u8();
  if (byte > 1) throw WireError("unexpected byte for Boolean");
  return byte == 1;
}

bool Reader::present() {
  const std::uint8_t byte = u8();
  if (byte > 1) throw WireError("unexpected tag byte for Option");
  return byte == 1;
}

std::int32_t Reader::count() {
  const std::int32_t value = i32();
  // Callers cast the count to `size_t`, where a negative one would turn into a huge length.
  if (value < 0) throw WireError("number too small to fit in target type");
  return value;
}

std::int32_t Reader::tag(std::string_view type, std::int32_t variants) {
  const std::int32_t value = i32();
  if (value < 1 || value > variants) {
    throw WireError("Invalid " + std::string(type) + " enum value: " + std::to_string(value));
  }
  return value;
}

// The span points into the reader's input and is not a copy, so it is valid only as long as those
// bytes are.
std::span<const std::uint8_t> Reader::take_bytes(std::size_t size) {
  need(size);
  auto taken = bytes_.subspan(at_, size);
  at_ += size;
  return taken;
}

std::string Reader::text() {
  auto bytes = take_bytes(static_cast<std::size_t>(count()));
  if (auto fault = utf8_fault(bytes)) throw WireError(*fault);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void Reader::finish() const {
  if (remaining() != 0) {
    throw WireError("junk data left in buffer after lifting (count: " + std::to_string(remaining()) + ")");
  }
}

Writer::~Writer() { std::free(data_); }

void Writer::f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }

void Writer::count(std::size_t value) {
  // Refused before anything is written, since a truncated count would make a reader misplace what
  // follows.
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw WireError("out of range integral type conversion attempted");
  }
  u32(static_cast<std::uint32_t>(value));
}

void Writer::fixed(std::uint64_t value, std::size_t width) {
  std::uint8_t bytes[8];
  for (std::size_t i = 0; i < width; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  append(bytes, width);
}

void Writer::append(const void* data, std::size_t size) {
  // An empty view or vector may have a null `data()`, which `memcpy` must not get even for zero
  // bytes.
  if (size == 0) return;
  std::memcpy(extend(size), data, size);
}

std::uint8_t* Writer::extend(std::size_t size) {
  if (capacity_ - length_ < size) {
    // The first write of 1 byte allocates 64; 10 more bytes on a full 64 give max(128, 74, 64) =
    // 128.
    const std::size_t wanted = std::max({capacity_ * 2, length_ + size, std::size_t{64}});
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, wanted));
    // A failed `realloc` leaves the old block in place, and `data_` still points to it for the
    // destructor to free.
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = wanted;
  }
  std::uint8_t* room = data_ + length_;
  length_ += size;
  return room;
}

ByteBuffer Writer::release() {
  ByteBuffer buffer{capacity_, length_, data_};
  // Ownership has moved to the buffer; without this reset the destructor would free the same block
  // again. The writer is empty and can be used anew.
  data_ = nullptr;
  length_ = capacity_ = 0;
  return buffer;
}

void release(ByteBuffer buffer) noexcept {
  // A writer that wrote nothing releases capacity 0 and a null pointer, so there is nothing to
  // free.
  if (buffer.capacity != 0) std::free(buffer.data);
}

void put(Writer& out, std::string_view value) {
  out.count(value.size());
  out.append(value.data(), value.size());
}

void put(Writer& out, const Bytes& value) {
  out.count(value.size());
  out.append(value.data(), value.size());
}

void take(Reader& in, Bytes& value) {
  auto bytes = in.take_bytes(static_cast<std::size_t>(in.count()));
  value.assign(bytes.begin(), bytes.end());
}

}  // namespace quillex::boundary::wire
