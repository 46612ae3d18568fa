#pragma once

// The application's side of its services: the handle table of each service, which keeps an object alive
// under an odd handle for as long as the core holds that handle, and the frame of the entries of the call
// tables through which the core reaches the objects. An entry never throws: every failure goes into the
// call's status, a declared problem with code 1, anything else with code 2 and its text.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "quillex.h"
#include "quillex/bridge/codec.hpp"

namespace quillex::bridge {

// The description of a failure as it crosses in a status: a binding error without a message by its case's
// name, any other error by its text.
std::string described(const BindingError& error);
// Stops the program on a disagreement between the two sides about a service's handles.
[[noreturn]] void stop_service(std::string_view service, std::string_view what);

template <class T>
class HandleTable {
 public:
  explicit HandleTable(std::string_view service) : service_(service) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // A new odd handle for the object; the same object inserted twice stands under two handles.
  std::uint64_t insert(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return add(std::move(object));
  }

  // The object under the handle, its entry left in place.
  std::shared_ptr<T> get(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    return find(handle)->second;
  }

  // A second handle for the same object.
  std::uint64_t clone(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    return add(find(handle)->second);
  }

  // The object under the handle, its entry taken out. The reference returned is dropped by the caller,
  // outside the lock, so that the object may be destroyed there.
  std::shared_ptr<T> remove(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    auto found = find(handle);
    std::shared_ptr<T> object = std::move(found->second);
    map_.erase(found);
    return object;
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

  std::string_view service() const { return service_; }

 private:
  std::uint64_t add(std::shared_ptr<T> object) {
    if (current_ > UINT64_MAX - 2) stop_service(service_, "no handle is left to give");
    const std::uint64_t handle = current_;
    current_ += 2;
    map_.emplace(handle, std::move(object));
    return handle;
  }

  typename std::unordered_map<std::uint64_t, std::shared_ptr<T>>::iterator find(std::uint64_t handle) {
    auto found = map_.find(handle);
    if (found == map_.end()) throw BindingError(BindingError::Case::unexpectedStaleHandle);
    return found;
  }

  std::string_view service_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<T>> map_;
  std::uint64_t current_ = 1;
};

// Entry `free`: the core is done with the handle. A handle the table does not hold is reported on the
// standard output and otherwise ignored.
template <class T>
void free_entry(HandleTable<T>& table, std::uint64_t handle) noexcept {
  std::shared_ptr<T> object;
  try {
    object = table.remove(handle);
  } catch (const BindingError&) {
    std::printf("%.*s: handle %llu missing in free\n", static_cast<int>(table.service().size()),
                table.service().data(), static_cast<unsigned long long>(handle));
    std::fflush(stdout);
  }
}

// Entry `clone`: the core holds only handles it was given, so a missing one means the sides disagree.
template <class T>
std::uint64_t clone_entry(HandleTable<T>& table, std::uint64_t handle) noexcept {
  try {
    return table.clone(handle);
  } catch (const BindingError&) {
    stop_service(table.service(), "handle missing in clone");
  }
}

// An argument buffer of a method entry: lifted once, or freed unread when the entry ends before.
class Lent {
 public:
  explicit Lent(CoreBuffer buffer) : buffer_(buffer) {}
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  ~Lent() {
    if (!taken_) buffer_free(buffer_);
  }

  template <class V>
  V lift() {
    taken_ = true;
    return lift_buffer<V>(buffer_);
  }
  std::string lift_text() {
    taken_ = true;
    return bridge::lift_text(buffer_);
  }

 private:
  CoreBuffer buffer_;
  bool taken_ = false;
};

// Fills the status for a failure that is not the method's declared problem: code 2 and its text.
void fail_status(CallStatus* status, const std::string& text) noexcept;

// A method entry: the object taken from the table under its lock (the lock let go before anything else
// runs), then `body` with it. `Problem` is the method's declared problem (void when it has none), lowered
// into the status with code 1.
template <class Problem, class T, class Body>
void method_entry(HandleTable<T>& table, std::uint64_t handle, CallStatus* status, Body&& body) noexcept {
  try {
    std::shared_ptr<T> object = table.get(handle);
    try {
      body(*object);
    } catch (const std::exception& error) {
      if constexpr (!std::is_void_v<Problem>) {
        if (auto* problem = dynamic_cast<const Problem*>(&error)) {
          status->code = 1;
          status->error = lower_buffer(*problem);
          return;
        }
      }
      throw;
    }
  } catch (const BindingError& error) {
    fail_status(status, described(error));
  } catch (const std::exception& error) {
    fail_status(status, error.what());
  } catch (...) {
    fail_status(status, "an error of unknown type");
  }
}

}  // namespace quillex::bridge
