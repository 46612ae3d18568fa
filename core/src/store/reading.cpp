#include "store/mod.hpp"

namespace quillex::store {

namespace {

std::optional<json::Value> whole_line(const sqlite::Row& row, std::size_t from) {
  const auto* body = sqlite::as_text(row[from]);
  const auto* at = sqlite::as_text(row[from + 1]);
  const auto* by = sqlite::as_text(row[from + 2]);
  if (body == nullptr || at == nullptr || by == nullptr) return std::nullopt;
  return body_of(*body, *at, *by);
}

}  // namespace

sqlite::Result<std::optional<json::Value>> CollectionStore::line(std::string_view table,
                                                                 std::string_view id) {
  using Answer = std::optional<json::Value>;
  auto whole = db_.first("SELECT body, at, by FROM line WHERE tbl = ? AND id = ?",
                         {std::string(table), std::string(id)});
  if (!whole) return std::unexpected(std::move(whole.error()));
  if (*whole && (*whole)->size() == 3) {
    if (auto line = whole_line(**whole, 0)) return line;
  }

  // An identifier without a number has no row in any column table.
  if (table == "cards") {
    auto n = known_number(id);
    if (!n) return Answer();
    auto row = db_.first("SELECT family, created, trashed, extra, at, by FROM card WHERE n = ?", {*n});
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return Answer();
    return card_from_row(**row);
  }
  auto parts = column_parts(table, id);
  if (!parts) return Answer();
  auto first = known_number((*parts)[0]);
  auto second = known_number((*parts)[1]);
  if (!first || !second) return Answer();
  if (table == "values") {
    auto row =
        db_.first("SELECT v, j, extra, at, by FROM val WHERE card = ? AND field = ?", {*first, *second});
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return Answer();
    return value_from_row(**row, (*parts)[0], (*parts)[1]);
  }
  if (table == "listMembers") {
    auto row =
        db_.first("SELECT rank, extra, at, by FROM member WHERE list = ? AND card = ?", {*first, *second});
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return Answer();
    return member_from_row(**row, (*parts)[0], (*parts)[1]);
  }
  auto row = db_.first("SELECT text, rank, extra, at, by FROM item WHERE card = ? AND field = ? AND fp = ?",
                       {*first, *second, (*parts)[2]});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return Answer();
  return item_from_row(**row, (*parts)[0], (*parts)[1]);
}

sqlite::Result<NumbersByText> CollectionStore::line_counts() {
  NumbersByText counts;
  auto whole = db_.each_row("SELECT tbl, count(*) FROM line GROUP BY tbl", {},
                            [&](sqlite::Row& row) -> sqlite::Result<void> {
                              const auto* table = sqlite::as_text(row[0]);
                              auto n = sqlite::as_integer(row[1]);
                              if (table != nullptr && n) counts.index_or_insert(*table) += *n;
                              return {};
                            });
  if (!whole) return std::unexpected(std::move(whole.error()));
  for (auto [sql, table] : {std::pair{"SELECT count(*) FROM card", "cards"},
                            {"SELECT count(*) FROM val", "values"},
                            {"SELECT count(*) FROM item", "items"},
                            {"SELECT count(*) FROM member", "listMembers"}}) {
    auto row = db_.first(sql);
    if (!row) return std::unexpected(std::move(row.error()));
    std::int64_t n = 0;
    if (*row && !(*row)->empty()) n = sqlite::as_integer((**row)[0]).value_or(0);
    counts.index_or_insert(table) += n;
  }
  return counts;
}

}  // namespace quillex::store
