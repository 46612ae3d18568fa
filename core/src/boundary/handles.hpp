#pragma once

// Handles of the core's objects. A handle is the address of a box that holds the object, an atomic count of
// the references handed out, and the tag of the object's type. Every live box is listed in a registry, so a
// handle is checked before it is used: one that names no live box (freed already, or never made) or a box of
// another type is refused with an error, never followed into freed memory. A destroyed box is poisoned
// (its tag cleared) before its memory goes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "boundary/objects.hpp"
#include "boundary/wire.hpp"

namespace quillex::boundary::handles {

// The tag of a type: the address of a constant of its own.
using Tag = const void*;

template <class T>
Tag tag_of() {
  static const char tag = 0;
  return &tag;
}

struct Box {
  std::atomic<std::int64_t> strong{1};
  Tag tag;
  std::string_view type;
  void (*destroy)(Box*);
};

template <class T>
struct BoxOf : Box {
  std::shared_ptr<T> object;
};

// Lists a new box with one reference; returns its handle.
std::uint64_t enlist(Box* box);
// The live box a handle names, whatever its type; null when it names none.
Box* find(std::uint64_t handle);
// The box of a handle when it is a live box of this tag; throws a text naming the fault otherwise.
Box* checked(std::uint64_t handle, Tag tag, std::string_view type);
// Adds a reference; the process stops when the count would overflow.
void add_reference(Box* box);
// Gives one reference back; at the last the box leaves the registry, is poisoned and destroyed.
void drop_reference(Box* box);
// The number of live boxes, for tests.
std::size_t live();

template <class T>
std::uint64_t make(std::shared_ptr<T> object) {
  auto* box = new BoxOf<T>();
  box->tag = tag_of<T>();
  box->type = objects::name_of<T>();
  box->destroy = [](Box* b) { delete static_cast<BoxOf<T>*>(b); };
  box->object = std::move(object);
  return enlist(box);
}

template <class T>
std::uint64_t make(std::unique_ptr<T> object) {
  return make(std::shared_ptr<T>(std::move(object)));
}

template <class T>
std::uint64_t clone(std::uint64_t handle) {
  add_reference(checked(handle, tag_of<T>(), objects::name_of<T>()));
  return handle;
}

template <class T>
void free(std::uint64_t handle) {
  drop_reference(checked(handle, tag_of<T>(), objects::name_of<T>()));
}

// A handle argument, owned from the start of the call: the reference it carries is given back when the
// call ends, whatever happened, as long as it names a live box.
template <class T>
class Owned {
 public:
  explicit Owned(std::uint64_t handle) : handle_(handle), box_(find(handle)) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (box_ != nullptr) drop_reference(box_);
  }

  // The object; throws the argument failure when the handle names no live object of this type.
  T& get(std::string_view name) const;

 private:
  std::uint64_t handle_;
  Box* box_;
};

// Throws the argument failure of a handle that names no live object of the type.
[[noreturn]] void refuse_handle(std::string_view name, std::uint64_t handle, std::string_view type);

template <class T>
T& Owned<T>::get(std::string_view name) const {
  if (box_ == nullptr || box_->tag != tag_of<T>()) refuse_handle(name, handle_, objects::name_of<T>());
  return *static_cast<BoxOf<T>*>(box_)->object;
}

// An object inside a value that crosses (a field of a record or variant, an element of a sequence or an
// optional): its handle and the one reference that the handle carries. Read from an argument, the reference
// is given back when the value goes; written into a result, it passes to the receiver with the bytes.
template <class T>
class Carried {
 public:
  Carried() = default;
  explicit Carried(std::uint64_t handle) : handle_(handle) {}
  // A new object, its one reference carried.
  explicit Carried(std::shared_ptr<T> object) : handle_(make(std::move(object))) {}
  Carried(Carried&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
  Carried& operator=(Carried&& other) noexcept {
    if (this != &other) {
      drop();
      handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
  }
  ~Carried() { drop(); }

  // The object; throws the argument failure when the handle names no live object of this type.
  T& get(std::string_view name) const {
    Box* box = find(handle_);
    if (box == nullptr || box->tag != tag_of<T>()) refuse_handle(name, handle_, objects::name_of<T>());
    return *static_cast<BoxOf<T>*>(box)->object;
  }

  // The handle, whose reference now belongs to whoever reads it.
  std::uint64_t hand_over() const { return std::exchange(handle_, 0); }
  std::uint64_t handle() const { return handle_; }

  bool operator==(const Carried& other) const { return handle_ == other.handle_; }

 private:
  void drop() {
    if (handle_ == 0) return;
    if (Box* box = find(std::exchange(handle_, 0))) drop_reference(box);
  }

  // Mutable so that writing a value, which reads it as constant, hands its references over.
  mutable std::uint64_t handle_ = 0;
};

template <class T>
void put(wire::Writer& out, const Carried<T>& value) {
  out.u64(value.hand_over());
}

template <class T>
void take(wire::Reader& in, Carried<T>& value) {
  value = Carried<T>(in.u64());
}

}  // namespace quillex::boundary::handles
