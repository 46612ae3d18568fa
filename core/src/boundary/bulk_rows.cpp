// The rows of a table written in bulk: a long list crosses in one buffer sized once, each count stored in
// place rather than byte by byte through the writer. The bytes are those of the generated writer: the count
// of rows, then each row's id and its count of cells, each text as its count and bytes.

#include <cstring>
#include <limits>

#include "boundary/generated/wire_types.hpp"

namespace quillex::boundary::wire {

namespace {

constexpr std::size_t most_count = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

std::uint8_t* store_count(std::uint8_t* at, std::size_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
  return at + 4;
}

std::uint8_t* store_text(std::uint8_t* at, const std::string& text) {
  at = store_count(at, text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

void put(Writer& out, const std::vector<ListRow>& values) {
  out.count(values.size());
  std::size_t size = 0;
  bool too_large = false;
  for (const ListRow& row : values) {
    size += 8 + row.id.size();
    too_large |= row.id.size() > most_count || row.cells.size() > most_count;
    for (const std::string& cell : row.cells) {
      too_large |= cell.size() > most_count;
      size += 4 + cell.size();
    }
  }
  // The refusal that the generated writer gives at the first count it cannot write.
  if (too_large) throw WireError("out of range integral type conversion attempted");
  if (size == 0) return;
  std::uint8_t* at = out.extend(size);
  for (const ListRow& row : values) {
    at = store_text(at, row.id);
    at = store_count(at, row.cells.size());
    for (const std::string& cell : row.cells) at = store_text(at, cell);
  }
}

}  // namespace quillex::boundary::wire
