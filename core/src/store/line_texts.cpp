// The walk over every line that hands each on as its canonical text. A row of a column table whose members
// all have columns of their own is written straight from its columns, without a JSON value between; a row
// that keeps other members, and a line kept whole, go through the JSON value that `each_line` gives.

#include "json/json.hpp"
#include "store/collection_store.hpp"
#include "store/column_rows.hpp"
#include "store/column_tables.hpp"
#include "store/line_members.hpp"
#include "store/lines.hpp"

namespace quillex::store {

namespace {

using column_rows::cell;
using column_tables::Holds;
using column_tables::Table;

// The texts of the lines of one walk, handed on in turn: the buffer of the text being handed on, that of a
// column line's id, and the instants of the marks.
class LineTexts {
 public:
  LineTexts(const CollectionStore& store, const LineTextVisit& visit) : store_(store), visit_(visit) {}

  // A line made as a JSON value, handed on as its text.
  sqlite::Result<void> hand_on(std::string_view table, std::string_view id, const json::Value& line) {
    text_.clear();
    json::write(line, text_);
    return visit_(table, id, text_);
  }

  // The lines of every column table, table by table in the order of `column_tables::all`.
  sqlite::Result<void> hand_on_column_lines(sqlite::Database& db) {
    sqlite::Result<void> read;
    column_tables::each_table([&]<const Table & T>() {
      read = db.each_row(T.select, {}, [&](sqlite::Row& row) { return hand_on_row<T>(row); });
      return read.has_value();
    });
    return read;
  }

 private:
  // The line of one row of the table; nothing for a row whose key reads as no id.
  template <const Table& T>
  sqlite::Result<void> hand_on_row(std::span<const sqlite::Value> row) {
    auto pieces = column_rows::pieces_of<T>(store_, row);
    if (!pieces) return {};
    const std::string_view id = column_rows::id_of<T>(id_, *pieces);
    // A row that keeps members without a column of their own (in `extra`) goes through its JSON value.
    if (!sqlite::is_null(cell(row, T.extra)))
      return hand_on(T.lines, id, column_rows::line_of<T>(store_, row, *pieces, &instants_));
    text_.clear();
    {
      Members members(text_);
      write_members<T>(members, row, *pieces);
    }
    return visit_(T.lines, id, text_);
  }

  // The row's members, in the order of the table's description, each as its column holds it.
  template <const Table& T>
  void write_members(Members& members, std::span<const sqlite::Value> row,
                     const column_rows::Pieces<T>& pieces) {
    column_tables::each_index<T.member_count>([&](auto m) {
      constexpr column_tables::Member member = T.members[m];
      constexpr Holds holds = T.holds(member.column);
      constexpr std::string_view head = T.head(m);
      const sqlite::Value& column = cell(row, member.column);
      if constexpr (member.column < T.key_count) {
        members.text(head, pieces[member.column]);
      } else if constexpr (holds == Holds::identifier) {
        if (auto n = sqlite::as_integer(column)) {
          if (auto id = store_.uuid(*n)) members.text(head, *id);
        }
      } else if constexpr (holds == Holds::text) {
        if (const auto* text = sqlite::as_text(column)) members.text(head, *text);
      } else if constexpr (holds == Holds::rank) {
        // A (finite) real.
        if (auto rank = sqlite::as_real(column)) {
          if (auto number = json::try_number(*rank)) members.value(head, *number);
        }
      } else if constexpr (holds == Holds::value) {
        members.value(head, value_of(column, sqlite::as_integer(cell(row, member.column + 1)) == 1));
      } else if constexpr (holds == Holds::instant) {
        if (auto ms = sqlite::as_integer(column)) members.text(head, instants_.of(*ms));
      } else {
        static_assert(holds == Holds::device);
        if (auto n = sqlite::as_integer(column)) {
          if (auto device = store_.device_id(*n)) members.text(head, *device);
        }
      }
      return true;
    });
  }

  const CollectionStore& store_;
  const LineTextVisit& visit_;
  std::string text_, id_;
  InstantText instants_;
};

}  // namespace

sqlite::Result<void> CollectionStore::each_line_text(const LineTextVisit& visit,
                                                     const TombstoneVisit& tombstone) {
  LineTexts texts(*this, visit);
  return in_read_transaction([&]() -> sqlite::Result<void> {
    if (auto read = read_numbers(); !read) return read;
    auto read = visit_lines(db_, {}, [&](std::string_view table, std::string_view id, json::Value& line) {
      return texts.hand_on(table, id, line);
    });
    if (!read) return read;
    if (read = texts.hand_on_column_lines(db_); !read) return read;
    return visit_tombstones(db_, {}, tombstone);
  });
}

}  // namespace quillex::store
