#pragma once

// The byte form of the values that cross the interface: big-endian numbers, i32 counts that may not be
// negative, texts as a count and UTF-8, a tag byte before an optional value, i32 tags from 1 for enums and
// problem kinds, records as their fields in order. `Reader` treats its bytes as hostile: every read checks
// what remains first, and a count is never trusted for an allocation before its elements are there. A failed
// read throws `WireError` with the reason that the caller names its argument with.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillex.h"

namespace quillex::boundary::wire {

using Bytes = std::vector<std::uint8_t>;

class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reason why bytes are not UTF-8, as a reader reports it; nothing when they are.
std::optional<std::string> utf8_fault(std::span<const std::uint8_t> bytes);

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t u8();
  std::uint16_t u16() { return static_cast<std::uint16_t>(fixed(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(fixed(4)); }
  std::uint64_t u64() { return fixed(8); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  double f64();
  bool boolean();
  // An option's tag byte: whether the value follows.
  bool present();
  // A count or length; a negative one is refused.
  std::int32_t count();
  // The tag of an enum or problem kind of `variants` variants, named `type` in the refusal.
  std::int32_t tag(std::string_view type, std::int32_t variants);
  std::span<const std::uint8_t> take_bytes(std::size_t size);
  std::string text();
  // Refuses bytes left after a complete top-level value.
  void finish() const;

  std::size_t remaining() const { return bytes_.size() - at_; }

 private:
  std::uint64_t fixed(std::size_t width);
  void need(std::size_t size) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Appends to bytes of the core's allocator, handed over as a `ByteBuffer` without a copy.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  void u8(std::uint8_t value) { append(&value, 1); }
  void u16(std::uint16_t value) { fixed(value, 2); }
  void u32(std::uint32_t value) { fixed(value, 4); }
  void u64(std::uint64_t value) { fixed(value, 8); }
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void f64(double value);
  // A count or length; more than an i32 holds cannot be written.
  void count(std::size_t value);
  void append(const void* data, std::size_t size);
  // Room for `size` more bytes, counted as written: the caller fills them all before the next write.
  std::uint8_t* extend(std::size_t size);

  // The bytes written, which the receiver frees with `release`.
  ByteBuffer release();

 private:
  void fixed(std::uint64_t value, std::size_t width);

  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
};

// Frees a buffer made by the core (by a `Writer` or the buffer services).
void release(ByteBuffer buffer) noexcept;

inline void put(Writer& out, bool value) { out.u8(value ? 1 : 0); }
inline void put(Writer& out, std::uint8_t value) { out.u8(value); }
inline void put(Writer& out, std::uint16_t value) { out.u16(value); }
inline void put(Writer& out, std::uint32_t value) { out.u32(value); }
inline void put(Writer& out, std::uint64_t value) { out.u64(value); }
inline void put(Writer& out, std::int64_t value) { out.i64(value); }
inline void put(Writer& out, double value) { out.f64(value); }
void put(Writer& out, std::string_view value);
inline void put(Writer& out, const std::string& value) { put(out, std::string_view(value)); }
void put(Writer& out, const Bytes& value);

inline void take(Reader& in, bool& value) { value = in.boolean(); }
inline void take(Reader& in, std::uint8_t& value) { value = in.u8(); }
inline void take(Reader& in, std::uint16_t& value) { value = in.u16(); }
inline void take(Reader& in, std::uint32_t& value) { value = in.u32(); }
inline void take(Reader& in, std::uint64_t& value) { value = in.u64(); }
inline void take(Reader& in, std::int64_t& value) { value = in.i64(); }
inline void take(Reader& in, double& value) { value = in.f64(); }
inline void take(Reader& in, std::string& value) { value = in.text(); }
void take(Reader& in, Bytes& value);

template <class T>
void put(Writer& out, const std::optional<T>& value) {
  out.u8(value ? 1 : 0);
  if (value) put(out, *value);
}

template <class T>
void put(Writer& out, const std::vector<T>& values) {
  out.count(values.size());
  for (const T& value : values) put(out, value);
}

template <class K, class V>
void put(Writer& out, const std::unordered_map<K, V>& entries) {
  out.count(entries.size());
  for (const auto& [key, value] : entries) {
    put(out, key);
    put(out, value);
  }
}

template <class T>
void take(Reader& in, std::optional<T>& value) {
  if (!in.present()) {
    value.reset();
    return;
  }
  T read{};
  take(in, read);
  value = std::move(read);
}

template <class T>
void take(Reader& in, std::vector<T>& values) {
  const std::int32_t count = in.count();
  values.clear();
  // Each element takes at least one byte: a count beyond what remains fails at its element, not here.
  values.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), in.remaining()));
  for (std::int32_t i = 0; i < count; ++i) {
    // A sequence of booleans packs its elements, so each is read into a value of its own first.
    T read{};
    take(in, read);
    values.push_back(std::move(read));
  }
}

template <class K, class V>
void take(Reader& in, std::unordered_map<K, V>& entries) {
  const std::int32_t count = in.count();
  entries.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    K key{};
    take(in, key);
    V value{};
    take(in, value);
    entries.insert_or_assign(std::move(key), std::move(value));
  }
}

}  // namespace quillex::boundary::wire
