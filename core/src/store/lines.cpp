// Lines into the store and back: a line put whole or into its column table, a tombstone, a removal.

#include "store/lines.hpp"

#include <initializer_list>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "model/tables.hpp"
#include "platform_text/numbers.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

constexpr std::string_view updated_at = "updatedAt";
constexpr std::string_view updated_by = "updatedBy";

using platform_text::decimal;

// A column of a row, or null past its end.
const sqlite::Value& column(std::span<const sqlite::Value> columns, std::size_t i) {
  static const sqlite::Value null;
  return i < columns.size() ? columns[i] : null;
}

// A line read back from its columns starts from `extra` when that reads as an object, else empty with room
// for the `members` that the row's columns and mark add.
json::Object extra_of(const sqlite::Value& extra, std::size_t members) {
  if (const auto* text = sqlite::as_text(extra)) {
    if (auto value = json::decode(*text); value && value->is_object()) return std::move(*value->as_object());
  }
  json::Object line;
  line.reserve(members);
  return line;
}

// The canonical JSON of the members that have no column of their own, or NULL when none is left.
sqlite::Value extra_text(const json::Object& line, std::initializer_list<std::string_view> taken) {
  json::Object rest;
  for (const auto& [key, value] : line) {
    if (key == updated_at || key == updated_by) continue;
    bool has_column = false;
    for (auto name : taken) has_column = has_column || key == name;
    if (!has_column) rest.emplace(key, value);
  }
  if (rest.empty()) return sqlite::Null{};
  return json::canonical(json::Value(std::move(rest)));
}

// Absent or a number: whether a `rank` member fits the `rank` column.
bool rank_fits(const json::Object& line) {
  auto it = line.find("rank");
  return it == line.end() || it->second.is_number();
}

sqlite::Value rank_column(const json::Object& line) {
  if (auto rank = rank_of(line)) return *rank;
  return sqlite::Null{};
}

std::optional<json::Value> text_of(const sqlite::Value& value) {
  if (const auto* text = sqlite::as_text(value)) return json::Value(*text);
  return std::nullopt;
}

}  // namespace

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

std::optional<double> rank_of(const json::Object& line) {
  auto it = line.find("rank");
  if (it == line.end()) return std::nullopt;
  return it->second.as_double();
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
  std::size_t count = 0;
  std::vector<std::string> parts;
  if (table == model::tables::values || table == model::tables::list_members) {
    count = 2;
    parts = id_parts(id);
  } else if (table == model::tables::items) {
    count = 3;
    parts = id_parts(id, 2);
  } else {
    return std::nullopt;
  }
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
  const bool items = table == model::tables::items;
  if (!items && table != model::tables::values && table != model::tables::list_members) return splits;
  for (auto dot = id.find('.'); dot != std::string_view::npos; dot = id.find('.', dot + 1)) {
    auto first = id.substr(0, dot);
    auto rest = id.substr(dot + 1);
    if (!items) {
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

sqlite::Result<void> CollectionStore::put(const model::lines::LineState& change, copy::Put how) {
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      if (auto put = put_line(table, id, *line, how); !put) return put;
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = model::lines::LineState::split(key);
    if (!parts) continue;
    if (auto put = put_tombstone(parts->table, parts->id, tombstone, how); !put) return put;
  }
  return {};
}

sqlite::Result<void> CollectionStore::put_tombstone(std::string_view table, std::string_view id,
                                                    const model::lines::Tombstone& tombstone, copy::Put how) {
  if (auto kept = keep_account_version(table, id, true, how); !kept) return kept;
  if (auto removed = remove_stored(table, id); !removed) return removed;
  return db_.run("INSERT OR REPLACE INTO tombstone (tbl, id, at, by, final) VALUES (?, ?, ?, ?, ?)",
                 {std::string(table), std::string(id), tombstone.deleted_at, tombstone.deleted_by,
                  std::int64_t{tombstone.final ? 1 : 0}});
}

sqlite::Result<void> CollectionStore::put_line(std::string_view table, std::string_view id,
                                               const json::Value& line, copy::Put how) {
  const auto* object = line.as_object();
  if (object == nullptr) return {};
  if (json::depth(line) > max_line_depth) {
    return std::unexpected(sqlite::StoreError::refusal(std::string(table) + "/" + std::string(id) +
                                                       ": a line deeper than " + decimal(max_line_depth) +
                                                       " levels, which no batch carries"));
  }
  auto mark = model::lines::mark_of_fields(*object);
  if (!mark) return {};

  if (auto kept = keep_account_version(table, id, false, how); !kept) return kept;
  if (auto removed = remove_stored(table, id); !removed) return removed;
  if (auto removed =
          db_.run("DELETE FROM tombstone WHERE tbl = ? AND id = ?", {std::string(table), std::string(id)});
      !removed) {
    return removed;
  }
  auto in_columns = put_in_columns(table, id, *object);
  if (!in_columns) return std::unexpected(std::move(in_columns.error()));
  if (*in_columns) return {};

  json::Object body = *object;
  body.erase(std::string(updated_at));
  body.erase(std::string(updated_by));
  return db_.run("INSERT INTO line (tbl, id, body, at, by) VALUES (?, ?, ?, ?, ?)",
                 {std::string(table), std::string(id), json::canonical(json::Value(std::move(body))),
                  std::move(mark->at), std::move(mark->by)});
}

sqlite::Result<bool> CollectionStore::put_in_columns(std::string_view table, std::string_view id,
                                                     const json::Object& line) {
  auto mark = model::lines::mark_of_fields(line);
  if (!mark) return false;
  auto at = instant::milliseconds(mark->at);
  if (!at) return false;
  // Every line with a good mark numbers its device, even one then kept whole.
  auto by = device_number(mark->by);
  if (!by) return std::unexpected(std::move(by.error()));

  // Every test comes before the first identifier is numbered: a line that does not fit numbers none.
  if (table == model::tables::list_members) {
    auto list = json::text_at(line, "listId");
    auto card = json::text_at(line, "cardId");
    if (!list || !card || !rank_fits(line)) return false;
    auto parts = column_parts(table, id);
    if (!parts || (*parts)[0] != *list || (*parts)[1] != *card) return false;
    auto list_n = number(*list);
    if (!list_n) return std::unexpected(std::move(list_n.error()));
    auto card_n = number(*card);
    if (!card_n) return std::unexpected(std::move(card_n.error()));
    auto put = db_.run(
        "INSERT INTO member (list, card, rank, extra, at, by) VALUES (?, ?, ?, ?, ?, ?)",
        {*list_n, *card_n, rank_column(line), extra_text(line, {"listId", "cardId", "rank"}), *at, *by});
    if (!put) return std::unexpected(std::move(put.error()));
    return true;
  }
  if (table == model::tables::values) {
    auto card = json::text_at(line, "cardId");
    auto field = json::text_at(line, "fieldId");
    auto value = line.find("value");
    if (!card || !field || value == line.end()) return false;
    auto parts = column_parts(table, id);
    if (!parts || (*parts)[0] != *card || (*parts)[1] != *field) return false;
    auto [v, j] = stored(value->second);
    auto card_n = number(*card);
    if (!card_n) return std::unexpected(std::move(card_n.error()));
    auto field_n = number(*field);
    if (!field_n) return std::unexpected(std::move(field_n.error()));
    auto put = db_.run("INSERT INTO val (card, field, v, j, extra, at, by) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {*card_n, *field_n, std::move(v), std::int64_t{j ? 1 : 0},
                        extra_text(line, {"cardId", "fieldId", "value"}), *at, *by});
    if (!put) return std::unexpected(std::move(put.error()));
    return true;
  }
  if (table == model::tables::items) {
    auto card = json::text_at(line, "cardId");
    auto field = json::text_at(line, "fieldId");
    auto text = json::text_at(line, "text");
    if (!card || !field || !text || !rank_fits(line)) return false;
    auto parts = column_parts(table, id);
    if (!parts || (*parts)[0] != *card || (*parts)[1] != *field) return false;
    auto card_n = number(*card);
    if (!card_n) return std::unexpected(std::move(card_n.error()));
    auto field_n = number(*field);
    if (!field_n) return std::unexpected(std::move(field_n.error()));
    auto put = db_.run(
        "INSERT INTO item (card, field, fp, text, rank, extra, at, by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {*card_n, *field_n, std::move((*parts)[2]), std::move(*text), rank_column(line),
         extra_text(line, {"cardId", "fieldId", "text", "rank"}), *at, *by});
    if (!put) return std::unexpected(std::move(put.error()));
    return true;
  }
  if (table == model::tables::cards) {
    auto family = json::text_at(line, "familyId");
    if (!family) return false;
    sqlite::Value created, trashed;
    for (auto [key, into] : {std::pair{"createdAt", &created}, std::pair{"trashedAt", &trashed}}) {
      auto it = line.find(key);
      if (it == line.end()) continue;
      const auto* text = it->second.as_string();
      if (text == nullptr) return false;
      *into = *text;
    }
    auto card_n = number(id);
    if (!card_n) return std::unexpected(std::move(card_n.error()));
    auto family_n = number(*family);
    if (!family_n) return std::unexpected(std::move(family_n.error()));
    auto put =
        db_.run("INSERT INTO card (n, family, created, trashed, extra, at, by) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {*card_n, *family_n, std::move(created), std::move(trashed),
                 extra_text(line, {"familyId", "createdAt", "trashedAt"}), *at, *by});
    if (!put) return std::unexpected(std::move(put.error()));
    return true;
  }
  return false;
}

sqlite::Result<void> CollectionStore::remove_stored(std::string_view table, std::string_view id) {
  if (auto removed =
          db_.run("DELETE FROM line WHERE tbl = ? AND id = ?", {std::string(table), std::string(id)});
      !removed) {
    return removed;
  }
  // Identifiers without a number have no row in any column table.
  if (table == model::tables::cards) {
    if (auto n = known_number(id)) return db_.run("DELETE FROM card WHERE n = ?", {*n});
    return {};
  }
  // Every row whose identifiers give the id back, including one that another program wrote with
  // identifiers holding dots; never a row of another key.
  for (const auto& split : column_splits(table, id)) {
    auto first = known_number(split.first);
    auto second = known_number(split.second);
    if (!first || !second) continue;
    sqlite::Result<void> removed;
    if (table == model::tables::values) {
      removed = db_.run("DELETE FROM val WHERE card = ? AND field = ?", {*first, *second});
    } else if (table == model::tables::list_members) {
      removed = db_.run("DELETE FROM member WHERE list = ? AND card = ?", {*first, *second});
    } else {
      removed = db_.run("DELETE FROM item WHERE card = ? AND field = ? AND fp = ?",
                        {*first, *second, std::string(split.fingerprint)});
    }
    if (!removed) return removed;
  }
  return {};
}

void CollectionStore::put_mark(json::Object& line, const sqlite::Value& at, const sqlite::Value& by,
                               InstantText* instants) const {
  std::optional<json::Value> updated_at_value, updated_by_value;
  if (auto ms = sqlite::as_integer(at))
    updated_at_value = json::Value(instants != nullptr ? instants->of(*ms) : instant::text(*ms));
  if (auto n = sqlite::as_integer(by)) {
    if (auto device = device_id(*n)) updated_by_value = json::Value(*device);
  }
  set_or_remove(line, updated_at, std::move(updated_at_value));
  set_or_remove(line, updated_by, std::move(updated_by_value));
}

// Each reader sets its members in key order, so that a line without `extra` grows by appending.

json::Value CollectionStore::card_from_row(std::span<const sqlite::Value> columns,
                                           InstantText* instants) const {
  json::Object line = extra_of(column(columns, 3), 5);
  std::optional<json::Value> family;
  if (auto n = sqlite::as_integer(column(columns, 0))) {
    if (auto id = uuid(*n)) family = json::Value(*id);
  }
  set_or_remove(line, "createdAt", text_of(column(columns, 1)));
  set_or_remove(line, "familyId", std::move(family));
  set_or_remove(line, "trashedAt", text_of(column(columns, 2)));
  put_mark(line, column(columns, 4), column(columns, 5), instants);
  return line;
}

json::Value CollectionStore::value_from_row(std::span<const sqlite::Value> columns, std::string_view card,
                                            std::string_view field, InstantText* instants) const {
  json::Object line = extra_of(column(columns, 2), 5);
  set_or_remove(line, "cardId", json::Value(card));
  set_or_remove(line, "fieldId", json::Value(field));
  put_mark(line, column(columns, 3), column(columns, 4), instants);
  set_or_remove(line, "value", value_of(column(columns, 0), sqlite::as_integer(column(columns, 1)) == 1));
  return line;
}

json::Value CollectionStore::item_from_row(std::span<const sqlite::Value> columns, std::string_view card,
                                           std::string_view field, InstantText* instants) const {
  json::Object line = extra_of(column(columns, 2), 6);
  set_or_remove(line, "cardId", json::Value(card));
  set_or_remove(line, "fieldId", json::Value(field));
  if (auto rank = sqlite::as_real(column(columns, 1))) set_or_remove(line, "rank", json::try_number(*rank));
  set_or_remove(line, "text", text_of(column(columns, 0)));
  put_mark(line, column(columns, 3), column(columns, 4), instants);
  return line;
}

json::Value CollectionStore::member_from_row(std::span<const sqlite::Value> columns, std::string_view list,
                                             std::string_view card, InstantText* instants) const {
  json::Object line = extra_of(column(columns, 1), 5);
  set_or_remove(line, "cardId", json::Value(card));
  set_or_remove(line, "listId", json::Value(list));
  if (auto rank = sqlite::as_real(column(columns, 0))) set_or_remove(line, "rank", json::try_number(*rank));
  put_mark(line, column(columns, 2), column(columns, 3), instants);
  return line;
}

sqlite::Result<std::vector<std::int64_t>> CollectionStore::member_lists(std::size_t limit) {
  std::vector<std::int64_t> lists;
  auto read = db_.each_row(
      "WITH RECURSIVE lists(n) AS (SELECT min(list) FROM member UNION ALL SELECT (SELECT min(list) FROM "
      "member "
      "WHERE list > n) FROM lists WHERE n IS NOT NULL LIMIT " +
          decimal(limit) + ") SELECT n FROM lists WHERE n IS NOT NULL",
      {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        if (auto n = sqlite::as_integer(column(row, 0))) lists.push_back(*n);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return lists;
}

}  // namespace quillex::store
