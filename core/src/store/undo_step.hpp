#pragma once

// What a local write replaced: the store reads it inside the transaction that writes, and the base keeps it
// to undo the write later.

#include <cstdint>

#include "model/lines.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::store {

// Enough to put the base back as it was before a change. A value, valid after later writes.
struct UndoStep {
  // The stored lines (with their own marks) and tombstones that the change replaced.
  model::lines::LineState before;
  // The keys ("table/id") of the change for which the base held nothing.
  platform_text::KeyedSet<platform_text::Bytes> absent;
  // What the change wrote for its keys, as written: the step puts a key back only while the base still holds
  // that, so that a change made since elsewhere is not taken back with it.
  model::lines::LineState wrote;
  // A line changed since goes back one member at a time: each member still as written goes back, the others
  // stay (`model::lines::put_back_members`). For lines whose members are edited apart, as a field's.
  bool by_member = false;
};

// The change that puts a step back, and how many of its keys it leaves as they were changed since.
struct Restoring {
  model::lines::LineState change;
  std::uint64_t kept = 0;
};

}  // namespace quillex::store
