#pragma once

// Rows the application let go, kept a moment so that the next long list read of at least half as many rows
// fills them in place: each row's id and cells are written into the room they already have, so that the list
// read makes almost no new text and the rows let go are not freed one text at a time while it runs. One list
// is kept at a time.
//
//   std::vector<ListRow> replaced;
//   const auto mark = keep_rows(std::move(rows), replaced);   // `replaced`: the list kept before, if any
//   ...
//   std::vector<ListRow> stale = take_kept_rows(mark);        // still kept after a while: freed by the
//   caller

#include <cstdint>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {

// Keeps `rows` for the next long list read, in place of the list kept before, given back in `replaced`.
// Answers the mark of these rows.
std::uint64_t keep_rows(std::vector<ListRow> rows, std::vector<ListRow>& replaced);

// The rows kept under `mark` when no read has taken them since, nor other rows replaced them; else none.
std::vector<ListRow> take_kept_rows(std::uint64_t mark);

}  // namespace quillex::bridge
