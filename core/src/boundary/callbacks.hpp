#pragma once

// Calling the application's services through the tables it registers. Each service has one process-wide
// slot holding its table; a call reads it, hands the lowered arguments over, and reads back the status and
// the result place. What went wrong comes back as a `Reply` that the method then settles: a value, the
// declared problem, its message variant, or the internal failure that stops the core's operation.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "boundary/wire.hpp"
#include "foundation/fatal.hpp"
#include "quillex.h"

namespace quillex::boundary::callbacks {

// Stops the core's operation in progress: inside an entry point it ends with code 2 and the text.
[[noreturn]] void stop(const std::string& text);
// The stop of a method without a problem kind whose call failed: "Callback interface failure: ...".
[[noreturn]] void stop_failed(std::string_view reason);

// Writes the fault of an empty slot met by a release to the standard error.
void report_unset_slot(const std::string& text) noexcept;

// The slot of one service's table. Registration stores it (release) and every call reads it (acquire), so a
// table registered at start-up is seen whole by every thread.
template <class Table>
class Slot {
 public:
  explicit constexpr Slot(std::string_view service) : service_(service) {}

  void install(const Table* table) noexcept { table_.store(table, std::memory_order_release); }

  // The table; an empty slot stops the operation.
  const Table& get() const {
    const Table* table = table_.load(std::memory_order_acquire);
    if (table == nullptr) stop(unset_text());
    return *table;
  }

  // The end of a handle: never throws. An empty slot is reported and the free skipped, since the failure
  // that ends the operation is already on its way.
  void release(std::uint64_t handle) const noexcept {
    if (const Table* table = table_.load(std::memory_order_acquire)) {
      table->free(handle);
    } else {
      report_unset_slot(unset_text());
    }
  }

  std::uint64_t clone(std::uint64_t handle) const { return get().clone(handle); }

  std::string_view service() const { return service_; }

 private:
  std::string unset_text() const {
    return "the table pointer of service " + std::string(service_) +
           " is not set: a fault of the interface layer";
  }
  std::string_view service_;
  std::atomic<const Table*> table_{nullptr};
};

// Releases a buffer that the application handed over, unless its fields do not hang together (then it was
// never one the core made, and is left alone).
void discard(const ByteBuffer& buffer) noexcept;

// What the application gave back: the value, the bytes of a declared problem, or the reason of an
// unexpected failure.
template <class T>
struct Reply {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::int8_t code = 0;
  std::optional<Value> value;
  std::optional<wire::Bytes> problem;
  std::string reason;
};

// The result place and status of one call. Whatever buffer the application left in them and nobody took is
// released with the call.
template <class Out>
class Call {
 public:
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    if constexpr (std::is_same_v<Out, ByteBuffer>) discard(out);
    discard(status.error);
  }

  // Reads the result place as `T` once the application returned.
  template <class T>
  Reply<T> reply();

  Out out{};
  CallStatus status{0, {0, 0, nullptr}};

 private:
  template <class T>
  T read_out();
};

// The bytes of a buffer the application made; its fields are checked first.
std::span<const std::uint8_t> bytes_of(const ByteBuffer& buffer);

template <class Out>
template <class T>
T Call<Out>::read_out() {
  if constexpr (std::is_void_v<T>) {
    return;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (out != 0 && out != 1) throw wire::WireError("unexpected byte for Boolean");
    return out == 1;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A text returned alone holds to the same rule as one inside a value.
    auto bytes = bytes_of(out);
    if (auto fault = wire::utf8_fault(bytes)) throw wire::WireError(*fault);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  } else if constexpr (std::is_arithmetic_v<T>) {
    return out;
  } else {
    wire::Reader in(bytes_of(out));
    T value{};
    take(in, value);
    in.finish();
    return value;
  }
}

template <class Out>
template <class T>
Reply<T> Call<Out>::reply() {
  Reply<T> reply;
  reply.code = status.code;
  if (status.code == 0) {
    try {
      if constexpr (std::is_void_v<T>) {
        reply.value.emplace();
      } else {
        reply.value.emplace(read_out<T>());
      }
    } catch (const std::exception& error) {
      reply.reason = error.what();
    }
  } else if (status.code == 1) {
    try {
      auto bytes = bytes_of(status.error);
      reply.problem.emplace(bytes.begin(), bytes.end());
    } catch (const std::exception& error) {
      reply.reason = std::string("reading the error from the buffer failed: ") + error.what();
    }
  } else {
    try {
      auto bytes = bytes_of(status.error);
      reply.reason.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const std::exception& error) {
      reply.reason = error.what();
    }
  }
  return reply;
}

// The value of a method without a problem kind; any failure stops the operation.
template <class T>
T settled(Reply<T> reply) {
  if (reply.value) {
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return std::move(*reply.value);
    }
  }
  if (reply.code == 1) stop("Callback interface method returned unexpected error");
  stop_failed(reply.reason);
}

// The value or problem of a method with a problem kind; an unexpected failure becomes the kind's message
// variant, made by `message`.
template <class T, class Problem, class Message>
std::expected<T, Problem> settled_or(Reply<T> reply, Message message) {
  if (reply.value) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*reply.value);
    }
  }
  if (!reply.problem) return std::unexpected(message(std::move(reply.reason)));
  try {
    wire::Reader in(*reply.problem);
    Problem problem{};
    take(in, problem);
    in.finish();
    return std::unexpected(std::move(problem));
  } catch (const wire::WireError& error) {
    return std::unexpected(message(std::string("reading the error from the buffer failed: ") + error.what()));
  }
}

}  // namespace quillex::boundary::callbacks
