#include <algorithm>
#include <functional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "csv/distinct.hpp"
#include "csv/source.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/in_order.hpp"
#include "foundation/spares.hpp"
#include "instant/instant.hpp"
#include "model/runs.hpp"
#include "model/tables.hpp"
#include "model/text_line.hpp"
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

// The three kinds of card lines made as JSON, each given to the sink's `add(table, id, line)`.
template <class Sink>
struct JsonLines {
  void card(std::string_view id, std::optional<std::string> created, std::string_view family,
            std::string_view at, std::string_view by) {
    LineMembers line(4);
    if (created) line.add("createdAt", json::Value(std::move(*created)));
    line.add("familyId", json::Value(family)).mark(at, by);
    sink().add(model::tables::cards, id, std::move(line).take());
  }
  void value(std::string_view id, std::string_view card, std::string_view field, json::Value value,
             std::string_view at, std::string_view by) {
    LineMembers line(5);
    line.add("cardId", json::Value(card)).add("fieldId", json::Value(field)).mark(at, by);
    sink().add(model::tables::values, id, std::move(line.add("value", std::move(value))).take());
  }
  void item(std::string_view id, std::string_view card, std::string_view field, std::uint64_t rank,
            std::string text, std::string_view at, std::string_view by) {
    LineMembers line(6);
    line.add("cardId", json::Value(card))
        .add("fieldId", json::Value(field))
        .add("rank", json::Value(rank))
        .add("text", json::Value(std::move(text)))
        .mark(at, by);
    sink().add(model::tables::items, id, std::move(line).take());
  }

 private:
  Sink& sink() { return static_cast<Sink&>(*this); }
};

// Lines appended to a state, each table given its room when its first line comes; the state indexes them
// later.
struct Appended : JsonLines<Appended> {
  LineState state;
  Room room;

  void add(std::string_view table, std::string_view id, json::Value line) {
    make_room(state, room, table);
    state.append_line(table, id, std::make_shared<const json::Value>(std::move(line)));
  }
};

// The same lines packed, their members in the same order: a part of thousands of lines in a few buffers,
// made and freed in as many allocations.
class PackedPart {
 public:
  // Room for about so many lines, in buffers of the recycler's when it keeps some.
  PackedPart(std::size_t lines, std::shared_ptr<model::lines::PackedLines::Recycler> buffers)
      : made_(lines, members_a_line * lines, text_bytes * lines, std::move(buffers)) {}

  void card(std::string_view id, std::optional<std::string> created, std::string_view family,
            std::string_view at, std::string_view by) {
    made_.line(cards_, id);
    if (created) made_.text(created_at_, *created);
    made_.text(family_id_, family);
    mark(at, by);
  }
  void value(std::string_view id, std::string_view card, std::string_view field, json::Value value,
             std::string_view at, std::string_view by) {
    made_.line(values_, id).text(card_id_, card).text(field_id_, field);
    mark(at, by);
    made_.value(value_, std::move(value));
  }
  void item(std::string_view id, std::string_view card, std::string_view field, std::uint64_t rank,
            const std::string& text, std::string_view at, std::string_view by) {
    made_.line(items_, id).text(card_id_, card).text(field_id_, field).number(rank_, rank).text(text_, text);
    mark(at, by);
  }
  model::lines::PackedLines take() && { return std::move(made_).take(); }

 private:
  // About how many members and bytes of text a line holds: its id, its card's and field's ids, its mark and
  // a cell.
  static constexpr std::size_t members_a_line = 6, text_bytes = 96;

  void mark(std::string_view at, std::string_view by) { made_.text(updated_at_, at).text(updated_by_, by); }

  model::lines::PackedLines::Builder made_;
  std::uint32_t cards_ = made_.name(model::tables::cards), values_ = made_.name(model::tables::values),
                items_ = made_.name(model::tables::items), created_at_ = made_.name("createdAt"),
                family_id_ = made_.name("familyId"), card_id_ = made_.name("cardId"),
                field_id_ = made_.name("fieldId"), rank_ = made_.name("rank"), text_ = made_.name("text"),
                value_ = made_.name("value"), updated_at_ = made_.name("updatedAt"),
                updated_by_ = made_.name("updatedBy");
};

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
    cards.item(id, card, field, rank, std::move(text), at, by);
  }
}

bool has_choices(const ColumnRead& column) {
  return column.type == FieldType::Choice && !column.choices.empty();
}

// The members of a field's line but its choices.
json::Object field_members(const std::string& family_id, const ColumnRead& column, std::size_t rank,
                           std::string_view at, std::string_view by) {
  LineMembers line(9);
  line.add("familyId", json::Value(family_id)).add("label", json::Value(column.label));
  if (column.type == FieldType::Stars && column.stars != 5) {
    line.add("options", json::object({{"stars", json::Value(column.stars)}}));
  }
  line.add("rank", json::Value(rank));
  if (column.title) line.add("role", json::Value("title"));
  line.add("type", json::Value(column.type.name())).mark(at, by);
  return std::move(*std::move(line).take().as_object());
}

json::Value field_line(const std::string& family_id, const ColumnRead& column, std::size_t rank,
                       std::string_view at, std::string_view by) {
  json::Object line = field_members(family_id, column, rank, at, by);
  if (has_choices(column)) line.emplace("choices", json::Array(column.choices.begin(), column.choices.end()));
  return json::Value(std::move(line));
}

// The line of a field of choices with its choices written as their text, straight from the column's
// buffer: a file of a new choice on each row has tens of thousands, whose JSON values weigh three times
// their text.
model::lines::TextLine choices_line(const std::string& family_id, const std::string& field_id,
                                    const ColumnRead& column, std::size_t rank, std::string_view at,
                                    std::string_view by) {
  std::size_t bytes = 2;
  for (std::string_view choice : column.choices) bytes += choice.size() + 3;
  model::lines::TextLine line(std::string(model::tables::fields), field_id,
                              field_members(family_id, column, rank, at, by), "choices", bytes);
  for (std::string_view choice : column.choices) line.add(choice);
  return line;
}

// The lines of a family's cards, row by row: each card's line, then its values and elements. The rows'
// texts and values are moved into the lines.
class CardLines {
 public:
  CardLines(const Family& family, const std::string& family_id, const std::vector<std::string>& field_ids,
            const std::map<std::uint64_t, std::string>& names, std::optional<std::int64_t> start,
            std::string_view at, std::string_view by)
      : family_(family),
        family_id_(family_id),
        field_ids_(field_ids),
        names_(names),
        start_(start),
        at_(at),
        by_(by),
        card_id_(family_id + "-"),
        card_prefix_(card_id_.size()) {}

  // The lines of the card at `k` of the family, added to `made`.
  template <class Lines>
  void add(Lines& made, Ids& ids, Row& row, std::size_t k);
  // The same of the rows, the first of them the card at `first`.
  template <class Lines>
  void add(Lines& made, Ids& ids, std::span<Row> rows, std::size_t first) {
    for (std::size_t i = 0; i < rows.size(); ++i) add(made, ids, rows[i], first + i);
  }

 private:
  const Family& family_;
  const std::string& family_id_;
  const std::vector<std::string>& field_ids_;
  const std::map<std::uint64_t, std::string>& names_;
  std::optional<std::int64_t> start_;
  std::string_view at_, by_;
  std::string card_id_;
  std::size_t card_prefix_;
};

template <class Lines>
void CardLines::add(Lines& made, Ids& ids, Row& row, std::size_t k) {
  card_id_.resize(card_prefix_);
  card_id_.append(platform_text::decimal(k + 1));
  const std::string& card = card_id_;
  std::optional<std::string> created = std::move(row.creation);
  if (!created && start_) created = instant::text(*start_ + static_cast<std::int64_t>(k));
  made.card(card, std::move(created), family_id_, at_, by_);
  for (auto& [column, value] : row.values) {
    const std::string& field = field_ids_[column];
    if (json::Value* json = std::get_if<json::Value>(&value)) {
      made.value(ids.value(card, field), card, field, std::move(*json), at_, by_);
    } else if (auto* texts = std::get_if<std::vector<std::string>>(&value)) {
      put_items(made, ids, card, field, *texts, at_, by_);
    } else {
      std::vector<std::string> images;
      for (const std::uint64_t entry : std::get<std::vector<std::uint64_t>>(value)) {
        if (const auto name = names_.find(entry); name != names_.end()) images.push_back(name->second);
      }
      if (family_.columns[column].type != FieldType::Image) {
        put_items(made, ids, card, field, images, at_, by_);
      } else if (!images.empty()) {
        made.value(ids.value(card, field), card, field, json::Value(std::move(images.front())), at_, by_);
      }
    }
  }
}

}  // namespace

void put_value(LineState& cards, std::string_view card, std::string_view field, json::Value value,
               std::string_view at, std::string_view by) {
  Ids ids;
  Appended made;
  made.value(ids.value(card, field), card, field, std::move(value), at, by);
  cards.append_state(std::move(made.state));
  cards.settle();
}

namespace {

std::string family_id_of(std::size_t n) { return "csv-" + platform_text::decimal(n + 1); }

std::vector<std::string> field_ids_of(const std::string& family_id, const Family& family) {
  std::vector<std::string> field_ids;
  field_ids.reserve(family.columns.size());
  for (std::size_t j = 0; j < family.columns.size(); ++j)
    field_ids.push_back(family_id + "." + platform_text::decimal(j + 1));
  return field_ids;
}

// Each line of the model given to `put` as (table, id, line): the families, then their fields; with
// `put_text`, the line of a field of choices is given to it with its choices as their text, and with `spent`
// (the same families) the column's choices are let go of once their line holds them.
template <class Put, class PutText = std::nullptr_t>
void each_model_line(const std::vector<Family>& families, std::string_view at, std::string_view by, Put&& put,
                     PutText&& put_text = nullptr, std::vector<Family>* spent = nullptr) {
  for (std::size_t n = 0; n < families.size(); ++n) {
    const Family& family = families[n];
    const std::string family_id = family_id_of(n);
    LineMembers family_line(4);
    family_line.add("name", json::Value(family.name)).add("rank", json::Value(n + 1)).mark(at, by);
    put("families", family_id, std::move(family_line).take());
    const std::vector<std::string> field_ids = field_ids_of(family_id, family);
    for (std::size_t j = 0; j < family.columns.size(); ++j) {
      const ColumnRead& column = family.columns[j];
      if constexpr (!std::is_null_pointer_v<std::remove_cvref_t<PutText>>) {
        if (has_choices(column)) {
          model::lines::TextLine line = choices_line(family_id, field_ids[j], column, j + 1, at, by);
          if (spent) (*spent)[n].columns[j].choices.let_go();
          put_text(std::move(line));
          continue;
        }
      }
      put("fields", field_ids[j], field_line(family_id, column, j + 1, at, by));
    }
  }
}

LineState model_lines(const std::vector<Family>& families, std::string_view at, std::string_view by) {
  LineState model;
  each_model_line(families, at, by, [&](std::string_view table, std::string_view id, json::Value line) {
    model.put(table, id, std::move(line));
  });
  return model;
}

// The model's lines as parts of the tables of the JSON form, each made straight into its tables (a choice
// field's line, the largest of a file of many choices, is then never held twice) and given to `take` once it
// holds `lines_per_part` lines: a file of thousands of columns has thousands of field lines, whose JSON
// weighs far more than the file's header. False when `take` answers false. With `spent`, as
// `each_model_line` says.
template <class Take>
bool model_parts(const std::vector<Family>& families, std::string_view at, std::string_view by,
                 std::size_t lines_per_part, Take&& take, std::vector<Family>* spent) {
  json::Object::Members family_lines, field_lines;
  std::vector<model::lines::TextLine> text_lines;
  bool given = false;
  const auto held = [&] { return family_lines.size() + field_lines.size() + text_lines.size(); };
  const auto give = [&] {
    given = true;
    quillex::import::SourceLines part;
    for (auto& [table, lines] : {std::pair{"families", &family_lines}, std::pair{"fields", &field_lines}}) {
      if (!lines->empty()) part.model.emplace(table, json::Object::from_members(std::move(*lines)));
      *lines = {};
    }
    part.text_model = std::exchange(text_lines, {});
    return take(std::move(part));
  };
  bool taken = true;
  each_model_line(
      families, at, by,
      [&](std::string_view table, std::string_view id, json::Value line) {
        if (!taken) return;
        (table == "families" ? family_lines : field_lines).emplace_back(std::string(id), std::move(line));
        if (held() >= lines_per_part) taken = give();
      },
      [&](model::lines::TextLine line) {
        if (!taken) return;
        text_lines.push_back(std::move(line));
        if (held() >= lines_per_part) taken = give();
      },
      spent);
  // At least one part, empty for a source of no family.
  return taken && ((given && held() == 0) || give());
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
        Appended lines{{}, {}, Room(family, taken)};
        Ids ids;
        CardLines(family, family_id, field_ids, names, start, at, by).add(lines, ids, taken, first + from);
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

quillex::import::SourceLines cards_part(model::lines::PackedLines lines) {
  quillex::import::SourceLines part;
  part.packed_cards = std::move(lines);
  return part;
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

namespace {

// The parts of `lines_in_parts`; with `spent`, the same families, let go of as `lines_in_parts_spending`
// says once nothing reads them again.
bool parts_of(const std::vector<Family>& families, std::vector<Family>* spent,
              const std::map<std::uint64_t, std::string>& names, std::string_view at, std::string_view by,
              std::size_t lines_per_part, const std::function<bool(quillex::import::SourceLines&&)>& take) {
  // Once they get their ids, a part's lines weigh about 500 bytes each in their full form, and about five
  // parts are in flight (made, getting their ids, written): a small file's parts are made smaller, so that
  // those weigh about as much as its packed rows rather than a fixed few megabytes. A field's line weighs as
  // much as several cards' lines.
  std::size_t packed = 0;
  for (const Family& family : families) packed += family.rows.bytes();
  constexpr std::size_t least_lines = 256, bytes_a_line_in_flight = 2048;
  const std::size_t part_lines = std::clamp(packed / bytes_a_line_in_flight, least_lines, lines_per_part);
  if (!model_parts(families, at, by, part_lines / 8, take, spent)) return false;
  const std::optional<std::int64_t> start = instant::milliseconds(at);
  for (std::size_t n = 0; n < families.size(); ++n) {
    const std::string family_id = family_id_of(n);
    const Family& family = families[n];
    const std::vector<std::string> field_ids = field_ids_of(family_id, family);
    // The parts' buffers go round from the taker back to the threads that make them.
    const auto buffers = std::make_shared<model::lines::PackedLines::Recycler>();
    PackedRows::Reader reader(family.rows);
    // The ids of the parts being made at once, each taken by one part's making and given back after it: the
    // fingerprints met repeat from part to part, and stay with this family's import rather than with the
    // threads that made its parts.
    foundation::Spares<Ids> ids_in_use;
    // Two parts are made at once on other threads and taken in order, so that the taker's writing of one
    // part overlaps the making of the next: the writer is the slower, and more parts made ahead only hold
    // more memory. Last, so that its threads end before what they read.
    foundation::InOrder<model::lines::PackedLines> making(1, 2);
    for (std::size_t first = 0; first < family.rows.size();) {
      // The rows of the part are only passed over here; each is unpacked where its lines are made.
      const PackedRows::Reader from = reader;
      std::size_t count = 0, lines = 0;
      while (lines < part_lines) {
        const auto made = reader.skip();
        if (!made) break;
        lines += *made;
        ++count;
      }
      if (making.full() && !take(cards_part(making.take()))) return false;
      making.start([&, rows = from.ahead(count), first, lines]() mutable {
        Ids ids = ids_in_use.take().value_or(Ids{});
        PackedPart part(lines, buffers);
        CardLines made(family, family_id, field_ids, names, start, at, by);
        for (std::size_t k = first; auto row = rows.next(); ++k) made.add(part, ids, *row, k);
        ids_in_use.give(std::move(ids));
        return std::move(part).take();
      });
      first += count;
    }
    while (!making.empty())
      if (!take(cards_part(making.take()))) return false;
    if (spent) (*spent)[n].rows.let_go();
  }
  return true;
}

}  // namespace

bool lines_in_parts(const std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
                    std::string_view at, std::string_view by, std::size_t lines_per_part,
                    const std::function<bool(quillex::import::SourceLines&&)>& take) {
  return parts_of(families, nullptr, names, at, by, lines_per_part, take);
}

bool lines_in_parts_spending(std::vector<Family>& families, const std::map<std::uint64_t, std::string>& names,
                             std::string_view at, std::string_view by, std::size_t lines_per_part,
                             const std::function<bool(quillex::import::SourceLines&&)>& take) {
  return parts_of(families, &families, names, at, by, lines_per_part, take);
}

}  // namespace quillex::csv::import
