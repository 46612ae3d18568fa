/*
 * Turns values into the core's byte form and back, and moves whole buffers over the interface.
 * Numbers are written most significant byte first and read back the same way, and texts and byte
 * strings follow a count of four bytes. The reader checks the bytes left before it moves its
 * offset, so malformed input ends in a BindingError. The two calls into the core go through
 * callCore and stop the program on a binding failure, while the lifting functions throw.
 */
#include "quillex/bridge/codec.hpp"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "quillex/bridge/frame.hpp"

namespace quillex::bridge {

namespace {

const char* text_of(BindingError::Case kind) {
  switch (kind) {
    case BindingError::Case::corePanic:
      return "The core panicked without a message";
    case BindingError::Case::bufferOverflow:
      return "Reading the requested value would read past the end of the buffer";
    case BindingError::Case::incompleteData:
      return "The buffer still has data after lifting its containing value";
    case BindingError::Case::unexpectedOptionalTag:
      return "Unexpected optional tag; should be 0 or 1";
    case BindingError::Case::unexpectedBooleanByte:
      return "Unexpected boolean byte; should be 0 or 1";
    case BindingError::Case::unexpectedEnumCase:
      return "Raw enum value doesn't match any cases";
    case BindingError::Case::invalidText:
      return "A text is not valid UTF-8";
    case BindingError::Case::countTooLarge:
      return "A count above 2147483647 cannot cross the interface";
    case BindingError::Case::unexpectedNullPointer:
      return "Raw pointer value was null";
    case BindingError::Case::unexpectedCallStatusCode:
      return "Unexpected call status code";
    case BindingError::Case::unexpectedCallError:
      return "CALL_ERROR but no errorClass specified";
    case BindingError::Case::unexpectedStaleHandle:
      return "The object in the handle map has been dropped already";
  }
  return "";
}

}  // namespace

// Only corePanic keeps the message passed in; for every other kind it is dropped in favour of the
// fixed text.
BindingError::BindingError(Case kind, std::string message)
    : kind_(kind), text_(kind == Case::corePanic ? std::move(message) : text_of(kind)) {}

// The pointer stays good until the next call on the same error or the error's end, since each call
// replaces the string it points into.
const char* CoreError::remember(std::string rendering) const noexcept {
  rendering_ = std::move(rendering);
  return rendering_.c_str();
}

// Shifts the bytes in from the left: 0x01 0x02 with width 2 gives 0x0102, or 258. A failed check
// leaves the offset where it was.
std::uint64_t BufferReader::fixed(std::size_t width) {
  if (remaining() < width) throw BindingError(BindingError::Case::bufferOverflow);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data_[offset_ + i];
  offset_ += width;
  return value;
}

double BufferReader::f64() { return std::bit_cast<double>(u64()); }

bool BufferReader::boolean() { return lift_bool(static_cast<std::int8_t>(u8())); }

std::size_t BufferReader::count() {
  const std::int32_t value = i32();
  // A negative count can never be satisfied by the bytes that follow.
  if (value < 0) throw BindingError(BindingError::Case::bufferOverflow);
  return static_cast<std::size_t>(value);
}

std::int32_t BufferReader::tag(std::int32_t variants) {
  const std::int32_t value = i32();
  if (value < 1 || value > variants) throw BindingError(BindingError::Case::unexpectedEnumCase);
  return value;
}

std::span<const std::uint8_t> BufferReader::take(std::size_t size) {
  // Comparing with the bytes left, rather than adding size to the offset, cannot wrap round for a
  // huge size.
  if (remaining() < size) throw BindingError(BindingError::Case::bufferOverflow);
  // The result is a view into the buffer, not a copy, so it must be used before the buffer is
  // freed.
  auto taken = data_.subspan(offset_, size);
  offset_ += size;
  return taken;
}

void BufferWriter::f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }

void BufferWriter::count(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw BindingError(BindingError::Case::countTooLarge);
  }
  u32(static_cast<std::uint32_t>(value));
}

// The mirror of the reader's method: 258 with width 4 is written as 0, 0, 1, 2.
void BufferWriter::fixed(std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * (width - 1 - i))));
}

void write(BufferWriter& out, const std::string& value) {
  out.count(value.size());
  out.append({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

void write(BufferWriter& out, const Bytes& value) {
  out.count(value.size());
  out.append(value);
}

void read(BufferReader& in, std::string& value) {
  // The count is checked against the bytes left before any room is made for the text, so a false
  // count cannot cause a large allocation.
  auto bytes = in.take(in.count());
  if (!is_utf8(bytes)) throw BindingError(BindingError::Case::invalidText);
  value.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void read(BufferReader& in, Bytes& value) {
  auto bytes = in.take(in.count());
  value.assign(bytes.begin(), bytes.end());
}

std::string debug(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Gives the size alone, so the contents never appear in a rendering.
std::string debug(const Bytes& value) { return std::to_string(value.size()) + " bytes"; }

std::string debug(bool value) { return value ? "true" : "false"; }

std::string debug(double value) {
  // Seventeen significant digits tell any two doubles apart, so 0.1 shows as 0.10000000000000001.
  // The longest results, such as -1.7976931348623157e+308, fit the array with room to spare.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

CoreBuffer buffer_from_bytes(std::span<const std::uint8_t> bytes) {
  // Must come before the cast below, which would otherwise turn a larger size into a wrong length.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    stop_on(BindingError::corePanic("a value of more than 2147483647 bytes cannot cross the interface"));
  }
  try {
    return callCore([&](CallStatus* status) {
      return quillex_core_buffer_from_bytes(ByteSlice{static_cast<std::int32_t>(bytes.size()), bytes.data()},
                                            status);
    });
  } catch (const BindingError& error) {
    stop_on(error);
  }
}

// Runs in the destructors of lift_buffer and Lent, from which no exception may escape; hence a
// failure stops the program here.
void buffer_free(CoreBuffer buffer) {
  try {
    callCore([&](CallStatus* status) { quillex_core_buffer_free(buffer, status); });
  } catch (const BindingError& error) {
    stop_on(error);
  }
}

CoreBuffer lower_text(std::string_view text) {
  return buffer_from_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string lift_text(CoreBuffer buffer) {
  // The bytes are copied out first because the buffer's memory is gone after buffer_free. The
  // check waits until after the free, so that refusing the text does not leak the buffer.
  std::string text = buffer.data == nullptr
                         ? std::string()
                         : std::string(reinterpret_cast<const char*>(buffer.data), buffer.length);
  buffer_free(buffer);
  if (!is_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
    throw BindingError(BindingError::Case::invalidText);
  }
  return text;
}

bool lift_bool(std::int8_t raw) {
  if (raw != 0 && raw != 1) throw BindingError(BindingError::Case::unexpectedBooleanByte);
  return raw == 1;
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
  // Most texts are mostly ASCII: eight bytes at a time are passed while none has its high bit set.
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes.size() - i >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      // Copied rather than read through a cast pointer, as the position need not be aligned for a
      // 64-bit word.
      std::memcpy(&word, bytes.data() + i, sizeof word);
      const std::uint64_t marked = word & high_bits;
      if (marked == 0) {
        i += sizeof word;
        continue;
      }
      // The ASCII bytes before the first one that is not are passed too, then that one is decoded below.
      if constexpr (std::endian::native == std::endian::little) i += std::countr_zero(marked) / 8;
    }
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
    std::uint8_t low = 0x80, high = 0xBF;
    std::size_t width = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the refusal with
    // stray continuation bytes and leads above 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      width = 3;
      // U+0800, the first code point needing three bytes, is E0 A0 80; U+D7FF, the last before the
      // surrogates, is ED 9F BF.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      width = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // The width is tested first, so a sequence cut off at the end is refused without reading past
    // it.
    if (bytes.size() - i < width || bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < width; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += width;
  }
  return true;
}

}  // namespace quillex::bridge
