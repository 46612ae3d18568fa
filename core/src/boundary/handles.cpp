/*
 * Keeps the set of live boxes and counts the references to each. A box enters through enlist with
 * its count at one, is looked up by its address through find or checked, and leaves when
 * drop_reference gives back the last reference. The shard locks guard only the sets; the counts
 * are atomic and change outside them.
 */
#include "boundary/handles.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "boundary/frame.hpp"

namespace quillex::boundary::handles {

namespace {

// The live boxes, spread over shards so that threads working on different objects rarely meet.
class Registry {
 public:
  void add(Box* box) {
    Shard& shard = of(box);
    std::lock_guard lock(shard.mutex);
    shard.boxes.insert(box);
  }

  // The number serves only as a key here, so a stale or invented handle is compared with the
  // listed addresses and not followed.
  Box* find(std::uint64_t handle) {
    auto* box = reinterpret_cast<Box*>(static_cast<std::uintptr_t>(handle));
    Shard& shard = of(box);
    std::lock_guard lock(shard.mutex);
    return shard.boxes.contains(box) ? box : nullptr;
  }

  void remove(Box* box) {
    Shard& shard = of(box);
    std::lock_guard lock(shard.mutex);
    shard.boxes.erase(box);
  }

  std::size_t size() {
    std::size_t total = 0;
    for (Shard& shard : shards_) {
      std::lock_guard lock(shard.mutex);
      total += shard.boxes.size();
    }
    return total;
  }

 private:
  struct Shard {
    std::mutex mutex;
    std::unordered_set<Box*> boxes;
  };

  // Address 0x1230 shifted by 4 is 291, and 291 % 16 picks shard 3; the dropped low bits are
  // mostly alike among aligned addresses.
  Shard& of(Box* box) { return shards_[(reinterpret_cast<std::uintptr_t>(box) >> 4) % shards_.size()]; }

  std::array<Shard, 16> shards_;
};

Registry& registry() {
  static Registry* registry = new Registry();  // never destroyed: handles may be freed during exit
  return *registry;
}

std::string describe(std::uint64_t handle, std::string_view type) {
  return "handle " + std::to_string(handle) + " is no live " + std::string(type);
}

}  // namespace

std::uint64_t enlist(Box* box) {
  registry().add(box);
  return reinterpret_cast<std::uintptr_t>(box);
}

Box* find(std::uint64_t handle) { return handle == 0 ? nullptr : registry().find(handle); }

Box* checked(std::uint64_t handle, Tag tag, std::string_view type) {
  Box* box = find(handle);
  if (box == nullptr || box->tag != tag) throw std::runtime_error(describe(handle, type));
  return box;
}

void add_reference(Box* box) {
  if (box->strong.fetch_add(1, std::memory_order_relaxed) == std::numeric_limits<std::int64_t>::max()) {
    // A count this high means references are made and never given back: nothing sound can follow.
    std::fputs("quillex core stopped: reference count overflow\n", stderr);
    std::abort();
  }
}

void drop_reference(Box* box) {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference; the
  // acquire-release order makes other threads' earlier use of the box visible before it is
  // destroyed.
  if (box->strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Unlisted first, so that later lookups yield null while the box is torn down.
  registry().remove(box);
  box->tag = nullptr;
  box->destroy(box);
}

std::size_t live() { return registry().size(); }

void refuse_handle(std::string_view name, std::uint64_t handle, std::string_view type) {
  throw frame::ArgumentFailure(name, describe(handle, type));
}

}  // namespace quillex::boundary::handles
