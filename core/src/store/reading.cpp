// The readers of lines wherever they are kept: one line, a table, every line, the rows of each column table.

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "json/json.hpp"
#include "store/collection_store.hpp"
#include "store/column_rows.hpp"
#include "store/column_tables.hpp"
#include "store/lines.hpp"

namespace quillex::store {

using column_tables::Table;
using model::lines::LineState;
using model::lines::Tombstone;

namespace {

// A reader's SELECT, restricted by the condition's clause when it has one.
sqlite::Result<void> read_where(sqlite::Database& db, std::string_view select, const Condition& condition,
                                const sqlite::RowVisit& visit) {
  if (condition.clause.empty()) return db.each_row(select, condition.params, visit);
  std::string sql(select);
  sql += " WHERE ";
  sql += condition.clause;
  return db.each_row(sql, condition.params, visit);
}

std::optional<Tombstone> tombstone_of(const sqlite::Value& at, const sqlite::Value& by,
                                      const sqlite::Value& final) {
  const auto* deleted_at = sqlite::as_text(at);
  const auto* deleted_by = sqlite::as_text(by);
  if (deleted_at == nullptr || deleted_by == nullptr) return std::nullopt;
  return Tombstone{*deleted_at, *deleted_by, sqlite::as_integer(final) == 1};
}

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

  // A key's row is found through each cut of its id; an identifier without a number has no row.
  return column_tables::with_table(
      table, sqlite::Result<Answer>(), [&]<const Table & T>() -> sqlite::Result<Answer> {
        sqlite::Result<Answer> found = Answer();
        column_rows::each_cut<T>(id, [&](const column_rows::Pieces<T>& pieces) {
          auto key = column_rows::key_values<T>(*this, pieces);
          if (!key) return true;
          auto row = db_.first(T.by_key, *key);
          if (!row) {
            found = std::unexpected(std::move(row.error()));
          } else if (*row) {
            found = Answer(column_rows::line_of<T>(*this, **row, pieces, nullptr, T.key_count));
          }
          return found && !*found;
        });
        return found;
      });
}

sqlite::Result<LineState::Lines> CollectionStore::table_lines(std::string_view table) {
  LineState::Lines lines;
  auto read = db_.each_row("SELECT id, body, at, by FROM line WHERE tbl = ?", {std::string(table)},
                           [&](sqlite::Row& row) -> sqlite::Result<void> {
                             const auto* id = sqlite::as_text(row[0]);
                             if (id == nullptr) return {};
                             if (auto line = whole_line(row, 1)) {
                               lines.insert(*id, std::make_shared<const json::Value>(std::move(*line)));
                             }
                             return {};
                           });
  if (!read) return std::unexpected(std::move(read.error()));
  return lines;
}

sqlite::Result<LineState> CollectionStore::whole_lines() {
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  LineState state;
  if (auto read = lines_where({}, state); !read) return std::unexpected(std::move(read.error()));
  return state;
}

sqlite::Result<void> CollectionStore::each_whole_line(const LineVisit& line) {
  if (auto read = read_numbers(); !read) return read;
  return visit_lines(db_, {}, line);
}

namespace {

// A visit that appends each line to a state of one connection's own: its ids go into that state's arenas,
// which the whole state takes over without a copy.
LineVisit appending_to(LineState& part) {
  return [&part](std::string_view table, std::string_view id, json::Value& line) -> sqlite::Result<void> {
    part.append_line(table, id, std::make_shared<const json::Value>(std::move(line)));
    return {};
  };
}

// The values are most of the lines: on several connections they are read in as many runs of card numbers,
// each in the order of the table's key, so that the runs one after another are the table in its order. One
// run of every value when the cards are too few to cut.
sqlite::Result<std::vector<Condition>> runs_of_values(sqlite::Database& db, std::size_t connections) {
  const std::string card(column_tables::values.column_name(column_tables::values.card));
  std::vector<Condition> runs{{}};
  auto bounds =
      db.first("SELECT min(" + card + "), max(" + card + ") FROM " + std::string(column_tables::values.name));
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  const auto low = *bounds && (*bounds)->size() == 2 ? sqlite::as_integer((**bounds)[0]) : std::nullopt;
  const auto high = *bounds && (*bounds)->size() == 2 ? sqlite::as_integer((**bounds)[1]) : std::nullopt;
  if (low && high && *high > *low) {
    runs.clear();
    const std::int64_t span = *high - *low + 1;
    const auto count = static_cast<std::int64_t>(connections);
    for (std::int64_t r = 0; r < count; ++r) {
      runs.push_back(
          {card + " >= ? AND " + card + " < ?", {*low + span * r / count, *low + span * (r + 1) / count}});
    }
  }
  return runs;
}

}  // namespace

sqlite::Result<LineState> CollectionStore::all_lines() {
  using Visit =
      sqlite::Result<void> (CollectionStore::*)(sqlite::Database&, const Condition&, const LineVisit&);
  LineState state;
  // On several connections: whole lines, cards, the values in as many runs of card numbers as there are
  // connections, items and members, each read into a state of its own and then appended in that order, the
  // order of `each_line`.
  std::vector<LineState> read;
  std::vector<std::pair<std::string, Tombstone>> tombstones;
  const TombstoneVisit keep_tombstone = [&tombstones](std::string_view table, std::string_view id,
                                                      Tombstone& tombstone) -> sqlite::Result<void> {
    tombstones.emplace_back(LineState::key(table, id), std::move(tombstone));
    return {};
  };
  const auto first = [&](sqlite::Database& db,
                         std::size_t connections) -> sqlite::Result<std::vector<ConnectionRead>> {
    if (auto numbers = read_numbers(); !numbers) return std::unexpected(std::move(numbers.error()));
    std::vector<ConnectionRead> reads;
    if (connections == 1) {
      // Each line's key comes once but for a repeat the state settles: the lines are appended, their ids
      // indexed together.
      const LineVisit put = [&state](std::string_view table, std::string_view id,
                                     json::Value& line) -> sqlite::Result<void> {
        state.append_line(table, id, std::make_shared<const json::Value>(std::move(line)));
        return {};
      };
      reads.push_back(
          [this, put, &keep_tombstone](sqlite::Database&) { return each_line(put, keep_tombstone); });
      return reads;
    }
    auto runs = runs_of_values(db, connections);
    if (!runs) return std::unexpected(std::move(runs.error()));
    const std::vector<Condition>& value_runs = *runs;
    read.resize(4 + value_runs.size());
    const auto reading = [&](Visit visit, LineState& into, Condition condition) {
      reads.push_back([this, visit, &into, condition = std::move(condition)](sqlite::Database& on) {
        return (this->*visit)(on, condition, appending_to(into));
      });
    };
    // The largest first, so that the others fill in beside them.
    for (std::size_t r = 0; r < value_runs.size(); ++r)
      reading(&CollectionStore::visit_rows<column_tables::values>, read[2 + r], value_runs[r]);
    reading(&CollectionStore::visit_lines, read[0], {});
    reading(&CollectionStore::visit_rows<column_tables::cards>, read[1], {});
    reading(&CollectionStore::visit_rows<column_tables::items>, read[2 + value_runs.size()], {});
    reading(&CollectionStore::visit_rows<column_tables::list_members>, read[3 + value_runs.size()], {});
    reads.push_back(
        [this, &keep_tombstone](sqlite::Database& on) { return visit_tombstones(on, {}, keep_tombstone); });
    return reads;
  };
  if (auto done = read_at_one_moment(first, false); !done) return std::unexpected(std::move(done.error()));
  for (LineState& part : read) state.append_state(std::move(part));
  for (auto& [key, tombstone] : tombstones) state.tombstones.insert(key, std::move(tombstone));
  state.settle();
  return state;
}

sqlite::Result<void> CollectionStore::in_read_transaction(const std::function<sqlite::Result<void>()>& walk) {
  // A walk takes several statements: one read transaction keeps another connection's write from landing
  // between them, so the lines are those of one moment.
  const bool own_transaction = !db_.in_transaction();
  if (own_transaction) {
    if (auto begun = db_.execute("BEGIN"); !begun) return begun;
  }
  auto walked = walk();
  if (own_transaction) (void)db_.execute(walked ? "COMMIT" : "ROLLBACK");
  return walked;
}

sqlite::Result<void> CollectionStore::each_line(const LineVisit& line, const TombstoneVisit& tombstone) {
  return in_read_transaction([&]() -> sqlite::Result<void> {
    if (auto read = read_numbers(); !read) return read;
    for (auto reader : {&CollectionStore::visit_lines, &CollectionStore::visit_rows<column_tables::cards>,
                        &CollectionStore::visit_rows<column_tables::values>,
                        &CollectionStore::visit_rows<column_tables::items>,
                        &CollectionStore::visit_rows<column_tables::list_members>}) {
      if (auto read = (this->*reader)(db_, {}, line); !read) return read;
    }
    return visit_tombstones(db_, {}, tombstone);
  });
}

namespace {

// A visit that puts each line into the state.
LineVisit putting_into(LineState& into) {
  return [&into](std::string_view table, std::string_view id, json::Value& line) -> sqlite::Result<void> {
    into.put(table, id, std::move(line));
    return {};
  };
}

}  // namespace

sqlite::Result<void> CollectionStore::cards_where(const Condition& condition, LineState& into) {
  return visit_rows<column_tables::cards>(db_, condition, putting_into(into));
}

sqlite::Result<void> CollectionStore::values_where(const Condition& condition, LineState& into) {
  return visit_rows<column_tables::values>(db_, condition, putting_into(into));
}

sqlite::Result<void> CollectionStore::items_where(const Condition& condition, LineState& into) {
  return visit_rows<column_tables::items>(db_, condition, putting_into(into));
}

sqlite::Result<void> CollectionStore::members_where(const Condition& condition, LineState& into) {
  return visit_rows<column_tables::list_members>(db_, condition, putting_into(into));
}

sqlite::Result<void> CollectionStore::lines_where(const Condition& condition, LineState& into) {
  return visit_lines(db_, condition, putting_into(into));
}

sqlite::Result<void> CollectionStore::tombstones_where(const Condition& condition, LineState& into) {
  return visit_tombstones(db_, condition,
                          [&](std::string_view table, std::string_view id, Tombstone& tombstone) {
                            into.tombstones.insert(LineState::key(table, id), std::move(tombstone));
                            return sqlite::Result<void>();
                          });
}

sqlite::Result<std::optional<Tombstone>> CollectionStore::tombstone(std::string_view table,
                                                                    std::string_view id) {
  auto row = db_.first("SELECT at, by, final FROM tombstone WHERE tbl = ? AND id = ?",
                       {std::string(table), std::string(id)});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->size() != 3) return std::optional<Tombstone>();
  return tombstone_of((**row)[0], (**row)[1], (**row)[2]);
}

sqlite::Result<std::vector<StoredCard>> CollectionStore::numbered_cards() { return numbered_in(false); }

sqlite::Result<std::vector<StoredCard>> CollectionStore::numbered_card_rows() { return numbered_in(true); }

sqlite::Result<std::vector<StoredCard>> CollectionStore::numbered_in(bool card_rows_only) {
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));
  std::vector<std::int64_t> numbers;
  for (const Table* table : column_tables::all) {
    if (card_rows_only && table->lines != model::tables::cards) continue;
    auto read = db_.each_row_view(table->cards, {}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
      if (auto n = row.integer(0)) numbers.push_back(*n);
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // One table walked by its key gives its numbers in order already.
  if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // The ids as views of the map's texts, in the order of their numbers, then sorted as small keys of their
  // first sixteen bytes beside their place, which settle most comparisons without reading the texts; equal
  // ids keep the order of their numbers. Each id is then copied once, into its place.
  std::vector<std::pair<std::string_view, std::int64_t>> numbered;
  numbered.reserve(numbers.size());
  for (auto n : numbers) {
    if (auto id = uuid(n)) numbered.emplace_back(*id, n);
  }
  struct Key {
    std::uint64_t head;
    std::uint64_t next;
    std::size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(numbered.size());
  for (std::size_t at = 0; at < numbered.size(); ++at) {
    // Big-endian, so that the words compare as the bytes do; a shorter id ends in zeros.
    const std::string_view id = numbered[at].first;
    std::uint64_t words[2] = {0, 0};
    for (std::size_t k = 0; k < 16; ++k)
      words[k / 8] = (words[k / 8] << 8) | (k < id.size() ? static_cast<unsigned char>(id[k]) : 0U);
    keys.push_back({words[0], words[1], at});
  }
  const auto before = [&numbered](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    if (const int c = numbered[a.at].first.compare(numbered[b.at].first); c != 0) return c < 0;
    return a.at < b.at;
  };
  // Ids given in the order of their numbers are often in their own order already: checked first.
  if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
  std::vector<StoredCard> cards;
  cards.reserve(keys.size());
  for (const Key& key : keys) {
    const auto& [id, n] = numbered[key.at];
    cards.push_back(StoredCard{n, std::string(id)});
  }
  return cards;
}

sqlite::Result<std::vector<StoredCard>> CollectionStore::stored_cards() {
  auto numbered = numbered_cards();
  if (!numbered) return numbered;
  std::vector<StoredCard> cards = std::move(*numbered);
  std::unordered_set<std::string> listed;
  for (const StoredCard& card : cards) listed.insert(card.id);
  // The whole lines are only looked at, one at a time, never gathered.
  auto read = visit_lines(
      db_, {}, [&](std::string_view table, std::string_view id, json::Value& line) -> sqlite::Result<void> {
        auto card = card_of(table, id, line);
        if (card && listed.insert(*card).second) cards.push_back(StoredCard{std::nullopt, std::move(*card)});
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  // Ids given in the order of their numbers are often in their own order already: checked first.
  const auto by_id = [](const StoredCard& a, const StoredCard& b) { return a.id < b.id; };
  if (!std::is_sorted(cards.begin(), cards.end(), by_id)) std::stable_sort(cards.begin(), cards.end(), by_id);
  return cards;
}

template <const Table& T>
sqlite::Result<void> CollectionStore::visit_rows(sqlite::Database& db, const Condition& condition,
                                                 const LineVisit& visit) {
  std::string id;
  InstantText instants;
  return read_where(db, T.select, condition, [&](sqlite::Row& row) -> sqlite::Result<void> {
    auto pieces = column_rows::pieces_of<T>(*this, row);
    if (!pieces) return {};
    auto line = column_rows::line_of<T>(*this, row, *pieces, &instants);
    return visit(T.lines, column_rows::id_of<T>(id, *pieces), line);
  });
}

sqlite::Result<void> CollectionStore::visit_lines(sqlite::Database& db, const Condition& condition,
                                                  const LineVisit& visit) {
  return read_where(db, "SELECT tbl, id, body, at, by FROM line", condition,
                    [&](sqlite::Row& row) -> sqlite::Result<void> {
                      const auto* table = sqlite::as_text(row[0]);
                      const auto* id = sqlite::as_text(row[1]);
                      if (table == nullptr || id == nullptr) return {};
                      if (auto line = whole_line(row, 2)) return visit(*table, *id, *line);
                      return {};
                    });
}

sqlite::Result<void> CollectionStore::visit_tombstones(sqlite::Database& db, const Condition& condition,
                                                       const TombstoneVisit& visit) {
  return read_where(db, "SELECT tbl, id, at, by, final FROM tombstone", condition,
                    [&](sqlite::Row& row) -> sqlite::Result<void> {
                      const auto* table = sqlite::as_text(row[0]);
                      const auto* id = sqlite::as_text(row[1]);
                      auto tombstone = tombstone_of(row[2], row[3], row[4]);
                      if (table == nullptr || id == nullptr || !tombstone) return {};
                      return visit(*table, *id, *tombstone);
                    });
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
  for (const Table* table : column_tables::all) {
    auto row = db_.first(table->count);
    if (!row) return std::unexpected(std::move(row.error()));
    std::int64_t n = 0;
    if (*row && !(*row)->empty()) n = sqlite::as_integer((**row)[0]).value_or(0);
    counts.index_or_insert(table->lines) += n;
  }
  return counts;
}

namespace {

// A key's bound values as JSON: an array of them, or the value alone for a key of one column.
template <std::size_t N>
void append_bound_key(std::string& list, const std::array<sqlite::Value, N>& key) {
  list += list.size() > 1 ? "," : "";
  if (N > 1) list += '[';
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) list += ',';
    if (const auto number = sqlite::as_integer(key[k]))
      list += std::to_string(*number);
    else if (const auto* text = sqlite::as_text(key[k]))
      list += json::canonical(json::Value(*text));
  }
  if (N > 1) list += ']';
}

// "(card, field) IN (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?))".
template <const column_tables::Table& T>
std::string keys_in_json_list() {
  std::string clause = "(" + std::string(T.keys.text()) + ") IN (SELECT ";
  if (T.key_count == 1) return clause + "value FROM json_each(?))";
  for (std::size_t k = 0; k < T.key_count; ++k)
    clause += (k > 0 ? ", " : "") + std::string("json_extract(value, '$[") + std::to_string(k) + "]')";
  return clause + " FROM json_each(?))";
}

// The rows of these keys: a change of one line, as an edit makes, is read by its key alone, with no list
// to take apart.
template <const column_tables::Table& T>
Condition keys_condition(const std::vector<std::array<sqlite::Value, T.key_count>>& keys) {
  if (keys.size() == 1) {
    std::string clause = "(" + std::string(T.keys.text()) + ") = (";
    for (std::size_t k = 0; k < T.key_count; ++k) clause += k > 0 ? ", ?" : "?";
    return {clause + ")", {keys[0].begin(), keys[0].end()}};
  }
  std::string list = "[";
  for (const auto& key : keys) append_bound_key(list, key);
  return {keys_in_json_list<T>(), {list + "]"}};
}

}  // namespace

sqlite::Result<std::vector<copy::LineVersion>> CollectionStore::versions(
    std::string_view table, std::span<const std::string_view> ids) {
  std::vector<copy::LineVersion> found(ids.size());
  std::vector<bool> settled(ids.size(), false);
  std::unordered_map<std::string_view, std::size_t> place;
  for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
  const auto at = [&](std::string_view t, std::string_view id) -> std::optional<std::size_t> {
    const auto known = t == table ? place.find(id) : place.end();
    if (known == place.end() || settled[known->second]) return std::nullopt;
    settled[known->second] = true;
    return known->second;
  };

  // As `version` looks: a tombstone first, then a line kept whole, then a row of the column table. A table
  // without tombstones, or without lines kept whole, is not searched for each id.
  // Inside a write transaction, what it already knows of the table, which its writes then ask again.
  const auto holds_any = [&](Kept where, std::string_view sql) -> sqlite::Result<bool> {
    if (writing_) return may_hold(where, table);
    auto row = db_.first(sql, {std::string(table)});
    if (!row) return std::unexpected(std::move(row.error()));
    return row->has_value();
  };
  const Condition listed{"tbl = ? AND id IN (SELECT value FROM json_each(?))",
                         {std::string(table), json_id_list(ids)}};
  auto deletions = holds_any(Kept::deleted, "SELECT 1 FROM tombstone WHERE tbl = ? LIMIT 1");
  if (!deletions) return std::unexpected(std::move(deletions.error()));
  if (*deletions) {
    auto tombstones = visit_tombstones(
        db_, listed,
        [&](std::string_view t, std::string_view id, Tombstone& tombstone) -> sqlite::Result<void> {
          if (const auto i = at(t, id)) found[*i] = copy::LineVersion(std::move(tombstone));
          return {};
        });
    if (!tombstones) return std::unexpected(std::move(tombstones.error()));
  }
  auto kept_whole = holds_any(Kept::whole, "SELECT 1 FROM line WHERE tbl = ? LIMIT 1");
  if (!kept_whole) return std::unexpected(std::move(kept_whole.error()));
  if (*kept_whole) {
    auto whole = visit_lines(
        db_, listed, [&](std::string_view t, std::string_view id, json::Value& line) -> sqlite::Result<void> {
          if (const auto i = at(t, id)) found[*i] = copy::LineVersion::line(std::move(line));
          return {};
        });
    if (!whole) return std::unexpected(std::move(whole.error()));
  }

  auto rows = column_tables::with_table(
      table, sqlite::Result<void>(), [&]<const column_tables::Table & T>() -> sqlite::Result<void> {
        std::vector<std::array<sqlite::Value, T.key_count>> keys;
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (settled[i]) continue;
          int cuts = 0;
          std::optional<column_rows::Pieces<T>> only;
          column_rows::each_cut<T>(ids[i], [&](const column_rows::Pieces<T>& pieces) {
            only = pieces;
            return ++cuts < 2;
          });
          if (cuts > 1) {
            // Identifiers that hold dots cut several ways: the key's own reading settles which row it is.
            auto one = version(table, ids[i]);
            if (!one) return std::unexpected(std::move(one.error()));
            found[i] = std::move(*one);
            settled[i] = true;
          } else if (only) {
            if (auto key = column_rows::key_values<T>(*this, *only)) keys.push_back(std::move(*key));
          }
        }
        if (keys.empty()) return {};
        return visit_rows<T>(
            db_, keys_condition<T>(keys),
            [&](std::string_view t, std::string_view id, json::Value& line) -> sqlite::Result<void> {
              if (const auto i = at(t, id)) found[*i] = copy::LineVersion::line(std::move(line));
              return {};
            });
      });
  if (!rows) return std::unexpected(std::move(rows.error()));
  return found;
}

}  // namespace quillex::store
