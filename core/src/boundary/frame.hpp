#pragma once

// The frame shared by every entry point. A shim takes each argument into an owner first (so that every
// argument is released on every path), lifts them in order, calls its body inside `call` and lowers the
// result. `call` turns what goes wrong into the status: a declared problem (`raise`) into code 1 with its
// bytes, an argument that did not read into code 2 naming it, and anything else that escapes the body,
// `fatal` included, into code 2 with its text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "boundary/wire.hpp"
#include "foundation/fatal.hpp"
#include "quillex.h"

namespace quillex::boundary::wire {
struct ListRow;
class ReturnedRows;
}  // namespace quillex::boundary::wire

namespace quillex::boundary::frame {

// An argument that did not read: "Failed to convert arg '<name>':\n<reason>".
class ArgumentFailure : public std::runtime_error {
 public:
  ArgumentFailure(std::string_view name, std::string_view reason);
};

// A declared problem, already written; `call` hands its buffer to the status.
class Raised {
 public:
  explicit Raised(ByteBuffer problem) : problem_(problem) {}
  Raised(Raised&& other) noexcept : problem_(std::exchange(other.problem_, ByteBuffer{})) {}
  Raised(const Raised&) = delete;
  ~Raised() { wire::release(problem_); }
  ByteBuffer take() { return std::exchange(problem_, ByteBuffer{}); }

 private:
  ByteBuffer problem_;
};

// A buffer argument, owned from the start of the call and freed at its end.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(ByteBuffer buffer) noexcept : buffer_(buffer) {}
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer();

  // The bytes in use; throws `ArgumentFailure` for a buffer whose fields do not hang together.
  std::span<const std::uint8_t> bytes(std::string_view name) const;

 private:
  ByteBuffer buffer_;
};

template <class T>
T lift(std::string_view name, const OwnedBuffer& buffer) {
  auto bytes = buffer.bytes(name);
  try {
    wire::Reader in(bytes);
    T value{};
    take(in, value);
    in.finish();
    return value;
  } catch (const wire::WireError& error) {
    throw ArgumentFailure(name, error.what());
  }
}

// A text passed alone: its bytes are the text, checked for UTF-8.
std::string lift_text(std::string_view name, const OwnedBuffer& buffer);
bool lift_bool(std::string_view name, std::int8_t value);

template <class T>
ByteBuffer lower(const T& value) {
  wire::Writer out;
  put(out, value);
  return out.release();
}

// A text returned alone: its UTF-8 bytes without a count.
ByteBuffer lower_text(std::string_view text);

// A list of rows returned, freed after its bytes are written on a thread of its own when it is long: freeing
// a few hundred thousand rows would hold back their caller, which waits for the bytes alone. A packed table
// is written from its texts, as the same bytes, and freed at once: its few blocks take no time to free.
ByteBuffer lower_rows(wire::ReturnedRows&& rows);

template <class Problem>
[[noreturn]] void raise(const Problem& problem) {
  throw Raised(lower(problem));
}

// Fills the status for an unexpected failure: code 2 and the text ("Unknown panic!" when empty).
void fail(CallStatus* status, std::string_view text) noexcept;

template <class R, class Body>
R call(CallStatus* status, Body&& body) noexcept {
  StopsAsFailure stops;
  try {
    return body();
  } catch (Raised& raised) {
    status->code = 1;
    status->error = raised.take();
  } catch (const std::exception& error) {
    fail(status, error.what());
  } catch (...) {
    fail(status, {});
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace quillex::boundary::frame
