#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>

#include "csv/distinct.hpp"
#include "csv/source.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/in_order.hpp"
#include "instant/instant.hpp"
#include "model/runs.hpp"
#include "model/tables.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::csv::import {

namespace {

using model::lines::LineState;

// A line's members. Given in key order, every member goes in at the end without a search and the line is
// taken as it stands; out of order they are sorted when it is taken. A key given twice keeps its first value.
class LineMembers {
 public:
  // Room for the members the line will have, so that it takes one allocation.
  explicit LineMembers(std::size_t count) { members_.reserve(count); }
  LineMembers& add(std::string_view key, json::Value value) {
    members_.emplace_back(key, std::move(value));
    return *this;
  }
  // "updatedAt" and "updatedBy", in their place among the keys.
  LineMembers& mark(std::string_view at, std::string_view by) {
    return add("updatedAt", json::Value(at)).add("updatedBy", json::Value(by));
  }
  json::Value take() && { return json::Value(json::Object::from_members(std::move(members_))); }

 private:
  json::Object::Members members_;
};

// The ids of one import, built in one reused buffer: "<card>.<field>", and that with ".<fingerprint>".
// Items repeat the same few texts from card to card: the fingerprints of the first few thousand texts are
// kept, so that a file of a few tags computes each once and a file of many distinct ones holds no more.
class Ids {
 public:
  std::string_view value(std::string_view card, std::string_view field) {
    id_.assign(card).push_back('.');
    id_.append(field);
    return id_;
  }
  std::string_view item(std::string_view card, std::string_view field, const std::string& text) {
    value(card, field);
    id_.push_back('.');
    if (const auto known = fingerprints_.find(text); known != fingerprints_.end()) {
      id_.append(known->second);
    } else if (fingerprints_.size() < kept_fingerprints) {
      id_.append(fingerprints_.emplace(text, fingerprint::of(text)).first->second);
    } else {
      id_.append(fingerprint::of(text));
    }
    return id_;
  }

 private:
  static constexpr std::size_t kept_fingerprints = 4096;
  std::string id_;
  std::unordered_map<std::string, std::string> fingerprints_;
};

// How many lines each table of the cards may take, at most; a table gets room for them all when its first
// line comes (where the table would be made anyway), so that a large file's lines go in without the table
// growing again and again.
struct Room {
  std::size_t cards = 0;
  std::size_t values = 0;
  std::size_t items = 0;

  Room() = default;
  // The room of the rows of the family.
  Room(const Family& family, std::span<const Row> rows) { add(family, rows); }

  void add(const Room& other) {
    cards += other.cards;
    values += other.values;
    items += other.items;
  }

  // The count of the table, for the cards', the values' or the items'.
  std::size_t& of(std::string_view table) {
    return table == model::tables::cards ? cards : table == model::tables::values ? values : items;
  }

 private:
  void add(const Family& family, std::span<const Row> rows) {
    cards += rows.size();
    for (const Row& row : rows) {
      for (const auto& [column, value] : row.values) {
        if (std::holds_alternative<json::Value>(value)) {
          ++values;
        } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
          items += texts->size();
        } else if (family.columns[column].type == FieldType::Image) {
          ++values;
        } else {
          items += std::get<std::vector<std::uint64_t>>(value).size();
        }
      }
    }
  }
};

// Makes room in the state for the table's lines when they are its first.
void make_room(LineState& state, Room& room, std::string_view table) {
  std::size_t& count = room.of(table);
  if (count == 0) return;
  if (state.table(table) == nullptr) state.tables.index_or_insert(table).reserve(count);
  count = 0;
}

// Appends a run's lines, making room first for each table whose first lines they are. The ids of one
// import are new but for a repeat the state settles: they are appended and indexed together.
void put_run(LineState& state, Room& room, LineState&& run) {
  for (const auto& [table, lines] : run.tables) make_room(state, room, table);
  state.append_state(std::move(run));
}

// Lines appended to a state, each table given its room when its first line comes; the state indexes them
// later.
struct Appended {
  LineState state;
  Room room;

  void add(std::string_view table, std::string_view id, json::Value line) {
    make_room(state, room, table);
    state.append_line(table, id, std::make_shared<const json::Value>(std::move(line)));
  }
};

// Lines gathered as the tables of the JSON form ({table: {id: line}}), each owned where it is made and its
// table sorted once when the whole is taken: a part that goes to the import as JSON is never a line state
// first, which would share every line only to copy it out again.
class TableLines {
 public:
  explicit TableLines(Room room) : room_(room) {}

  void add(std::string_view table, std::string_view id, json::Value line) {
    lines_of(table).emplace_back(std::string(id), std::move(line));
  }
  // A line given twice under one id keeps the later, as in a line state.
  json::Object take() && {
    json::Object tables;
    for (auto& [name, lines] : tables_)
      tables.emplace(name,
                     json::Object::from_members(in_id_order(std::move(lines)), json::Object::Keep::Last));
    return tables;
  }

 private:
  json::Object::Members& lines_of(std::string_view table) {
    for (auto& [name, lines] : tables_) {
      if (name == table) return lines;
    }
    json::Object::Members& lines = tables_.emplace_back(table, json::Object::Members()).second;
    lines.reserve(room_.of(table));
    return lines;
  }

  // The lines sorted by id, those of one id in the order they came; each line is moved once, where sorting
  // the lines themselves would move them again and again. The ids are sorted beside their positions, so that
  // a comparison reaches no line.
  static json::Object::Members in_id_order(json::Object::Members lines) {
    std::vector<std::pair<std::string_view, std::uint32_t>> order(lines.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = {lines[i].first, i};
    std::sort(order.begin(), order.end());
    json::Object::Members sorted;
    sorted.reserve(lines.size());
    for (const auto& [id, i] : order) sorted.push_back(std::move(lines[i]));
    return sorted;
  }

  Room room_;
  std::vector<std::pair<std::string_view, json::Object::Members>> tables_;
};

template <class Lines>
void put_value_line(Lines& cards, std::string_view id, std::string_view card, std::string_view field,
                    json::Value value, std::string_view at, std::string_view by) {
  LineMembers line(5);
  line.add("cardId", json::Value(card)).add("fieldId", json::Value(field)).mark(at, by);
  cards.add(model::tables::values, id, std::move(line.add("value", std::move(value))).take());
}

// The texts are moved into their lines.
template <class Lines>
void put_items(Lines& cards, Ids& ids, std::string_view card, std::string_view field,
               std::vector<std::string>& texts, std::string_view at, std::string_view by) {
  DistinctTexts taken(texts.size());
  std::uint64_t rank = 0;
  for (std::string& text : texts) {
    if (!taken.insert(text)) continue;
    ++rank;
    const std::string_view id = ids.item(card, field, text);
    LineMembers line(6);
    line.add("cardId", json::Value(card))
        .add("fieldId", json::Value(field))
        .add("rank", json::Value(rank))
        .add("text", json::Value(std::move(text)))
        .mark(at, by);
    cards.add(model::tables::items, id, std::move(line).take());
  }
}

json::Value field_line(const std::string& family_id, const ColumnRead& column, std::size_t rank,
                       std::string_view at, std::string_view by) {
  LineMembers line(9);
  if (column.type == FieldType::Choice && !column.choices.empty()) {
    line.add("choices", json::Array(column.choices.begin(), column.choices.end()));
  }
  line.add("familyId", json::Value(family_id)).add("label", json::Value(column.label));
  if (column.type == FieldType::Stars && column.stars != 5) {
    line.add("options", json::object({{"stars", json::Value(column.stars)}}));
  }
  line.add("rank", json::Value(rank));
  if (column.title) line.add("role", json::Value("title"));
  line.add("type", json::Value(column.type.name())).mark(at, by);
  return std::move(line).take();
}

// The lines of the family's cards of the rows, the first of them the card at `first`, added to `made`: each
// card's line, then its values and elements. The rows' texts and values are moved into the lines.
template <class Lines>
void card_lines(Lines& made, Ids& ids, const Family& family, const std::string& family_id,
                const std::vector<std::string>& field_ids, const std::map<std::uint64_t, std::string>& names,
                std::optional<std::int64_t> start, std::string_view at, std::string_view by,
                std::span<Row> rows, std::size_t first) {
  std::string card_id = family_id + "-";
  const std::size_t card_prefix = card_id.size();
  for (std::size_t k = first; k < first + rows.size(); ++k) {
    Row& row = rows[k - first];
    card_id.resize(card_prefix);
    card_id.append(platform_text::decimal(k + 1));
    LineMembers card_line(4);
    if (row.creation) {
      card_line.add("createdAt", json::Value(std::move(*row.creation)));
    } else if (start) {
      card_line.add("createdAt", json::Value(instant::text(*start + static_cast<std::int64_t>(k))));
    }
    card_line.add("familyId", json::Value(family_id)).mark(at, by);
    made.add(model::tables::cards, card_id, std::move(card_line).take());
    for (auto& [column, value] : row.values) {
      const std::string& field_id = field_ids[column];
      if (json::Value* json = std::get_if<json::Value>(&value)) {
        put_value_line(made, ids.value(card_id, field_id), card_id, field_id, std::move(*json), at, by);
      } else if (auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        put_items(made, ids, card_id, field_id, *texts, at, by);
      } else {
        std::vector<std::string> images;
        for (const std::uint64_t entry : std::get<std::vector<std::uint64_t>>(value)) {
          if (const auto name = names.find(entry); name != names.end()) images.push_back(name->second);
        }
        if (family.columns[column].type != FieldType::Image) {
          put_items(made, ids, card_id, field_id, images, at, by);
        } else if (!images.empty()) {
          put_value_line(made, ids.value(card_id, field_id), card_id, field_id,
                         json::Value(std::move(images.front())), at, by);
        }
      }
    }
  }
}

}  // namespace

void put_value(LineState& cards, std::string_view card, std::string_view field, json::Value value,
               std::string_view at, std::string_view by) {
  Ids ids;
  Appended made;
  put_value_line(made, ids.value(card, field), card, field, std::move(value), at, by);
  cards.append_state(std::move(made.state));
  cards.settle();
}

namespace {

std::string family_id_of(std::size_t n) { return "csv-" + platform_text::decimal(n + 1); }

// About how many lines a row makes: its card, a line per value, an element per text or image of a list.
std::size_t lines_of(const Row& row) {
  std::size_t lines = 1;
  for (const auto& [column, value] : row.values) {
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value))
      lines += std::max<std::size_t>(texts->size(), 1);
    else if (const auto* images = std::get_if<std::vector<std::uint64_t>>(&value))
      lines += std::max<std::size_t>(images->size(), 1);
    else
      ++lines;
  }
  return lines;
}

std::vector<std::string> field_ids_of(const std::string& family_id, const Family& family) {
  std::vector<std::string> field_ids;
  field_ids.reserve(family.columns.size());
  for (std::size_t j = 0; j < family.columns.size(); ++j)
    field_ids.push_back(family_id + "." + platform_text::decimal(j + 1));
  return field_ids;
}

// The families and their fields.
LineState model_lines(const std::vector<Family>& families, std::string_view at, std::string_view by) {
  LineState model;
  for (std::size_t n = 0; n < families.size(); ++n) {
    const Family& family = families[n];
    const std::string family_id = family_id_of(n);
    LineMembers family_line(4);
    family_line.add("name", json::Value(family.name)).add("rank", json::Value(n + 1)).mark(at, by);
    model.put("families", family_id, std::move(family_line).take());
    const std::vector<std::string> field_ids = field_ids_of(family_id, family);
    for (std::size_t j = 0; j < family.columns.size(); ++j)
      model.put("fields", field_ids[j], field_line(family_id, family.columns[j], j + 1, at, by));
  }
  return model;
}

// The lines of the family's cards of the rows, the first of them the card at `first`, made in a few runs at
// once (up to eight, on as many threads) when they are many, each run given to `put` in the order of the
// cards.
template <class Put>
void each_card_line(const Family& family, const std::string& family_id,
                    const std::vector<std::string>& field_ids,
                    const std::map<std::uint64_t, std::string>& names, std::optional<std::int64_t> start,
                    std::string_view at, std::string_view by, std::span<Row> rows, std::size_t first,
                    Put&& put) {
  constexpr std::size_t most_runs = 8, least_run = 4096;
  const std::size_t count = rows.size();
  const std::size_t runs = std::clamp<std::size_t>(count / least_run, 1, most_runs);
  const std::size_t run = (count + runs - 1) / runs;
  std::vector<LineState> made(runs);
  model::for_each_index(
      runs,
      [&](std::size_t r) {
        const std::size_t from = std::min(count, r * run);
        const std::span<Row> taken = rows.subspan(from, std::min(count, (r + 1) * run) - from);
        Appended lines{{}, Room(family, taken)};
        Ids ids;
        card_lines(lines, ids, family, family_id, field_ids, names, start, at, by, taken, first + from);
        made[r] = std::move(lines.state);
      },
      most_runs);
  for (LineState& lines : made) put(std::move(lines));
}

// Indexes the appended ids of the state, its tables at once.
void settle_tables(const LineState& state) {
  std::vector<const LineState::Lines*> tables;
  for (const auto& [name, lines] : state.tables) tables.push_back(&lines);
  model::for_each_index(tables.size(), [&](std::size_t t) { tables[t]->settle(); });
  state.settle();
}

}  // namespace

std::pair<LineState, LineState> lines(const std::vector<Family>& families,
                                      const std::map<std::uint64_t, std::string>& names, std::string_view at,
                                      std::string_view by) {
  LineState cards;
  std::vector<std::vector<Row>> rows(families.size());
  Room room;
  for (std::size_t n = 0; n < families.size(); ++n) {
    rows[n].reserve(families[n].rows.size());
    for (PackedRows::Reader reader(families[n].rows); auto row = reader.next();)
      rows[n].push_back(std::move(*row));
    room.add(Room(families[n], rows[n]));
  }
  const std::optional<std::int64_t> start = instant::milliseconds(at);
  for (std::size_t n = 0; n < families.size(); ++n) {
    const std::string family_id = family_id_of(n);
    each_card_line(families[n], family_id, field_ids_of(family_id, families[n]), names, start, at, by,
                   rows[n], 0, [&](LineState&& run) { put_run(cards, room, std::move(run)); });
    rows[n] = {};
  }
  settle_tables(cards);
  return {model_lines(families, at, by), std::move(cards)};
}

bool lines_in_parts(const std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
                    std::string_view at, std::string_view by, std::size_t lines_per_part,
                    const std::function<bool(json::Object&&)>& take) {
  if (!take(model_lines(families, at, by).into_tables())) return false;
  const std::optional<std::int64_t> start = instant::milliseconds(at);
  for (std::size_t n = 0; n < families.size(); ++n) {
    const std::string family_id = family_id_of(n);
    const Family& family = families[n];
    const std::vector<std::string> field_ids = field_ids_of(family_id, family);
    PackedRows::Reader reader(family.rows);
    // A few parts are made at once on other threads and taken in order, so that the taker's writing of one
    // part overlaps the making of the next. Last, so that its threads end before what they read.
    foundation::InOrder<json::Object> making;
    for (std::size_t first = 0; first < family.rows.size();) {
      std::vector<Row> rows;
      for (std::size_t lines = 0; lines < lines_per_part;) {
        auto row = reader.next();
        if (!row) break;
        lines += lines_of(*row);
        rows.push_back(std::move(*row));
      }
      const std::size_t count = rows.size();
      if (making.full() && !take(making.take())) return false;
      making.start([&, rows = std::move(rows), first]() mutable {
        // Each thread keeps the fingerprints of the elements it met, which repeat from part to part.
        thread_local Ids ids;
        TableLines part{Room(family, rows)};
        card_lines(part, ids, family, family_id, field_ids, names, start, at, by, rows, first);
        return std::move(part).take();
      });
      first += count;
    }
    while (!making.empty())
      if (!take(making.take())) return false;
  }
  return true;
}

}  // namespace quillex::csv::import
