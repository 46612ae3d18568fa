#pragma once

// The rows of the column tables read by their descriptions (store/column_tables.hpp): a row's key pieces
// and its line's id, and the line that its columns give back as a JSON value. A row holds the columns of its
// table in the order of `Table::select`.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "store/collection_store.hpp"
#include "store/column_tables.hpp"
#include "store/lines.hpp"

namespace quillex::store::column_rows {

using column_tables::Holds;
using column_tables::Table;

// The pieces of a row's key in the order of its key columns, whose joining by "." is the line's id.
template <const Table& T>
using Pieces = std::array<std::string_view, T.key_count>;

// What a row holds past its end: constant, so that reading a cell takes no guard of a static's start.
inline const sqlite::Value null_cell;

// A column of a row, or null past its end.
inline const sqlite::Value& cell(std::span<const sqlite::Value> row, std::size_t column) {
  return column < row.size() ? row[column] : null_cell;
}

// A line read back from its columns starts from `extra` when that reads as an object, else empty with room
// for the `members` that the row's columns add.
json::Object extra_of(const sqlite::Value& extra, std::size_t members);

// The text of a text column; nothing for a column of another kind.
std::optional<json::Value> text_of(const sqlite::Value& column);

// The key pieces of a row; nothing when a key column holds no known identifier, or no text.
template <const Table& T>
std::optional<Pieces<T>> pieces_of(const CollectionStore& store, std::span<const sqlite::Value> row) {
  Pieces<T> pieces;
  const bool whole = column_tables::each_index<T.key_count>([&](auto k) {
    if constexpr (T.holds(k) == Holds::identifier) {
      const auto id = store.uuid_at(cell(row, k));
      if (!id) return false;
      pieces[k] = *id;
    } else {
      const auto* text = sqlite::as_text(cell(row, k));
      if (text == nullptr) return false;
      pieces[k] = *text;
    }
    return true;
  });
  if (!whole) return std::nullopt;
  return pieces;
}

// Appends the line's id: the pieces joined by ".".
template <const Table& T>
void append_id(std::string& out, const Pieces<T>& pieces) {
  out += pieces[0];
  for (std::size_t k = 1; k < T.key_count; ++k) {
    out += '.';
    out += pieces[k];
  }
}

// The line's id: its one piece, or the pieces joined in the buffer, which a reader keeps across its rows.
template <const Table& T>
std::string_view id_of(std::string& buffer, const Pieces<T>& pieces) {
  if constexpr (T.key_count == 1) {
    return pieces[0];
  } else {
    buffer.clear();
    append_id<T>(buffer, pieces);
    return buffer;
  }
}

// `each(pieces)` for each cut of a line's id into the pieces of the table's key, while it answers true: the
// id itself for a key of one piece, else every cut whose pieces joined by "." give the id back (another
// program may have written identifiers that hold dots). The pieces borrow the id.
template <const Table& T, class Each>
void each_cut(std::string_view id, Each&& each) {
  if constexpr (T.key_count == 1) {
    each(Pieces<T>{id});
  } else {
    static_assert(T.key_count <= 3, "a column split holds three pieces at most");
    for (const ColumnSplit& split : column_splits(T.lines, id)) {
      const std::array<std::string_view, 3> all{split.first, split.second, split.fingerprint};
      Pieces<T> pieces;
      for (std::size_t k = 0; k < T.key_count; ++k) pieces[k] = all[k];
      if (!each(pieces)) return;
    }
  }
}

// The values that bind a key's pieces: the number of an identifier, a text as it is; nothing when an
// identifier has no number, and so no row.
template <const Table& T>
std::optional<std::array<sqlite::Value, T.key_count>> key_values(const CollectionStore& store,
                                                                 const Pieces<T>& pieces) {
  std::array<sqlite::Value, T.key_count> values;
  const bool numbered = column_tables::each_index<T.key_count>([&](auto k) {
    if constexpr (T.holds(k) == Holds::identifier) {
      const auto n = store.known_number(pieces[k]);
      if (!n) return false;
      values[k] = *n;
    } else {
      values[k] = std::string(pieces[k]);
    }
    return true;
  });
  if (!numbered) return std::nullopt;
  return values;
}

// The line of a row, its members set in key order so that a line without `extra` grows by appending; the
// row holds the columns from `first` on (the key's are not read: its pieces are given). A walk over many rows
// passes one `InstantText` to all of them.
template <const Table& T>
json::Value line_of(const CollectionStore& store, std::span<const sqlite::Value> row, const Pieces<T>& pieces,
                    InstantText* instants = nullptr, std::size_t first = 0) {
  const auto at = [&](std::size_t column) -> const sqlite::Value& { return cell(row, column - first); };
  json::Object line = extra_of(at(T.extra), T.member_count);
  column_tables::each_index<T.member_count>([&](auto m) {
    constexpr column_tables::Member member = T.members[m];
    constexpr Holds holds = T.holds(member.column);
    if constexpr (member.column < T.key_count) {
      set_or_remove(line, member.name, json::Value(pieces[member.column]));
    } else if constexpr (holds == Holds::identifier) {
      std::optional<json::Value> id;
      if (auto n = sqlite::as_integer(at(member.column))) {
        if (auto text = store.uuid(*n)) id = json::Value(*text);
      }
      set_or_remove(line, member.name, std::move(id));
    } else if constexpr (holds == Holds::text) {
      set_or_remove(line, member.name, text_of(at(member.column)));
    } else if constexpr (holds == Holds::rank) {
      // A rank column without a real leaves the member as `extra` has it.
      if (auto rank = sqlite::as_real(at(member.column)))
        set_or_remove(line, member.name, json::try_number(*rank));
    } else if constexpr (holds == Holds::value) {
      const bool j = sqlite::as_integer(at(member.column + 1)) == 1;
      set_or_remove(line, member.name, value_of(at(member.column), j));
    } else if constexpr (holds == Holds::instant) {
      std::optional<json::Value> updated_at;
      if (auto ms = sqlite::as_integer(at(member.column)))
        updated_at = json::Value(instants != nullptr ? instants->of(*ms) : instant::text(*ms));
      set_or_remove(line, member.name, std::move(updated_at));
    } else {
      static_assert(holds == Holds::device);
      std::optional<json::Value> updated_by;
      if (auto n = sqlite::as_integer(at(member.column))) {
        if (auto device = store.device_id(*n)) updated_by = json::Value(*device);
      }
      set_or_remove(line, member.name, std::move(updated_by));
    }
    return true;
  });
  return line;
}

}  // namespace quillex::store::column_rows
