#pragma once

#include "model/lines.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::base::writes {

// What a change replaced: enough to put the base back as it was. A value, valid after later writes.
struct UndoStep {
  // The stored lines (with their own marks) and tombstones that the change replaced.
  model::lines::LineState before;
  // The keys ("table/id") of the change for which the base held nothing.
  platform_text::KeyedSet<platform_text::Bytes> absent;
};

}  // namespace quillex::base::writes
