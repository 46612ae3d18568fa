#pragma once

// What a local write replaced: the store reads it inside the transaction that writes, and the base keeps it
// to undo the write later.

#include "model/lines.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::store {

// Enough to put the base back as it was before a change. A value, valid after later writes.
struct UndoStep {
  // The stored lines (with their own marks) and tombstones that the change replaced.
  model::lines::LineState before;
  // The keys ("table/id") of the change for which the base held nothing.
  platform_text::KeyedSet<platform_text::Bytes> absent;
};

}  // namespace quillex::store
