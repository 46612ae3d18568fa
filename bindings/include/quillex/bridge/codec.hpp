#pragma once

// The application's side of the byte form that carries values across the core interface: the reader and
// writer over a buffer, the converters of texts, bytes, numbers, optionals, sequences and maps, the lifting
// and lowering of a whole buffer, the debug rendering of values, and the errors of the bindings themselves.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillex.h"

namespace quillex::bridge {

using CoreBuffer = ByteBuffer;
using ByteSlice = BorrowedBytes;
using Bytes = std::vector<std::uint8_t>;

// A failure of the bindings themselves; `what` gives the case's text.
class BindingError : public std::exception {
 public:
  enum class Case {
    corePanic,
    bufferOverflow,
    incompleteData,
    unexpectedOptionalTag,
    unexpectedBooleanByte,
    unexpectedEnumCase,
    invalidText,
    countTooLarge,
    unexpectedNullPointer,
    unexpectedCallStatusCode,
    unexpectedCallError,
    unexpectedStaleHandle,
  };

  explicit BindingError(Case kind, std::string message = {});
  static BindingError corePanic(std::string message) {
    return BindingError(Case::corePanic, std::move(message));
  }

  Case kind() const { return kind_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Case kind_;
  std::string text_;
};

// The base of the problem kinds that the core declares; `what` gives the full debug rendering.
class CoreError : public std::exception {
 protected:
  // Keeps a rendering alive as long as the error, for `what`.
  const char* remember(std::string rendering) const noexcept;

 private:
  mutable std::string rendering_;
};

class BufferReader {
 public:
  explicit BufferReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(fixed(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(fixed(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
  std::uint64_t u64() { return fixed(8); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64();
  bool boolean();
  // A length or count; a negative one reads past the end.
  std::size_t count();
  // An enum's tag, from 1 to `variants`.
  std::int32_t tag(std::int32_t variants);
  std::span<const std::uint8_t> take(std::size_t size);

  std::size_t remaining() const { return data_.size() - offset_; }
  // The bytes not read yet, left unread.
  std::span<const std::uint8_t> rest() const { return data_.subspan(offset_); }

 private:
  std::uint64_t fixed(std::size_t width);

  std::span<const std::uint8_t> data_;
  std::size_t offset_ = 0;
};

class BufferWriter {
 public:
  void u8(std::uint8_t value) { bytes_.push_back(value); }
  void u16(std::uint16_t value) { fixed(value, 2); }
  void u32(std::uint32_t value) { fixed(value, 4); }
  void u64(std::uint64_t value) { fixed(value, 8); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void f64(double value);
  // A length or count; more than an i32 holds cannot be written.
  void count(std::size_t value);
  void append(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void fixed(std::uint64_t value, std::size_t width);

  std::vector<std::uint8_t> bytes_;
};

inline void write(BufferWriter& out, bool value) { out.u8(value ? 1 : 0); }
inline void write(BufferWriter& out, std::uint8_t value) { out.u8(value); }
inline void write(BufferWriter& out, std::uint16_t value) { out.u16(value); }
inline void write(BufferWriter& out, std::uint32_t value) { out.u32(value); }
inline void write(BufferWriter& out, std::uint64_t value) { out.u64(value); }
inline void write(BufferWriter& out, std::int64_t value) { out.i64(value); }
inline void write(BufferWriter& out, double value) { out.f64(value); }
void write(BufferWriter& out, const std::string& value);
void write(BufferWriter& out, const Bytes& value);

inline void read(BufferReader& in, bool& value) { value = in.boolean(); }
inline void read(BufferReader& in, std::uint8_t& value) { value = in.u8(); }
inline void read(BufferReader& in, std::uint16_t& value) { value = in.u16(); }
inline void read(BufferReader& in, std::uint32_t& value) { value = in.u32(); }
inline void read(BufferReader& in, std::uint64_t& value) { value = in.u64(); }
inline void read(BufferReader& in, std::int64_t& value) { value = in.i64(); }
inline void read(BufferReader& in, double& value) { value = in.f64(); }
void read(BufferReader& in, std::string& value);
void read(BufferReader& in, Bytes& value);

template <class T>
void write(BufferWriter& out, const std::optional<T>& value) {
  out.u8(value ? 1 : 0);
  if (value) write(out, *value);
}

template <class T>
void write(BufferWriter& out, const std::vector<T>& values) {
  out.count(values.size());
  for (const T& value : values) write(out, value);
}

template <class K, class V>
void write(BufferWriter& out, const std::unordered_map<K, V>& entries) {
  out.count(entries.size());
  for (const auto& [key, value] : entries) {
    write(out, key);
    write(out, value);
  }
}

template <class T>
void read(BufferReader& in, std::optional<T>& value) {
  const std::uint8_t tag = in.u8();
  if (tag > 1) throw BindingError(BindingError::Case::unexpectedOptionalTag);
  value.reset();
  if (tag == 1) read(in, value.emplace());
}

template <class T>
void read(BufferReader& in, std::vector<T>& values) {
  const std::size_t count = in.count();
  values.clear();
  // Each element takes at least one byte: room is reserved for no more than the bytes can hold.
  values.reserve(std::min(count, in.remaining()));
  for (std::size_t i = 0; i < count; ++i) {
    // A sequence of booleans packs its elements, so each is read into a value of its own first.
    T read_value{};
    read(in, read_value);
    values.push_back(std::move(read_value));
  }
}

template <class K, class V>
void read(BufferReader& in, std::unordered_map<K, V>& entries) {
  const std::size_t count = in.count();
  entries.clear();
  entries.reserve(std::min(count, in.remaining()));
  for (std::size_t i = 0; i < count; ++i) {
    K key{};
    read(in, key);
    V value{};
    read(in, value);
    entries.insert_or_assign(std::move(key), std::move(value));
  }
}

// Hashing of values, fed field by field into one running state, so that the value types serve as keys of
// hashed containers. Equal values hash alike.
class Hasher {
 public:
  void feed(std::uint64_t value) {
    // The finaliser of splitmix64: every input bit reaches every output bit, and the order of feeds counts.
    std::uint64_t x = state_ ^ (value + 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    state_ = x ^ (x >> 31);
  }
  std::size_t value() const { return static_cast<std::size_t>(state_); }

 private:
  std::uint64_t state_ = 0;
};

inline void hash_into(Hasher& hasher, bool value) { hasher.feed(value ? 1 : 0); }
inline void hash_into(Hasher& hasher, std::uint8_t value) { hasher.feed(value); }
inline void hash_into(Hasher& hasher, std::uint16_t value) { hasher.feed(value); }
inline void hash_into(Hasher& hasher, std::uint32_t value) { hasher.feed(value); }
inline void hash_into(Hasher& hasher, std::uint64_t value) { hasher.feed(value); }
inline void hash_into(Hasher& hasher, std::int64_t value) { hasher.feed(static_cast<std::uint64_t>(value)); }
// +0.0 and -0.0 are equal, so they hash alike.
inline void hash_into(Hasher& hasher, double value) {
  hasher.feed(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value));
}
inline void hash_into(Hasher& hasher, std::string_view value) {
  hasher.feed(value.size());
  hasher.feed(std::hash<std::string_view>{}(value));
}
inline void hash_into(Hasher& hasher, const std::string& value) {
  hash_into(hasher, std::string_view(value));
}
inline void hash_into(Hasher& hasher, const Bytes& value) {
  hash_into(hasher, std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
}

template <class T>
void hash_into(Hasher& hasher, const std::optional<T>& value) {
  hash_into(hasher, value.has_value());
  if (value) hash_into(hasher, *value);
}

template <class T>
void hash_into(Hasher& hasher, const std::vector<T>& values) {
  hasher.feed(values.size());
  for (const T& value : values) hash_into(hasher, value);
}

// Each entry is hashed on its own and the results are added, so the map's order of iteration does not count.
template <class K, class V>
void hash_into(Hasher& hasher, const std::unordered_map<K, V>& entries) {
  std::uint64_t sum = 0;
  for (const auto& [key, value] : entries) {
    Hasher entry;
    hash_into(entry, key);
    hash_into(entry, value);
    sum += entry.value();
  }
  hasher.feed(entries.size());
  hasher.feed(sum);
}

template <class T>
std::size_t hash_of(const T& value) {
  Hasher hasher;
  hash_into(hasher, value);
  return hasher.value();
}

// A debug rendering of values, as records and errors show their fields.
std::string debug(const std::string& value);
std::string debug(const Bytes& value);
std::string debug(bool value);
inline std::string debug(std::uint8_t value) { return std::to_string(value); }
inline std::string debug(std::uint16_t value) { return std::to_string(value); }
inline std::string debug(std::uint32_t value) { return std::to_string(value); }
inline std::string debug(std::uint64_t value) { return std::to_string(value); }
inline std::string debug(std::int64_t value) { return std::to_string(value); }
std::string debug(double value);

template <class T>
std::string debug(const std::optional<T>& value) {
  return value ? debug(*value) : "nil";
}

template <class T>
std::string debug(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + debug(values[i]);
  return out + "]";
}

template <class K, class V>
std::string debug(const std::unordered_map<K, V>& entries) {
  std::string out = "[";
  for (const auto& [key, value] : entries)
    out += (out.size() > 1 ? ", " : "") + debug(key) + ": " + debug(value);
  return out + (entries.empty() ? ":]" : "]");
}

// Whether bytes are well-formed UTF-8, as the core requires of every text.
bool is_utf8(std::span<const std::uint8_t> bytes);

// A boolean passed alone, as the core's 0 or 1; any other byte is refused.
bool lift_bool(std::int8_t raw);

// A new core buffer holding a copy of the bytes; the program stops when the core cannot make it.
CoreBuffer buffer_from_bytes(std::span<const std::uint8_t> bytes);
// Gives a buffer back to the core; the program stops when the core refuses it.
void buffer_free(CoreBuffer buffer);

// A text passed alone: its UTF-8 bytes, without a count.
CoreBuffer lower_text(std::string_view text);
// A text returned alone; the buffer is freed, and bytes that are not UTF-8 are refused.
std::string lift_text(CoreBuffer buffer);

template <class T>
CoreBuffer lower_buffer(const T& value) {
  BufferWriter out;
  write(out, value);
  return buffer_from_bytes(out.bytes());
}

// A value read whole from a buffer the core returned; the buffer is freed whether the read succeeds or not.
template <class T>
T lift_buffer(CoreBuffer buffer) {
  struct Freed {
    CoreBuffer buffer;
    ~Freed() { buffer_free(buffer); }
  } freed{buffer};
  BufferReader in({buffer.data, static_cast<std::size_t>(buffer.length)});
  T value{};
  read(in, value);
  if (in.remaining() != 0) throw BindingError(BindingError::Case::incompleteData);
  return value;
}

}  // namespace quillex::bridge
