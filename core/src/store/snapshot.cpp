// The base read for copying: each table's lines, column rows and tombstones in pages, in bounded parts.

#include <algorithm>
#include <limits>

#include "model/tables.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

using copy::Source;
using model::lines::LineState;

namespace {

// The rows of one statement; a page is read whole before its rows are turned into lines.
constexpr std::string_view page_limit = " LIMIT 1000";

struct Statement {
  std::string_view head;     // up to the condition
  std::string_view tail;     // from the condition to the limit
  std::string_view columns;  // the key columns, in the order of the statement's ORDER BY
  bool has_where;
};

Statement statement_of(Source::Kind kind) {
  switch (kind) {
    case Source::Kind::Lines:
      return {"SELECT id, body, at, by FROM line WHERE tbl = ?", " ORDER BY id", "id", true};
    case Source::Kind::Cards:
      return {"SELECT n, family, created, trashed, extra, at, by FROM card", " ORDER BY n", "n", false};
    case Source::Kind::Values:
      return {"SELECT card, field, v, j, extra, at, by FROM val", " ORDER BY card, field", "card, field",
              false};
    case Source::Kind::Items:
      return {"SELECT card, field, fp, text, rank, extra, at, by FROM item", " ORDER BY card, field, fp",
              "card, field, fp", false};
    case Source::Kind::Members:
      return {"SELECT list, card, rank, extra, at, by FROM member", " ORDER BY list, card", "list, card",
              false};
    case Source::Kind::Tombstones:
      return {"SELECT id, at, by, final FROM tombstone WHERE tbl = ?", " ORDER BY id", "id", true};
    case Source::Kind::Copy:
      return {
          "SELECT tbl, id, body, deletedAt, deletedBy, final FROM copy WHERE (body IS NOT NULL OR deletedAt "
          "IS NOT NULL)",
          " ORDER BY tbl, id", "tbl, id", true};
  }
  return {};
}

std::size_t key_width(Source::Kind kind) {
  switch (kind) {
    case Source::Kind::Values:
    case Source::Kind::Members:
    case Source::Kind::Copy:
      return 2;
    case Source::Kind::Items:
      return 3;
    default:
      return 1;
  }
}

std::string joined(std::string_view a, std::string_view b) {
  std::string id(a);
  id += '.';
  id += b;
  return id;
}

}  // namespace

sqlite::Result<copy::SourcePage> CollectionStore::source_page(const Source& source,
                                                              const copy::Cursor& after) {
  const Statement statement = statement_of(source.kind);
  std::string sql(statement.head);
  if (!after.empty()) {
    sql += statement.has_where ? " AND (" : " WHERE (";
    sql += statement.columns;
    sql += ") > (";
    for (std::size_t i = 0; i < after.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ')';
  }
  sql += statement.tail;
  sql += page_limit;

  std::vector<sqlite::Value> params;
  if (source.kind == Source::Kind::Lines || source.kind == Source::Kind::Tombstones)
    params.push_back(source.table);
  params.insert(params.end(), after.begin(), after.end());

  std::vector<sqlite::Row> rows;
  auto read = db_.each_row(sql, params, [&](sqlite::Row& row) -> sqlite::Result<void> {
    rows.push_back(std::move(row));
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));

  copy::SourcePage page;
  if (rows.empty()) {
    page.after = after;
    page.ended = true;
    return page;
  }
  const std::size_t width = key_width(source.kind);
  page.lines.reserve(rows.size());
  for (auto& row : rows) {
    copy::Cursor cursor(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width));
    const std::span<const sqlite::Value> columns(row);
    auto uuid_at = [&](std::size_t i) -> std::optional<std::string_view> {
      auto n = sqlite::as_integer(row[i]);
      return n ? uuid(*n) : std::nullopt;
    };
    std::optional<copy::SourceLine> entry;
    switch (source.kind) {
      case Source::Kind::Lines: {
        const auto* id = sqlite::as_text(row[0]);
        const auto* body = sqlite::as_text(row[1]);
        const auto* at = sqlite::as_text(row[2]);
        const auto* by = sqlite::as_text(row[3]);
        if (id == nullptr || body == nullptr || at == nullptr || by == nullptr) break;
        auto line = body_of(*body, *at, *by);
        if (!line) break;
        entry = copy::SourceLine{source.table, *id, {}, copy::LineVersion::line(std::move(*line))};
        break;
      }
      case Source::Kind::Cards: {
        auto card = uuid_at(0);
        if (!card) break;
        entry = copy::SourceLine{std::string(model::tables::cards),
                                 std::string(*card),
                                 {},
                                 copy::LineVersion::line(card_from_row(columns.subspan(1)))};
        break;
      }
      case Source::Kind::Values: {
        auto card = uuid_at(0);
        auto field = uuid_at(1);
        if (!card || !field) break;
        entry = copy::SourceLine{std::string(model::tables::values),
                                 joined(*card, *field),
                                 {},
                                 copy::LineVersion::line(value_from_row(columns.subspan(2), *card, *field))};
        break;
      }
      case Source::Kind::Items: {
        auto card = uuid_at(0);
        auto field = uuid_at(1);
        const auto* fp = sqlite::as_text(row[2]);
        if (!card || !field || fp == nullptr) break;
        entry = copy::SourceLine{std::string(model::tables::items),
                                 joined(joined(*card, *field), *fp),
                                 {},
                                 copy::LineVersion::line(item_from_row(columns.subspan(3), *card, *field))};
        break;
      }
      case Source::Kind::Members: {
        auto list = uuid_at(0);
        auto card = uuid_at(1);
        if (!list || !card) break;
        entry = copy::SourceLine{std::string(model::tables::list_members),
                                 joined(*list, *card),
                                 {},
                                 copy::LineVersion::line(member_from_row(columns.subspan(2), *list, *card))};
        break;
      }
      case Source::Kind::Tombstones: {
        const auto* id = sqlite::as_text(row[0]);
        const auto* at = sqlite::as_text(row[1]);
        const auto* by = sqlite::as_text(row[2]);
        if (id == nullptr || at == nullptr || by == nullptr) break;
        entry = copy::SourceLine{
            source.table,
            *id,
            {},
            copy::LineVersion(model::lines::Tombstone{*at, *by, sqlite::as_integer(row[3]) == 1})};
        break;
      }
      case Source::Kind::Copy: {
        const auto* table = sqlite::as_text(row[0]);
        const auto* id = sqlite::as_text(row[1]);
        if (table == nullptr || id == nullptr) break;
        entry =
            copy::SourceLine{*table, *id, {}, copy::LineVersion::of_copy_row(row[2], row[3], row[4], row[5])};
        break;
      }
    }
    if (entry) {
      entry->cursor = cursor;
      page.lines.push_back(std::move(*entry));
    }
    page.after = std::move(cursor);
  }
  return page;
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
      if (table == model::tables::cards) sources.push_back(Source::of(Source::Kind::Cards));
      if (table == model::tables::values) sources.push_back(Source::of(Source::Kind::Values));
      if (table == model::tables::items) sources.push_back(Source::of(Source::Kind::Items));
      if (table == model::tables::list_members) sources.push_back(Source::of(Source::Kind::Members));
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
