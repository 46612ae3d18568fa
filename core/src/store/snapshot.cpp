// The base read for copying: each table's lines, column rows and tombstones in pages, in bounded parts.

#include <algorithm>
#include <limits>

#include "store/collection_store.hpp"
#include "store/column_rows.hpp"
#include "store/column_tables.hpp"

namespace quillex::store {

using column_tables::Table;
using copy::Source;
using model::lines::LineState;

namespace {

// The rows of one statement; a page is read whole before its rows are turned into lines.
constexpr std::string_view page_limit = " LIMIT 1000";

// `with.template operator()<T>()` for the column table T whose rows the source reads, or `otherwise` for
// a source of another kind.
template <class Answer, class With>
Answer with_column_table(Source::Kind kind, Answer otherwise, With&& with) {
  switch (kind) {
    case Source::Kind::Cards:
      return with.template operator()<column_tables::cards>();
    case Source::Kind::Values:
      return with.template operator()<column_tables::values>();
    case Source::Kind::Items:
      return with.template operator()<column_tables::items>();
    case Source::Kind::Members:
      return with.template operator()<column_tables::list_members>();
    default:
      return otherwise;
  }
}

// The source of the rows of a column table, if any.
std::optional<Source::Kind> column_source(std::string_view table) {
  for (auto kind : {Source::Kind::Cards, Source::Kind::Values, Source::Kind::Items, Source::Kind::Members}) {
    if (with_column_table(kind, false, [&]<const Table & T>() { return T.lines == table; })) return kind;
  }
  return std::nullopt;
}

struct Statement {
  std::string_view head;  // up to the condition
  std::string_view keys;  // the key columns, in the order of the statement's ORDER BY
  std::size_t key_width;  // how many
  bool has_where;
};

Statement statement_of(Source::Kind kind) {
  switch (kind) {
    case Source::Kind::Lines:
      return {"SELECT id, body, at, by FROM line WHERE tbl = ?", "id", 1, true};
    case Source::Kind::Tombstones:
      return {"SELECT id, at, by, final FROM tombstone WHERE tbl = ?", "id", 1, true};
    case Source::Kind::Copy:
      return {
          "SELECT tbl, id, body, deletedAt, deletedBy, final FROM copy WHERE (body IS NOT NULL OR deletedAt "
          "IS NOT NULL)",
          "tbl, id", 2, true};
    default:
      return with_column_table(kind, Statement{}, [&]<const Table & T>() {
        return Statement{T.select, T.keys, T.key_count, false};
      });
  }
}

// The statement of a page: the rows strictly after the cursor (when it is not empty), in key order.
std::string page_statement(const Statement& statement, const copy::Cursor& after) {
  std::string sql(statement.head);
  if (!after.empty()) {
    sql += statement.has_where ? " AND (" : " WHERE (";
    sql += statement.keys;
    sql += ") > (";
    for (std::size_t i = 0; i < after.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ')';
  }
  sql += " ORDER BY ";
  sql += statement.keys;
  sql += page_limit;
  return sql;
}

// The values bound to a page's statement: the source's table where it reads one, then the cursor.
std::vector<sqlite::Value> page_params(const Source& source, const copy::Cursor& after) {
  std::vector<sqlite::Value> params;
  if (source.kind == Source::Kind::Lines || source.kind == Source::Kind::Tombstones)
    params.push_back(source.table);
  params.insert(params.end(), after.begin(), after.end());
  return params;
}

// A row of `line`: id, body, at, by.
std::optional<copy::SourceLine> whole_line_entry(const std::string& table, const sqlite::Row& row) {
  const auto* id = sqlite::as_text(row[0]);
  const auto* body = sqlite::as_text(row[1]);
  const auto* at = sqlite::as_text(row[2]);
  const auto* by = sqlite::as_text(row[3]);
  if (id == nullptr || body == nullptr || at == nullptr || by == nullptr) return std::nullopt;
  auto line = body_of(*body, *at, *by);
  if (!line) return std::nullopt;
  return copy::SourceLine{table, *id, {}, copy::LineVersion::line(std::move(*line))};
}

// A row of `tombstone`: id, at, by, final.
std::optional<copy::SourceLine> tombstone_entry(const std::string& table, const sqlite::Row& row) {
  const auto* id = sqlite::as_text(row[0]);
  const auto* at = sqlite::as_text(row[1]);
  const auto* by = sqlite::as_text(row[2]);
  if (id == nullptr || at == nullptr || by == nullptr) return std::nullopt;
  return copy::SourceLine{
      table, *id, {}, copy::LineVersion(model::lines::Tombstone{*at, *by, sqlite::as_integer(row[3]) == 1})};
}

// A row of `copy`: tbl, id, body, deletedAt, deletedBy, final.
std::optional<copy::SourceLine> copy_entry(const sqlite::Row& row) {
  const auto* table = sqlite::as_text(row[0]);
  const auto* id = sqlite::as_text(row[1]);
  if (table == nullptr || id == nullptr) return std::nullopt;
  return copy::SourceLine{*table, *id, {}, copy::LineVersion::of_copy_row(row[2], row[3], row[4], row[5])};
}

// A row of a column table, every column.
template <const Table& T>
std::optional<copy::SourceLine> column_entry(const CollectionStore& store, const sqlite::Row& row) {
  auto pieces = column_rows::pieces_of<T>(store, row);
  if (!pieces) return std::nullopt;
  std::string id;
  column_rows::append_id<T>(id, *pieces);
  return copy::SourceLine{std::string(T.lines),
                          std::move(id),
                          {},
                          copy::LineVersion::line(column_rows::line_of<T>(store, row, *pieces))};
}

// The entry of a row of the source; nothing for a row that reads as no line.
std::optional<copy::SourceLine> entry_of(const CollectionStore& store, const Source& source,
                                         const sqlite::Row& row) {
  switch (source.kind) {
    case Source::Kind::Lines:
      return whole_line_entry(source.table, row);
    case Source::Kind::Tombstones:
      return tombstone_entry(source.table, row);
    case Source::Kind::Copy:
      return copy_entry(row);
    default:
      return with_column_table(source.kind, std::optional<copy::SourceLine>(),
                               [&]<const Table & T>() { return column_entry<T>(store, row); });
  }
}

// The page of the rows read after the cursor: each row's entry with the cursor at its key, and the cursor
// past the last row; an ended page when there is none.
copy::SourcePage page_of(const CollectionStore& store, const Source& source, const copy::Cursor& after,
                         std::size_t key_width, std::vector<sqlite::Row>& rows) {
  copy::SourcePage page;
  if (rows.empty()) {
    page.after = after;
    page.ended = true;
    return page;
  }
  page.lines.reserve(rows.size());
  for (auto& row : rows) {
    copy::Cursor cursor(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(key_width));
    if (auto entry = entry_of(store, source, row)) {
      entry->cursor = cursor;
      page.lines.push_back(std::move(*entry));
    }
    page.after = std::move(cursor);
  }
  return page;
}

}  // namespace

sqlite::Result<copy::SourcePage> CollectionStore::source_page(const Source& source,
                                                              const copy::Cursor& after) {
  const Statement statement = statement_of(source.kind);
  std::vector<sqlite::Row> rows;
  auto read = db_.each_row(page_statement(statement, after), page_params(source, after),
                           [&](sqlite::Row& row) -> sqlite::Result<void> {
                             rows.push_back(std::move(row));
                             return {};
                           });
  if (!read) return std::unexpected(std::move(read.error()));
  return page_of(*this, source, after, statement.key_width, rows);
}

sqlite::Result<std::optional<LineState>> CollectionStore::next_copy_part(copy::CopyPartCursor& cursor,
                                                                         std::uint64_t budget) {
  using Answer = std::optional<LineState>;
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  if (!cursor.sources) {
    std::vector<std::string> others;
    for (auto sql : {"SELECT DISTINCT tbl FROM line", "SELECT DISTINCT tbl FROM tombstone"}) {
      auto read = db_.each_row(sql, {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        auto* name = std::get_if<std::string>(&row[0]);
        if (name == nullptr) return {};
        if (std::find(copy::known_tables.begin(), copy::known_tables.end(), *name) ==
            copy::known_tables.end())
          others.push_back(std::move(*name));
        return {};
      });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    std::vector<std::string> tables(copy::known_tables.begin(), copy::known_tables.end());
    tables.insert(tables.end(), others.begin(), others.end());

    auto& sources = cursor.sources.emplace();
    for (const auto& table : tables) {
      sources.push_back(Source::lines(table));
      if (auto rows = column_source(table)) sources.push_back(Source::of(*rows));
      sources.push_back(Source::tombstones(table));
    }
    sources.push_back(Source::of(Source::Kind::Copy));
    cursor.position.clear();
  }

  auto copy_rows = has_copy_rows();
  if (!copy_rows) return std::unexpected(std::move(copy_rows.error()));
  LineState part;
  std::uint64_t weight = 0;
  while (!cursor.sources->empty()) {
    const Source& source = cursor.sources->front();
    auto page = source_page(source, cursor.position);
    if (!page) return std::unexpected(std::move(page.error()));
    if (page->ended) {
      cursor.sources->pop_front();
      cursor.position.clear();
      continue;
    }
    for (auto& entry : page->lines) {
      bool in_copy = false;
      if (*copy_rows && source.kind != Source::Kind::Copy) {
        // The account's version of a key with a `copy` row comes from the copy, or nowhere when the account
        // never had the key.
        auto row =
            db_.first("SELECT 1 FROM copy WHERE tbl = ? AND id = ?", copy::key_params(entry.table, entry.id));
        if (!row) return std::unexpected(std::move(row.error()));
        in_copy = row->has_value();
      }
      if (!in_copy) {
        const std::uint64_t w = entry.version.text_bytes(entry.id.size());
        if (weight > 0 && w > budget - std::min(weight, budget)) return Answer(std::move(part));
        weight += w;
        entry.version.put_in(part, entry.table, entry.id);
      }
      cursor.position = std::move(entry.cursor);
    }
    // Past the rows of the page that gave no line, too.
    cursor.position = std::move(page->after);
  }
  if (weight > 0) return Answer(std::move(part));
  return Answer();
}

sqlite::Result<LineState> CollectionStore::copy_state() {
  copy::CopyPartCursor cursor;
  auto part = next_copy_part(cursor, std::numeric_limits<std::uint64_t>::max());
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return LineState();
  return std::move(**part);
}

}  // namespace quillex::store
