// The lines of a group of cards in bounded statements, and every line of the base read at one moment.

#include "store/card_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/number_memo.hpp"
#include "json/reader.hpp"

namespace quillex::store {

using model::lines::LineState;

namespace {

// The numbers cut into runs of at most `max_in_list`.
std::vector<std::span<const std::int64_t>> runs(std::span<const std::int64_t> numbers) {
  std::vector<std::span<const std::int64_t>> parts;
  for (std::size_t at = 0; at < numbers.size(); at += max_in_list)
    parts.push_back(numbers.subspan(at, std::min(max_in_list, numbers.size() - at)));
  return parts;
}

// "<column> IN (?, ...)" over the run, its numbers appended to the parameters.
std::string in_clause(std::string_view column, std::span<const std::int64_t> run,
                      std::vector<sqlite::Value>& params) {
  params.insert(params.end(), run.begin(), run.end());
  std::string clause(column);
  clause += " IN (";
  clause += placeholder_list(run.size());
  clause += ')';
  return clause;
}

// The card numbers, ascending and each once.
std::vector<std::int64_t> numbers_of(std::span<const StoredCard> cards) {
  std::vector<std::int64_t> numbers;
  for (const auto& card : cards) {
    if (card.number) numbers.push_back(*card.number);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

using Cell = sqlite::RowView::Cell;

// What `line_of` gives an element line for its rank: the column's real, else the member `extra` holds.
double element_rank(const Cell& rank, const Cell& extra) {
  if (rank.kind == Cell::Kind::real && std::isfinite(rank.real)) return rank.real;
  if (extra.kind != Cell::Kind::text) return 0;
  const auto members = json::decode(extra.text);
  const json::Value* found = members && members->is_object() ? members->find("rank") : nullptr;
  return found ? found->as_double().value_or(0) : 0;
}

}  // namespace

std::size_t member_list_limit(std::size_t cards) {
  return cards == 0 ? max_member_probes : max_member_probes / cards;
}

std::vector<Condition> member_conditions(std::span<const std::int64_t> cards,
                                         std::span<const std::int64_t> lists, std::size_t limit) {
  std::vector<Condition> reads;
  if (cards.empty() || lists.empty()) return reads;
  for (auto card_run : runs(cards)) {
    if (lists.size() > limit) {
      Condition read;
      read.clause = in_clause("card", card_run, read.params);
      reads.push_back(std::move(read));
      continue;
    }
    for (auto list_run : runs(lists)) {
      Condition read;
      read.clause = in_clause("list", list_run, read.params);
      read.clause += " AND ";
      read.clause += in_clause("card", card_run, read.params);
      reads.push_back(std::move(read));
    }
  }
  return reads;
}

sqlite::Result<LineState> CollectionStore::card_lines(std::span<const StoredCard> cards, bool only_cards) {
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  const std::vector<std::int64_t> numbers = numbers_of(cards);
  LineState state;
  if (numbers.empty()) return state;

  // Table by table, so that the state's tables come in the order cards, values, items, memberships.
  for (auto [reader, column] : {std::pair{&CollectionStore::cards_where, "n"},
                                {&CollectionStore::values_where, "card"},
                                {&CollectionStore::items_where, "card"}}) {
    for (auto run : runs(numbers)) {
      Condition condition;
      condition.clause = in_clause(column, run, condition.params);
      if (auto read = (this->*reader)(condition, state); !read)
        return std::unexpected(std::move(read.error()));
    }
    if (only_cards) return state;
  }

  // No index of `member` leads with `card`: probing its key per (list, card) pair beats a scan of the whole
  // table only while the pairs are few.
  const std::size_t limit = member_list_limit(numbers.size());
  auto lists = member_lists(limit + 1);
  if (!lists) return std::unexpected(std::move(lists.error()));
  for (const auto& condition : member_conditions(numbers, *lists, limit)) {
    if (auto read = members_where(condition, state); !read) return std::unexpected(std::move(read.error()));
  }
  return state;
}

namespace {

// A table's rows and the columns its walk reads: the values and the elements as `walk_value_row` and
// `walk_element_row` read them, the cards' heads as `visit_head_row` does.
struct TableRows {
  std::string_view table;
  std::string_view columns;
};
constexpr TableRows value_rows{"val", "card, field, v, j"};
constexpr TableRows element_rows{"item", "card, field, fp, text, rank, extra"};
constexpr TableRows head_rows{"card", "n, family, created, trashed"};

// "SELECT <columns> FROM <table> WHERE ".
std::string select_where(const TableRows& rows) {
  std::string sql = "SELECT ";
  sql += rows.columns;
  sql += " FROM ";
  sql += rows.table;
  sql += " WHERE ";
  return sql;
}

// "SELECT 1 FROM <table> WHERE <key> <bound> AND <visit>(<columns>) ORDER BY <key>": the rows in the key's
// order, their columns handed to the walk inside the step.
std::string in_step(const TableRows& rows, std::string_view key, std::string_view bound) {
  std::string sql = "SELECT 1 FROM ";
  sql += rows.table;
  sql += " WHERE ";
  sql += key;
  sql += bound;
  sql += " AND ";
  sql += sqlite::Database::row_visit_function;
  sql += '(';
  sql += rows.columns;
  sql += ") ORDER BY ";
  sql += key;
  return sql;
}

// The rows whose `key` stands in a range.
std::string range_in_step(const TableRows& rows, std::string_view key) {
  return in_step(rows, key, " BETWEEN ? AND ?");
}

// The rows from a `key` on, for a walk that ends itself at the first row past its range.
std::string from_in_step(const TableRows& rows, std::string_view key) { return in_step(rows, key, " >= ?"); }

}  // namespace

// A row whose card or field has no identifier is passed over, as `line_of` does; so is an element without a
// text fingerprint or text. False when the walk stops.
bool CollectionStore::walk_value_row(const sqlite::RowView& row, const FieldLineWalk& walk) const {
  const auto card = row.integer(0);
  const auto field = row.integer(1);
  const auto card_id = card ? uuid(*card) : std::nullopt;
  const auto field_id = field ? uuid(*field) : std::nullopt;
  if (!card_id || !field_id) return true;
  json::Value value = value_of(row, 2, 3);
  FieldLine line{FieldLine::Kind::value, *card_id, *field_id, &value, {}, 0, *card, *field};
  return walk(line);
}

bool CollectionStore::walk_element_row(const sqlite::RowView& row, const FieldLineWalk& walk) const {
  const auto card = row.integer(0);
  const auto field = row.integer(1);
  const auto card_id = card ? uuid(*card) : std::nullopt;
  const auto field_id = field ? uuid(*field) : std::nullopt;
  const auto text = row.text(3);
  if (!card_id || !field_id || !row.text(2) || !text) return true;
  FieldLine line{FieldLine::Kind::element,
                 *card_id,
                 *field_id,
                 nullptr,
                 *text,
                 element_rank(row.cell(4), row.cell(5)),
                 *card};
  return walk(line);
}

sqlite::Result<void> CollectionStore::each_field_line(std::span<const StoredCard> cards,
                                                      const FieldLineVisit& visit) {
  if (auto read = read_numbers(); !read) return read;
  const std::vector<std::int64_t> numbers = numbers_of(cards);
  const FieldLineWalk walk = [&](FieldLine& line) {
    visit(line);
    return true;
  };
  const auto values = [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    walk_value_row(row, walk);
    return {};
  };
  const auto elements = [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    walk_element_row(row, walk);
    return {};
  };
  for (auto [rows, each] : {std::pair{value_rows, sqlite::RowViewVisit(values)},
                            std::pair{element_rows, sqlite::RowViewVisit(elements)}}) {
    for (auto run : runs(numbers)) {
      std::vector<sqlite::Value> params;
      std::string sql = select_where(rows);
      sql += in_clause("card", run, params);
      if (auto read = db_.each_row_view(sql, params, each); !read) return read;
    }
  }
  return {};
}

sqlite::Result<void> CollectionStore::each_column_row(sqlite::Database& db, std::int64_t first,
                                                      std::int64_t last, const ColumnRowVisit& visit) const {
  const std::vector<sqlite::Value> from{first};
  // The rows of a card come one after another: whether it has an id is looked up once for them.
  std::optional<std::pair<std::int64_t, bool>> last_card;
  // The fields are few, and each card's rows name them again.
  NumberMemo<std::optional<std::string_view>> field_ids;
  // One row handed to every visit, its members set again for each: a row made anew would be cleared whole
  // at each of the millions of rows.
  ColumnRow line;
  // Every column of a row read in one call.
  std::array<Cell, 6> cells;
  // The scan ends at the first card past the range: every integer above `last`, and every text or blob
  // after them, as SQLite orders its cells (a card's column is never NULL). Passed over as
  // `walk_element_row` and `walk_value_row` pass them: a card or field that is no known number.
  const auto known = [&](const sqlite::RowView& row) {
    const Cell& card = cells[0];
    const Cell& field = cells[1];
    if (card.kind == Cell::Kind::integer
            ? card.integer > last
            : card.kind != Cell::Kind::real || card.real > static_cast<double>(last)) {
      row.end_walk();
      return false;
    }
    if (card.kind != Cell::Kind::integer || field.kind != Cell::Kind::integer) return false;
    if (!last_card || last_card->first != card.integer)
      last_card.emplace(card.integer, uuid(card.integer).has_value());
    const auto field_id = field_ids.of(field.integer, [&] { return uuid(field.integer); });
    if (!last_card->second || !field_id) return false;
    line.card = card.integer;
    line.field = field.integer;
    line.field_id = *field_id;
    return true;
  };
  const auto elements = [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    row.cells(std::span(cells).first(6));
    if (!known(row) || cells[2].kind != Cell::Kind::text || cells[3].kind != Cell::Kind::text) return {};
    line.kind = FieldLine::Kind::element;
    line.value = {};
    line.text = cells[3].text;
    line.rank = element_rank(cells[4], cells[5]);
    visit(line);
    return {};
  };
  const auto values = [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    row.cells(std::span(cells).first(4));
    if (!known(row)) return {};
    line.kind = FieldLine::Kind::value;
    line.value.read(cells[2], cells[2].kind == Cell::Kind::text && cells[3].kind == Cell::Kind::integer &&
                                  cells[3].integer == 1);
    line.text = {};
    line.rank = 0;
    visit(line);
    return {};
  };
  // Millions of rows for an export: each is read inside the step.
  for (auto [rows, each] : {std::pair{element_rows, sqlite::RowViewVisit(elements)},
                            std::pair{value_rows, sqlite::RowViewVisit(values)}}) {
    if (auto read = db.each_row_in_step(from_in_step(rows, "card"), from, each); !read) return read;
  }
  return {};
}

sqlite::Result<void> CollectionStore::each_card_head(std::span<const StoredCard> cards,
                                                     const CardHeadVisit& visit) {
  if (auto read = read_numbers(); !read) return read;
  const std::vector<std::int64_t> numbers = numbers_of(cards);
  const auto heads = [&](const sqlite::RowView& row) { return visit_head_row(row, visit); };
  for (auto run : runs(numbers)) {
    std::vector<sqlite::Value> params;
    std::string sql = select_where(head_rows);
    sql += in_clause("n", run, params);
    if (auto read = db_.each_row_view(sql, params, heads); !read) return read;
  }
  return {};
}

sqlite::Result<void> CollectionStore::each_card_head_by_number(sqlite::Database& db, std::size_t part,
                                                               std::size_t parts,
                                                               const CardHeadVisit& visit) const {
  const auto heads = [&](const sqlite::RowView& row) { return visit_head_row(row, visit); };
  // A card without an identifier number is passed over: the first part begins below every number, the last
  // ends above them all.
  const std::int64_t span =
      last_uuid_number_ / static_cast<std::int64_t>(std::max<std::size_t>(parts, 1)) + 1;
  const auto p = static_cast<std::int64_t>(part);
  const std::int64_t first = part == 0 ? std::numeric_limits<std::int64_t>::min() : p * span;
  const std::int64_t last = part + 1 >= parts ? std::numeric_limits<std::int64_t>::max() : (p + 1) * span - 1;
  const std::vector<sqlite::Value> range{first, last};
  return db.each_row_in_step(range_in_step(head_rows, "n"), range, heads);
}

// A row whose card has no identifier is passed over, and a family without one is none, as `line_of` has
// them.
sqlite::Result<void> CollectionStore::visit_head_row(const sqlite::RowView& row,
                                                     const CardHeadVisit& visit) const {
  const auto card = row.integer(0);
  const auto id = card ? uuid(*card) : std::nullopt;
  if (!id) return {};
  const auto family = row.integer(1);
  visit(CardHead{*id, family ? uuid(*family) : std::nullopt, row.text(2), row.text(3).has_value(), *card});
  return {};
}

}  // namespace quillex::store
