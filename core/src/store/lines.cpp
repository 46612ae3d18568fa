// Lines into the store and back: a line put whole or into its column table, a tombstone, a removal.

#include "store/lines.hpp"

#include <algorithm>
#include <cmath>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "model/tables.hpp"
#include "model/text_line.hpp"
#include "platform_text/numbers.hpp"
#include "store/collection_store.hpp"
#include "store/column_rows.hpp"
#include "store/column_tables.hpp"

namespace quillex::store {

namespace {

constexpr std::string_view updated_at = "updatedAt";
constexpr std::string_view updated_by = "updatedBy";

using column_tables::Holds;
using column_tables::Need;
using column_tables::Table;
using platform_text::decimal;

// The members of a line as the writer into columns reads them, from its JSON object or from its packed form:
// for one name, the first member under it, as the object keeps it.
enum class Found { absent, fits, unfit };

// A member that a text or an identifier column holds: a text, else unfit.
Found member_text(const json::Object& line, std::string_view name, std::string_view& text) {
  const auto it = line.find(name);
  if (it == line.end()) return Found::absent;
  const std::string* held = it->second.as_string();
  if (held == nullptr) return Found::unfit;
  text = *held;
  return Found::fits;
}
Found member_text(const model::lines::PackedLines::Line& line, std::string_view name,
                  std::string_view& text) {
  const auto m = line.find(name);
  if (!m) return Found::absent;
  const auto held = line.text(*m);
  if (!held) return Found::unfit;
  text = *held;
  return Found::fits;
}

// A rank: a number, else unfit; the cell NULL for a number that no double gives.
Found member_rank(const json::Object& line, std::string_view name, sqlite::Value& cell) {
  const auto it = line.find(name);
  if (it == line.end()) return Found::absent;
  if (!it->second.is_number()) return Found::unfit;
  if (auto rank = it->second.as_double()) cell = *rank;
  return Found::fits;
}
Found member_rank(const model::lines::PackedLines::Line& line, std::string_view name, sqlite::Value& cell) {
  const auto m = line.find(name);
  if (!m) return Found::absent;
  std::optional<double> rank;
  if (const auto whole = line.number(*m)) {
    rank = json::Value(*whole).as_double();
  } else if (const json::Value* held = line.held(*m); held && held->is_number()) {
    rank = held->as_double();
  } else {
    return Found::unfit;
  }
  if (rank) cell = *rank;
  return Found::fits;
}

// A value as `stored` keeps it.
std::optional<std::pair<sqlite::Value, bool>> member_value(const json::Object& line, std::string_view name) {
  const auto it = line.find(name);
  if (it == line.end()) return std::nullopt;
  return stored(it->second);
}
std::optional<std::pair<sqlite::Value, bool>> member_value(const model::lines::PackedLines::Line& line,
                                                           std::string_view name) {
  const auto m = line.find(name);
  if (!m) return std::nullopt;
  if (const auto text = line.text(*m)) return std::pair<sqlite::Value, bool>{std::string(*text), false};
  if (const json::Value* held = line.held(*m)) return stored(*held);
  return stored(line.value(*m));
}

template <const Table& T>
bool has_column(std::string_view key) {
  for (const auto& member : T.member_list())
    if (key == member.name) return true;
  return false;
}

// The canonical JSON of the members that have no column of their own, or NULL when none is left.
template <const Table& T>
sqlite::Value extra_text(const json::Object& line) {
  json::Object rest;
  for (const auto& [key, value] : line) {
    if (!has_column<T>(key)) rest.emplace(key, value);
  }
  if (rest.empty()) return sqlite::Null{};
  return json::canonical(json::Value(std::move(rest)));
}
template <const Table& T>
sqlite::Value extra_text(const model::lines::PackedLines::Line& line) {
  json::Object::Members rest;
  for (std::size_t m = 0; m < line.size(); ++m) {
    if (!has_column<T>(line.key(m))) rest.emplace_back(line.key(m), line.value(m));
  }
  if (rest.empty()) return sqlite::Null{};
  return json::canonical(json::Value(json::Object::from_members(std::move(rest))));
}

// A line's row for its table: every cell in the order of the columns, the identifiers still as their texts
// (borrowed from the id and the line) until the whole line is known to fit.
template <const Table& T>
struct LineRow {
  std::array<sqlite::Value, T.column_count> cells;
  std::array<std::optional<std::string_view>, T.column_count> identifiers;
};

// Fills the row of the line (its JSON object or its packed form), its key's pieces given, with its mark
// (at, by); false when the line does not fit the table's columns: a member missing though required, or not
// of its column's kind. Numbers nothing: every test comes before the first identifier is numbered, so that a
// line that does not fit numbers none.
template <const Table& T, class Line>
bool fill_row(LineRow<T>& row, const std::array<std::string_view, T.key_count>& pieces, const Line& line,
              std::int64_t at, std::int64_t by) {
  return column_tables::each_index<T.column_count>([&](auto c) {
    constexpr Holds holds = T.holds(c);
    constexpr std::size_t m = T.member_of(c);
    sqlite::Value& cell = row.cells[c];
    if constexpr (c < T.key_count) {
      // A key's member names the same piece as the id.
      if constexpr (m < T.member_count) {
        std::string_view text;
        if (member_text(line, T.members[m].name, text) != Found::fits || text != pieces[c]) return false;
      }
      if constexpr (holds == Holds::identifier) {
        row.identifiers[c] = pieces[c];
      } else {
        cell = std::string(pieces[c]);
      }
    } else if constexpr (holds == Holds::identifier || holds == Holds::text) {
      std::string_view text;
      const Found found = member_text(line, T.members[m].name, text);
      if (found != Found::fits) return found == Found::absent && T.members[m].need == Need::optional;
      if constexpr (holds == Holds::identifier) {
        row.identifiers[c] = text;
      } else {
        cell = std::string(text);
      }
    } else if constexpr (holds == Holds::rank) {
      const Found found = member_rank(line, T.members[m].name, cell);
      return found == Found::fits || (found == Found::absent && T.members[m].need == Need::optional);
    } else if constexpr (holds == Holds::value) {
      auto value = member_value(line, T.members[m].name);
      if (!value) return false;
      cell = std::move(value->first);
      row.cells[c + 1] = std::int64_t{value->second ? 1 : 0};
    } else if constexpr (holds == Holds::is_json) {
      // Written with its value.
    } else if constexpr (holds == Holds::extra) {
      cell = extra_text<T>(line);
    } else if constexpr (holds == Holds::instant) {
      cell = at;
    } else {
      static_assert(holds == Holds::device);
      cell = by;
    }
    return true;
  });
}

// Each identifier of the row replaced by its number, given when it has none, in the order of the columns. An
// optional identifier that is missing stays NULL.
template <const Table& T>
sqlite::Result<void> number_identifiers(CollectionStore& store, LineRow<T>& row) {
  sqlite::Result<void> numbered;
  column_tables::each_index<T.column_count>([&](auto c) {
    if constexpr (T.holds(c) == Holds::identifier) {
      if (!row.identifiers[c]) return true;
      auto n = store.number(*row.identifiers[c]);
      if (!n) {
        numbered = std::unexpected(std::move(n.error()));
        return false;
      }
      row.cells[c] = *n;
    }
    return true;
  });
  return numbered;
}

// Removes the rows of the key's cuts, but the one at `kept` (none: every cut). An identifier without a
// number has no row, so a cut of one runs no statement.
template <const Table& T>
sqlite::Result<void> remove_cuts(CollectionStore& store, std::string_view id,
                                 std::optional<std::size_t> kept) {
  sqlite::Result<void> removed;
  std::size_t at = 0;
  column_rows::each_cut<T>(id, [&](const column_rows::Pieces<T>& pieces) {
    if (at++ == kept) return true;
    if (auto key = column_rows::key_values<T>(store, pieces)) removed = store.db().run(T.remove, *key);
    return removed.has_value();
  });
  return removed;
}

// Writes the line into the table's row when it fits, with its mark (at, by), in place of the row of the same
// key, and removes the rows of the key's other cuts: true when it was written.
template <const Table& T, class Line>
sqlite::Result<bool> put_row(CollectionStore& store, std::string_view id, const Line& line, std::int64_t at,
                             std::int64_t by) {
  // The pieces of the key: the id itself, or the cut of the id whose pieces the line's own key members
  // name. Identifiers may hold dots ("csv-1.2" is a field of an imported table), so the id alone does not
  // say where a piece ends; the members do, and the readers find the row again through every cut.
  std::optional<LineRow<T>> filled;
  std::size_t cut = 0;
  column_rows::each_cut<T>(id, [&](const column_rows::Pieces<T>& pieces) {
    LineRow<T> row;
    if (!fill_row<T>(row, pieces, line, at, by)) {
      ++cut;
      return true;
    }
    filled = std::move(row);
    return false;
  });
  if (!filled) return false;
  if (auto removed = remove_cuts<T>(store, id, cut); !removed)
    return std::unexpected(std::move(removed.error()));
  if (auto numbered = number_identifiers<T>(store, *filled); !numbered)
    return std::unexpected(std::move(numbered.error()));
  if (auto put = store.db().run(T.replace, filled->cells); !put)
    return std::unexpected(std::move(put.error()));
  return true;
}

// Writes the line marked (at, by) into its column table when it fits, as `put_row` does: false when it
// does not, or when its mark's instant is no instant.
template <class Line>
sqlite::Result<bool> put_marked_in_columns(CollectionStore& store, std::string_view table,
                                           std::string_view id, const Line& line, std::string_view at,
                                           std::string_view by) {
  const auto instant = instant::milliseconds(at);
  if (!instant) return false;
  // Every line with a good mark numbers its device, even one then kept whole.
  auto device = store.device_number(by);
  if (!device) return std::unexpected(std::move(device.error()));
  return column_tables::with_table(table, sqlite::Result<bool>(false), [&]<const Table & T>() {
    return put_row<T>(store, id, line, *instant, *device);
  });
}

// The mark of a packed line: its first "updatedAt" and "updatedBy", when both are texts.
std::optional<std::pair<std::string_view, std::string_view>> packed_mark(
    const model::lines::PackedLines::Line& line) {
  std::string_view at, by;
  if (member_text(line, updated_at, at) != Found::fits || member_text(line, updated_by, by) != Found::fits)
    return std::nullopt;
  return std::pair{at, by};
}

// The depth of a packed line as `json::depth` counts the depth of its JSON object.
std::size_t packed_depth(const model::lines::PackedLines::Line& line) {
  std::size_t deepest = 0;
  for (std::size_t m = 0; m < line.size(); ++m)
    if (const json::Value* held = line.held(m)) deepest = std::max(deepest, json::depth(*held));
  return deepest + 1;
}

}  // namespace

json::Object column_rows::extra_of(const sqlite::Value& extra, std::size_t members) {
  if (const auto* text = sqlite::as_text(extra)) {
    if (auto value = json::decode(*text); value && value->is_object()) return std::move(*value->as_object());
  }
  json::Object line;
  line.reserve(members);
  return line;
}

std::optional<json::Value> column_rows::text_of(const sqlite::Value& column) {
  if (const auto* text = sqlite::as_text(column)) return json::Value(*text);
  return std::nullopt;
}

std::pair<sqlite::Value, bool> stored(const json::Value& value) {
  if (const auto* number = value.as_number()) return {number->to_double(), false};
  if (const auto* text = value.as_string()) return {*text, false};
  return {json::canonical(value), true};
}

json::Value value_of(const sqlite::Value& value, bool j) {
  if (auto n = sqlite::as_integer(value)) return json::Value(static_cast<double>(*n));
  if (auto real = sqlite::as_real(value)) return json::try_number(*real).value_or(json::Value());
  if (const auto* text = sqlite::as_text(value)) {
    if (j) {
      if (auto parsed = json::decode(*text)) return std::move(*parsed);
    }
    return json::Value(*text);
  }
  return json::Value();
}

json::Value value_of(const sqlite::RowView& row, int value, int j) {
  return StoredValue::of(row, value, j).value();
}

void StoredValue::read(const sqlite::RowView& row, int value, int j) {
  const sqlite::RowView::Cell cell = row.cell(value);
  read(cell, cell.kind == sqlite::RowView::Cell::Kind::text && row.integer(j) == 1);
}

void StoredValue::read(const sqlite::RowView::Cell& cell, bool j) {
  using Cell = sqlite::RowView::Cell;
  kind = Kind::null;
  number = 0;
  text = {};
  switch (cell.kind) {
    case Cell::Kind::integer:
      kind = Kind::number;
      number = static_cast<double>(cell.integer);
      break;
    case Cell::Kind::real:
      if (std::isfinite(cell.real)) {
        kind = Kind::number;
        number = cell.real;
      }
      break;
    case Cell::Kind::text:
      kind = j ? Kind::json : Kind::text;
      text = cell.text;
      break;
    case Cell::Kind::other:
      break;
  }
}

json::Value StoredValue::value() const {
  switch (kind) {
    case Kind::null:
      return json::Value();
    case Kind::number:
      return json::Value(number);
    case Kind::json:
      if (auto parsed = json::decode(text)) return std::move(*parsed);
      break;
    case Kind::text:
      break;
  }
  return json::Value(std::string(text));
}

std::optional<double> rank_of(const json::Object& line) {
  auto it = line.find("rank");
  if (it == line.end()) return std::nullopt;
  return it->second.as_double();
}

void visit_card_head(std::string_view table, std::string_view id, const json::Value& line,
                     const CardHeadVisit& visit) {
  if (table != model::tables::cards) return;
  const auto text = [&](std::string_view key) -> std::optional<std::string_view> {
    const json::Value* member = line.find(key);
    const std::string* found = member ? member->as_string() : nullptr;
    return found ? std::optional<std::string_view>(*found) : std::nullopt;
  };
  visit(CardHead{id, text("familyId"), text("createdAt"), text("trashedAt").has_value()});
}

void visit_field_line(std::string_view table, const json::Value& line, const FieldLineVisit& visit) {
  const auto text = [&](std::string_view key) -> const std::string* {
    const json::Value* member = line.find(key);
    return member ? member->as_string() : nullptr;
  };
  const std::string* card = text("cardId");
  const std::string* field = text("fieldId");
  if (!card || !field) return;
  if (table == model::tables::values) {
    const json::Value* value = line.find("value");
    if (!value) return;
    json::Value copy = *value;
    FieldLine seen{FieldLine::Kind::value, *card, *field, &copy};
    visit(seen);
  } else if (table == model::tables::items) {
    const std::string* element = text("text");
    if (!element) return;
    const json::Value* rank = line.find("rank");
    FieldLine seen{
        FieldLine::Kind::element, *card, *field, nullptr, *element, rank ? rank->as_double().value_or(0) : 0};
    visit(seen);
  }
}

void set_or_remove(json::Object& object, std::string_view key, std::optional<json::Value> value) {
  if (value) {
    // A key after every member, as the readers' keys come to a line without `extra`, is appended.
    object.insert_or_assign(key, std::move(*value));
    return;
  }
  if (auto it = object.find(key); it != object.end()) object.erase(it);
}

const std::string& InstantText::of(std::int64_t milliseconds) {
  if (milliseconds_ != milliseconds) {
    milliseconds_ = milliseconds;
    text_ = instant::text(milliseconds);
  }
  return text_;
}

std::string_view joined(std::string& buffer, std::string_view a, std::string_view b,
                        std::optional<std::string_view> c) {
  buffer.assign(a);
  buffer += '.';
  buffer += b;
  if (c) {
    buffer += '.';
    buffer += *c;
  }
  return buffer;
}

std::vector<std::string> id_parts(std::string_view id, std::optional<std::size_t> limit) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= id.size()) {
    if (limit && parts.size() == *limit) {
      if (at < id.size()) parts.emplace_back(id.substr(at));
      break;
    }
    auto dot = id.find('.', at);
    auto end = dot == std::string_view::npos ? id.size() : dot;
    if (end > at) parts.emplace_back(id.substr(at, end - at));
    if (dot == std::string_view::npos) break;
    // After the last piece taken, the rest begins past the dot that ends it.
    at = dot + 1;
  }
  return parts;
}

std::optional<std::vector<std::string>> column_parts(std::string_view table, std::string_view id) {
  // Only a key of several pieces is cut.
  const Table* columns = column_tables::of(table);
  if (columns == nullptr || columns->key_count < 2) return std::nullopt;
  const std::size_t count = columns->key_count;
  // A last piece of text takes the rest of the id, dots and all.
  const bool text_last = columns->holds(count - 1) == Holds::text;
  std::vector<std::string> parts = text_last ? id_parts(id, count - 1) : id_parts(id);
  if (parts.size() != count) return std::nullopt;
  std::string joined = parts[0];
  for (std::size_t i = 1; i < count; ++i) {
    joined += '.';
    joined += parts[i];
  }
  if (joined != id) return std::nullopt;
  return parts;
}

std::vector<ColumnSplit> column_splits(std::string_view table, std::string_view id) {
  std::vector<ColumnSplit> splits;
  const Table* columns = column_tables::of(table);
  if (columns == nullptr || columns->key_count < 2) return splits;
  const bool three = columns->key_count == 3;
  for (auto dot = id.find('.'); dot != std::string_view::npos; dot = id.find('.', dot + 1)) {
    auto first = id.substr(0, dot);
    auto rest = id.substr(dot + 1);
    if (!three) {
      splits.push_back({first, rest, {}});
      continue;
    }
    for (auto second = rest.find('.'); second != std::string_view::npos;
         second = rest.find('.', second + 1)) {
      splits.push_back({first, rest.substr(0, second), rest.substr(second + 1)});
    }
  }
  return splits;
}

std::optional<json::Value> body_of(std::string_view body, std::string_view at, std::string_view by) {
  auto value = json::decode(body);
  if (!value || !value->is_object()) return std::nullopt;
  auto& members = *value->as_object();
  set_or_remove(members, updated_at, json::Value(at));
  set_or_remove(members, updated_by, json::Value(by));
  return value;
}

std::optional<std::string> card_of(std::string_view table, std::string_view id, const json::Value& line) {
  if (table == model::tables::cards) return std::string(id);
  return json::text_at(line, "cardId");
}

std::vector<std::string> placeholders(std::size_t n) { return std::vector<std::string>(n, "?"); }

std::string placeholder_list(std::size_t n) {
  std::string list;
  list.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) list += i == 0 ? "?" : ", ?";
  return list;
}

std::vector<sqlite::Value> integer_parameters(std::span<const std::int64_t> numbers) {
  return std::vector<sqlite::Value>(numbers.begin(), numbers.end());
}

std::string json_id_list(std::span<const std::string_view> texts) {
  std::string list = "[";
  for (std::string_view text : texts) {
    if (list.size() > 1) list += ',';
    list += json::canonical(json::Value(text));
  }
  return list + "]";
}

sqlite::Result<void> CollectionStore::put(const model::lines::LineState& change, copy::Put how) {
  return put_change(change, how, nullptr);
}

sqlite::Result<void> CollectionStore::put_change(const model::lines::LineState& change, copy::Put how,
                                                 const model::lines::LineState* present) {
  for (const auto& [table, lines] : change.tables) {
    const model::lines::LineState::Lines* held = present ? present->tables.get(table) : nullptr;
    for (const auto& [id, line] : lines) {
      const bool nowhere = present && (held == nullptr || !held->contains(id)) &&
                           !present->tombstones.contains(model::lines::LineState::key(table, id));
      if (auto put = put_line_in(table, id, *line, how, nowhere); !put) return put;
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = model::lines::LineState::split(key);
    if (!parts) continue;
    if (auto put = put_tombstone(parts->table, parts->id, tombstone, how); !put) return put;
  }
  return {};
}

sqlite::Result<bool> CollectionStore::may_hold(Kept where, std::string_view table) {
  std::vector<KeptTable>* tables = known_tables();
  if (tables == nullptr) return true;
  std::optional<bool>& holds = known(*tables, where, table);
  if (!holds) {
    // A fill begins on a base that holds no line, and each line kept whole or tombstone it writes says so
    // here: a table it has not written there holds none. Probed, `line` would be read across a large line
    // kept whole, which SQLite reads in full to compare its key (1 MB for a field of 80,000 choices).
    if (filling_) return false;
    auto row = db_.first(where == Kept::whole ? "SELECT 1 FROM line WHERE tbl = ? LIMIT 1"
                                              : "SELECT 1 FROM tombstone WHERE tbl = ? LIMIT 1",
                         {std::string(table)});
    if (!row) return std::unexpected(std::move(row.error()));
    holds = row->has_value();
  }
  return *holds;
}

void CollectionStore::now_holds(Kept where, std::string_view table) {
  if (std::vector<KeptTable>* tables = known_tables()) known(*tables, where, table) = true;
}

std::vector<CollectionStore::KeptTable>* CollectionStore::known_tables() {
  if (writing_) return &*writing_;
  return filling_ ? &kept_while_filling_ : nullptr;
}

std::optional<bool>& CollectionStore::known(std::vector<KeptTable>& tables, Kept where,
                                            std::string_view table) {
  auto kept = std::find_if(tables.begin(), tables.end(),
                           [&](const KeptTable& known) { return known.table == table; });
  if (kept == tables.end()) kept = tables.insert(tables.end(), KeptTable{std::string(table), {}, {}});
  return where == Kept::whole ? kept->whole : kept->deleted;
}

void CollectionStore::end_writing() {
  if (filling_ && writing_) kept_while_filling_ = std::move(*writing_);
  writing_.reset();
  // The ids of a part filled are not asked for again, save the few of the collection's model, which are
  // looked up again: kept, the maps held about 80 bytes for every id the fill gave.
  if (filling_) {
    uuids_ = {};
    device_ids_ = {};
  }
  (void)db_.set_cache_kib(own_cache_kib());
}

void CollectionStore::keep_writing_cache(bool kept) {
  writing_cache_kept_ = kept;
  // Best effort, as every cache size: a failure changes only the speed.
  (void)db_.set_cache_kib(own_cache_kib());
}

std::int64_t CollectionStore::own_cache_kib() {
  return writing_cache_kept_ ? between_parts_cache_kib() : sqlite::Database::reading_cache_kib;
}

void CollectionStore::bound_filling_caches(std::uint64_t source_bytes) {
  filling_cache_most_kib_ = static_cast<std::int64_t>(std::min<std::uint64_t>(source_bytes >> 10, INT64_MAX));
}

std::int64_t CollectionStore::between_parts_cache_kib() {
  return sqlite::Database::between_parts_cache_kib(db_.page_count(), filling_cache_most_kib_);
}

std::int64_t CollectionStore::indexing_cache_kib() {
  return sqlite::Database::indexing_cache_kib(db_.page_count(), filling_cache_most_kib_);
}

sqlite::Result<void> CollectionStore::put_tombstone(std::string_view table, std::string_view id,
                                                    const model::lines::Tombstone& tombstone, copy::Put how) {
  if (auto kept = keep_account_version(table, id, true, how); !kept) return kept;
  if (auto removed = remove_stored(table, id); !removed) return removed;
  now_holds(Kept::deleted, table);
  return db_.run("INSERT OR REPLACE INTO tombstone (tbl, id, at, by, final) VALUES (?, ?, ?, ?, ?)",
                 {std::string(table), std::string(id), tombstone.deleted_at, tombstone.deleted_by,
                  std::int64_t{tombstone.final ? 1 : 0}});
}

sqlite::Result<void> CollectionStore::put_line(std::string_view table, std::string_view id,
                                               const json::Value& line, copy::Put how) {
  return put_line_in(table, id, line, how, false);
}

sqlite::Result<void> CollectionStore::put_line_in(std::string_view table, std::string_view id,
                                                  const json::Value& line, copy::Put how,
                                                  bool stored_nowhere) {
  const auto* object = line.as_object();
  if (object == nullptr) return {};
  if (json::depth(line) > max_line_depth) return std::unexpected(too_deep(table, id));
  auto mark = model::lines::mark_of_fields(*object);
  if (!mark) return {};

  if (auto cleared = clear_for_line(table, id, how, stored_nowhere); !cleared) return cleared;
  auto in_columns = put_in_columns(table, id, *object);
  if (!in_columns) return std::unexpected(std::move(in_columns.error()));
  if (*in_columns) return {};
  // The body without its mark, written from the line itself: a copy would hold a large line twice.
  return put_whole(table, id, json::canonical_without(*object, {updated_at, updated_by}), std::move(*mark),
                   stored_nowhere);
}

sqlite::Result<void> CollectionStore::put_text_line(model::lines::TextLine line, copy::Put how) {
  const bool of_columns =
      column_tables::with_table(line.table(), false, []<const Table & T>() { return true; });
  if (of_columns) return put_line(line.table(), line.id(), line.json(), how);
  // Its list of texts adds two levels to the line, whatever its other members.
  if (std::max<std::size_t>(json::depth(json::Value(line.members())), 2) > max_line_depth)
    return std::unexpected(too_deep(line.table(), line.id()));
  auto mark = model::lines::mark_of_fields(line.members());
  if (!mark) return {};
  const std::string table = line.table(), id = line.id();
  if (auto cleared = clear_for_line(table, id, how, false); !cleared) return cleared;
  return put_whole(table, id, std::move(line).canonical_without({updated_at, updated_by}), std::move(*mark),
                   false);
}

sqlite::Result<void> CollectionStore::put_packed(const model::lines::PackedLines& lines, copy::Put how) {
  sqlite::Result<void> put;
  lines.each([&](std::string_view table, std::string_view id, const model::lines::PackedLines::Line& line) {
    if (put) put = put_packed_line(table, id, line, how);
  });
  return put;
}

// As `put_line_in` of the line's JSON object, read from the packed members themselves; only a line that
// does not fit its columns is made JSON, to be kept whole.
sqlite::Result<void> CollectionStore::put_packed_line(std::string_view table, std::string_view id,
                                                      const model::lines::PackedLines::Line& line,
                                                      copy::Put how) {
  if (packed_depth(line) > max_line_depth) return std::unexpected(too_deep(table, id));
  const auto mark = packed_mark(line);
  if (!mark) return {};
  if (auto cleared = clear_for_line(table, id, how, false); !cleared) return cleared;
  auto in_columns = put_marked_in_columns(*this, table, id, line, mark->first, mark->second);
  if (!in_columns) return std::unexpected(std::move(in_columns.error()));
  if (*in_columns) return {};
  const json::Value whole = line.json();
  return put_whole(table, id, json::canonical_without(*whole.as_object(), {updated_at, updated_by}),
                   {std::string(mark->first), std::string(mark->second)}, false);
}

sqlite::StoreError CollectionStore::too_deep(std::string_view table, std::string_view id) {
  return sqlite::StoreError::refusal(std::string(table) + "/" + std::string(id) + ": a line deeper than " +
                                     decimal(max_line_depth) + " levels, which no batch carries");
}

sqlite::Result<void> CollectionStore::clear_for_line(std::string_view table, std::string_view id,
                                                     copy::Put how, bool stored_nowhere) {
  if (auto kept = keep_account_version(table, id, false, how); !kept) return kept;
  // The key's other forms go first: its line kept whole and its tombstone; its column rows are replaced
  // by the line's own, or removed when the line is kept whole.
  if (stored_nowhere) return {};
  if (auto removed = remove_whole(table, id); !removed) return removed;
  auto deleted = may_hold(Kept::deleted, table);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (!*deleted) return {};
  return db_.run("DELETE FROM tombstone WHERE tbl = ? AND id = ?", {std::string(table), std::string(id)});
}

sqlite::Result<void> CollectionStore::put_whole(std::string_view table, std::string_view id, std::string body,
                                                model::lines::Mark mark, bool stored_nowhere) {
  if (!stored_nowhere) {
    if (auto removed = remove_column_rows(table, id); !removed) return removed;
  }
  now_holds(Kept::whole, table);
  // Bound where it is, for the step.
  return db_.run(
      "INSERT INTO line (tbl, id, body, at, by) VALUES (?, ?, ?, ?, ?)",
      {std::string(table), std::string(id), std::move(body), std::move(mark.at), std::move(mark.by)});
}

sqlite::Result<bool> CollectionStore::put_in_columns(std::string_view table, std::string_view id,
                                                     const json::Object& line) {
  auto mark = model::lines::mark_of_fields(line);
  if (!mark) return false;
  return put_marked_in_columns(*this, table, id, line, mark->at, mark->by);
}

sqlite::Result<void> CollectionStore::remove_stored(std::string_view table, std::string_view id) {
  if (auto removed = remove_whole(table, id); !removed) return removed;
  return remove_column_rows(table, id);
}

sqlite::Result<void> CollectionStore::remove_whole(std::string_view table, std::string_view id) {
  auto whole = may_hold(Kept::whole, table);
  if (!whole) return std::unexpected(std::move(whole.error()));
  if (!*whole) return {};
  return db_.run("DELETE FROM line WHERE tbl = ? AND id = ?", {std::string(table), std::string(id)});
}

sqlite::Result<void> CollectionStore::remove_column_rows(std::string_view table, std::string_view id) {
  // Every row whose key pieces give the id back, including one that another program wrote with identifiers
  // holding dots; never a row of another key.
  return column_tables::with_table(table, sqlite::Result<void>(), [&]<const Table & T>() {
    return remove_cuts<T>(*this, id, std::nullopt);
  });
}

sqlite::Result<std::vector<std::int64_t>> CollectionStore::member_lists(std::size_t limit) {
  // One probe of the key of `member` per list: the least list after the one before.
  const std::string list(column_tables::list_members.column_name(0));
  const std::string member(column_tables::list_members.name);
  const std::string sql = "WITH RECURSIVE lists(n) AS (SELECT min(" + list + ") FROM " + member +
                          " UNION ALL SELECT (SELECT min(" + list + ") FROM " + member + " WHERE " + list +
                          " > n) FROM lists WHERE n IS NOT NULL LIMIT " + decimal(limit) +
                          ") SELECT n FROM lists WHERE n IS NOT NULL";
  std::vector<std::int64_t> lists;
  auto read = db_.each_row(sql, {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
    if (auto n = sqlite::as_integer(column_rows::cell(row, 0))) lists.push_back(*n);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return lists;
}

}  // namespace quillex::store
