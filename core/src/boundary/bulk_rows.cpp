// The rows of a table written in bulk: a long list crosses in one buffer sized once, each count stored in
// place rather than byte by byte through the writer. The bytes are those of the generated writer: the count
// of rows, then each row's id and its count of cells, each text as its count and bytes, whether the rows were
// made one by one or packed into a table. A long list is counted and written in runs of rows on up to four
// threads, each run into its own stretch of the buffer.

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "boundary/frame.hpp"
#include "boundary/generated/wire_types.hpp"
#include "boundary/returned_rows.hpp"
#include "model/runs.hpp"

namespace quillex::boundary::wire {

namespace {

constexpr std::size_t most_count = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
constexpr std::size_t run_rows = 8'192;

std::uint8_t* store_count(std::uint8_t* at, std::size_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
  return at + 4;
}

std::uint8_t* store_text(std::uint8_t* at, std::string_view text) {
  at = store_count(at, text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The rows as the writer reads them: made one by one, or a packed table.
struct MadeRows {
  const std::vector<ListRow>& rows;
  std::size_t size() const { return rows.size(); }
  std::string_view id(std::size_t row) const { return rows[row].id; }
  std::size_t cell_count(std::size_t row) const { return rows[row].cells.size(); }
  std::string_view cell(std::size_t row, std::size_t c) const { return rows[row].cells[c]; }
};
struct PackedRows {
  const model::table::RowTable& table;
  std::size_t size() const { return table.size(); }
  std::string_view id(std::size_t row) const { return table.id(row); }
  std::size_t cell_count(std::size_t) const { return table.column_count(); }
  std::string_view cell(std::size_t row, std::size_t c) const { return table.cell(row, c); }
};

// The bytes of the rows from `first` up to `last`; none when a count does not fit.
template <class Rows>
std::optional<std::size_t> size_of(const Rows& values, std::size_t first, std::size_t last) {
  std::size_t size = 0;
  bool too_large = false;
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view id = values.id(i);
    const std::size_t cells = values.cell_count(i);
    size += 8 + id.size();
    too_large |= id.size() > most_count || cells > most_count;
    for (std::size_t c = 0; c < cells; ++c) {
      const std::size_t cell = values.cell(i, c).size();
      too_large |= cell > most_count;
      size += 4 + cell;
    }
  }
  if (too_large) return std::nullopt;
  return size;
}

// The cells of a packed table lie in the order they were read, a field's often in the order of its values:
// row by row, each cell's bytes are elsewhere in a text of many megabytes. They are fetched a few rows
// ahead, so that the misses of the cache overlap rather than come one after another.
constexpr std::size_t rows_ahead = 8;

template <class Rows>
void store_rows(std::uint8_t* at, const Rows& values, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    if (i + rows_ahead < last) {
      for (std::size_t c = 0, cells = values.cell_count(i + rows_ahead); c < cells; ++c)
        __builtin_prefetch(values.cell(i + rows_ahead, c).data());
    }
    at = store_text(at, values.id(i));
    const std::size_t cells = values.cell_count(i);
    at = store_count(at, cells);
    for (std::size_t c = 0; c < cells; ++c) at = store_text(at, values.cell(i, c));
  }
}

template <class Rows>
void put_rows(Writer& out, const Rows& values) {
  out.count(values.size());
  const std::size_t runs = (values.size() + run_rows - 1) / run_rows;
  const auto run_end = [&](std::size_t r) { return std::min(values.size(), (r + 1) * run_rows); };
  // Each run's offset in the buffer, once its size is counted.
  std::vector<std::size_t> offsets(runs + 1, 0);
  std::atomic<bool> too_large = false;
  const auto count_run = [&](std::size_t r) {
    const auto size = size_of(values, r * run_rows, run_end(r));
    if (!size) too_large = true;
    offsets[r + 1] = size.value_or(0);
  };
  if (runs > 1)
    model::for_each_index(runs, count_run);
  else if (runs == 1)
    count_run(0);
  // The refusal that the generated writer gives at the first count it cannot write.
  if (too_large) throw WireError("out of range integral type conversion attempted");
  for (std::size_t r = 0; r < runs; ++r) offsets[r + 1] += offsets[r];
  if (offsets.back() == 0) return;
  std::uint8_t* at = out.extend(offsets.back());
  const auto write_run = [&](std::size_t r) {
    store_rows(at + offsets[r], values, r * run_rows, run_end(r));
  };
  if (runs > 1)
    model::for_each_index(runs, write_run);
  else
    write_run(0);
}

}  // namespace

void put(Writer& out, const std::vector<ListRow>& values) { put_rows(out, MadeRows{values}); }

void put(Writer& out, const model::table::RowTable& values) { put_rows(out, PackedRows{values}); }

}  // namespace quillex::boundary::wire

namespace quillex::boundary::frame {

ByteBuffer lower_rows(wire::ReturnedRows&& returned) {
  wire::Writer out;
  if (const model::table::RowTable* table = returned.packed()) {
    put(out, *table);
    return out.release();
  }
  std::vector<wire::ListRow>& rows = *returned.made();
  put(out, rows);
  ByteBuffer bytes = out.release();
  if (rows.size() > wire::run_rows) {
    try {
      std::thread([held = std::move(rows)] {}).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the rows go here.
    }
  }
  return bytes;
}

}  // namespace quillex::boundary::frame
