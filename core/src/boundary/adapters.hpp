#pragma once

// Services of the application as the core holds them. A service handle is odd when the application made it:
// the core wraps it in an adapter, the one implementation of the service's abstract class that calls the
// application's table, and frees the handle when the last reference to the adapter goes. An even handle names
// a service made by the core, boxed like the core's objects. Either way the core holds the service through a
// `std::shared_ptr`, which every thread that uses it shares.

#include <cstdint>
#include <memory>
#include <string_view>

#include "boundary/generated/service_calls.hpp"
#include "boundary/handles.hpp"

namespace quillex::boundary::adapters {

// The base of every adapter: the application's handle, freed when the adapter goes.
template <class T>
class Adapter : public T {
 public:
  explicit Adapter(std::uint64_t handle) : handle_(handle) {}
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;
  ~Adapter() override { services::Service<T>::slot.release(handle_); }

  // Another handle of the application for the same object, for a crossing back to it.
  std::uint64_t hand_back() const { return services::Service<T>::slot.clone(handle_); }

 protected:
  const std::uint64_t handle_;
};

// The live box of a core-made service of this type that the handle names; null when it names none.
template <class T>
handles::Box* core_box(std::uint64_t handle) {
  handles::Box* box = handles::find(handle);
  return box != nullptr && box->tag == handles::tag_of<std::shared_ptr<T>>() ? box : nullptr;
}

// A handle of a service made by the core, with one reference.
template <class T>
std::uint64_t core_handle(std::shared_ptr<T> service) {
  auto* box = new handles::BoxOf<std::shared_ptr<T>>();
  box->tag = handles::tag_of<std::shared_ptr<T>>();
  box->type = services::Service<T>::name;
  box->destroy = [](handles::Box* b) { delete static_cast<handles::BoxOf<std::shared_ptr<T>>*>(b); };
  box->object = std::make_unique<std::shared_ptr<T>>(std::move(service));
  return handles::enlist(box);
}

template <class T>
std::uint64_t clone_core(std::uint64_t handle) {
  handles::add_reference(
      handles::checked(handle, handles::tag_of<std::shared_ptr<T>>(), services::Service<T>::name));
  return handle;
}

template <class T>
void free_core(std::uint64_t handle) {
  handles::drop_reference(
      handles::checked(handle, handles::tag_of<std::shared_ptr<T>>(), services::Service<T>::name));
}

// A service argument, taken from its handle at the start of the call so that it is released on every path:
// an odd handle becomes an adapter at once; an even one gives one more reference to the core's service and
// its own reference back.
template <class T>
class Taken {
 public:
  explicit Taken(std::uint64_t handle) : handle_(handle) {
    if (handle % 2 == 1) {
      service_ = adapted<T>(handle);
    } else if (handles::Box* box = core_box<T>(handle)) {
      service_ = *static_cast<handles::BoxOf<std::shared_ptr<T>>*>(box)->object;
      handles::drop_reference(box);
    }
  }
  Taken(const Taken&) = delete;
  Taken& operator=(const Taken&) = delete;

  // The service; throws the argument failure when an even handle names no live service of this type.
  std::shared_ptr<T> get(std::string_view name) const {
    if (service_ == nullptr) handles::refuse_handle(name, handle_, services::Service<T>::name);
    return service_;
  }

 private:
  std::uint64_t handle_;
  std::shared_ptr<T> service_;
};

}  // namespace quillex::boundary::adapters

namespace quillex::boundary::wire {

// A service inside a buffer: its handle, taken as an argument is.
template <class T>
requires requires { services::Service<T>::name; }
void take(Reader& in, std::shared_ptr<T>& value) {
  const std::uint64_t handle = in.u64();
  value = adapters::Taken<T>(handle).get("service");
}

}  // namespace quillex::boundary::wire
