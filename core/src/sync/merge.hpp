#pragma once

// Merge by marks: every copy of a collection converges on the newest version of each line and each
// deletion, whatever order the changes arrive in. A deletion for good is never undone, and it takes the
// lines that hang on the deleted line with it.
//
//   LineState merged = merge::merge(base, received);
//
// Pure: no base, no clock, no network. The same inputs in the same order give the same result on
// every device.

#include <span>

#include "json/value.hpp"
#include "model/lines.hpp"

namespace quillex::sync::merge {

// Whether the candidate version of a line replaces the current one. A version without a complete mark
// ("updatedAt" and "updatedBy" texts) never wins and is never beaten. Equal marks are decided by the
// greater canonical JSON text, so that two versions stamped alike resolve the same way everywhere.
bool wins(const json::Value& candidate, const json::Value& current);

// One state from the given states, taken in order (a tie keeps what came first):
// - tombstones: a final one beats one that is not, else the newer mark; deletions of cards, lists,
//   fields and families are always final;
// - lines: the winner by `wins`; lines without a complete mark are left out;
// - a line under a final tombstone goes; under one that is not final it stays, and the tombstone
//   goes, only when the line's mark is newer;
// - a line whose parent is deleted for good becomes a final tombstone with the line's own mark, and
//   its own children follow in the same merge.
// The inputs are not changed; the result shares their lines.
model::lines::LineState merge(std::span<const model::lines::LineState* const> states);

inline model::lines::LineState merge(const model::lines::LineState& first,
                                     const model::lines::LineState& second) {
  const model::lines::LineState* states[] = {&first, &second};
  return merge(states);
}

}  // namespace quillex::sync::merge
