#pragma once

// Settling a local write. The device's clock may lag behind a mark already stored for a line (written
// by another device, or by this one within the same millisecond); the user's change would then lose
// the next merge on every device. Settling moves the mark of each line and tombstone of the change
// just past everything stored for it, and no further.
//
//   LineState settled = local_write::settle(change, stored, at, device_id);

#include <optional>
#include <string>
#include <string_view>

#include "model/lines.hpp"

namespace quillex::sync::local_write {

// The change with the marks of its own lines and tombstones (exactly `at` and `by`) moved, where
// needed, to one millisecond after the newest mark `stored` holds for the same key: its line under
// (table, id) and its tombstone under "table/id". A line stored exactly as written keeps its mark, and
// so does a tombstone stored with the same mark and finality. Lines and tombstones with another mark
// are left as they are. The inputs are not changed.
model::lines::LineState settle(const model::lines::LineState& change, const model::lines::LineState& stored,
                               std::string_view at, std::string_view by);

// The instant a write marked (at, by) must take instead of `at`: one millisecond after the newer of the
// stored line's mark and the stored tombstone's (the line's on a tie). Nothing when the write is newer
// already, when nothing is stored, or when that instant cannot be written as a mark.
std::optional<std::string> settled_at(std::string_view at, std::string_view by,
                                      const model::lines::Mark* stored_line,
                                      const model::lines::Tombstone* stored_tombstone);

// The mark instant one millisecond later; nothing when the text is not a mark instant or is the last
// millisecond of the year 2999.
std::optional<std::string> millisecond_after(std::string_view instant);

}  // namespace quillex::sync::local_write
