// Families, fields, card contents, examples and the rows of a family's cards, read from the store.

#include "store/schema_queries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/runs.hpp"
#include "model/table.hpp"
#include "model/tables.hpp"
#include "model/web_address.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::schema {

namespace {

using store::sqlite::Row;
using store::sqlite::StoreError;

// Image and gallery fields hold image names, which are no texts to show.
bool holds_images(const Field& field) {
  return platform_text::equal(field.type_name, "image") || platform_text::equal(field.type_name, "gallery");
}

// The value of a `val` row from its `v` and `j` columns.
json::Value value_of_row(const store::sqlite::Value& v, const store::sqlite::Value& j) {
  return store::value_of(v, store::sqlite::as_integer(j) == 1);
}

// The row of each card number: when the rows are the numbers in ascending order with a few holes, as those
// of a family's cards made one after another are, the number's distance from the first less the holes
// before it; else a table indexed by number when the numbers are dense enough, else a hash map. The cells of
// a field come in the order of its values, each card's row found at random: the few holes stay in the cache
// where a table of every number would be looked up at random.
class CardPositions {
 public:
  void reserve(std::size_t count) { added_.reserve(count); }
  void add(std::int64_t n, std::size_t position) { added_.emplace_back(n, position); }

  // After the last `add`.
  void index() {
    if (added_.empty()) return;
    if (in_run()) {
      first_ = added_.front().first;
      run_ = added_.size();
      added_.clear();
      return;
    }
    holes_.clear();
    auto [low, high] = std::minmax_element(added_.begin(), added_.end());
    const std::uint64_t span =
        static_cast<std::uint64_t>(high->first) - static_cast<std::uint64_t>(low->first);
    if (span <= 4 * added_.size() + 1024) {
      first_ = low->first;
      dense_.assign(span + 1, kNone);
      for (auto [n, position] : added_) dense_[static_cast<std::size_t>(n - first_)] = position;
    } else {
      sparse_.reserve(added_.size());
      for (auto [n, position] : added_) sparse_.emplace(n, position);
    }
    added_.clear();
  }

  // The first and last number of the table indexed by number, when the numbers were dense enough for one.
  std::optional<std::pair<std::int64_t, std::int64_t>> dense_range() const {
    if (run_ != 0) return std::pair{first_, first_ + static_cast<std::int64_t>(run_ + holes_.size()) - 1};
    if (dense_.empty()) return std::nullopt;
    return std::pair{first_, first_ + static_cast<std::int64_t>(dense_.size()) - 1};
  }

  std::optional<std::size_t> find(const store::sqlite::Value& column) const {
    auto n = store::sqlite::as_integer(column);
    if (!n) return std::nullopt;
    return find(*n);
  }
  std::optional<std::size_t> find(std::int64_t n) const {
    if (run_ != 0) {
      const std::uint64_t at = static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(first_);
      if (n < first_ || at >= run_ + holes_.size()) return std::nullopt;
      const auto hole = std::upper_bound(holes_.begin(), holes_.end(), n);
      if (hole != holes_.begin() && *(hole - 1) == n) return std::nullopt;
      return static_cast<std::size_t>(at) - static_cast<std::size_t>(hole - holes_.begin());
    }
    if (!dense_.empty()) {
      if (n < first_ || static_cast<std::uint64_t>(n - first_) >= dense_.size()) return std::nullopt;
      const std::size_t position = dense_[static_cast<std::size_t>(n - first_)];
      return position == kNone ? std::nullopt : std::optional<std::size_t>(position);
    }
    auto at = sparse_.find(n);
    return at == sparse_.end() ? std::nullopt : std::optional<std::size_t>(at->second);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::pair<std::int64_t, std::size_t>> added_;
  std::int64_t first_ = 0;
  // Rows of the run from `first_`, when the numbers make one, and the numbers missing from it, ascending.
  std::size_t run_ = 0;
  std::vector<std::int64_t> holes_;
  static constexpr std::size_t most_holes = 64;

  // Whether the rows are the numbers in ascending order with at most `most_holes` holes, kept in `holes_`.
  bool in_run() {
    holes_.clear();
    for (std::size_t i = 0; i < added_.size(); ++i) {
      if (added_[i].second != i) return false;
      if (i == 0) continue;
      const std::int64_t before = added_[i - 1].first, n = added_[i].first;
      if (n <= before ||
          static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(before) - 1 > most_holes - holes_.size())
        return false;
      for (std::int64_t hole = before + 1; hole < n; ++hole) holes_.push_back(hole);
    }
    return true;
  }
  std::vector<std::size_t> dense_;
  std::unordered_map<std::int64_t, std::size_t> sparse_;
};

// Where an element's rank puts it as SQLite orders the column: no rank first, then numbers, then the rest by
// their bytes.
struct RankKey {
  int kind = 0;
  double number = 0;
  std::string bytes;

  explicit RankKey(const store::sqlite::Value& rank) {
    if (auto n = store::sqlite::as_real(rank)) {
      kind = 1;
      number = *n;
    } else if (auto i = store::sqlite::as_integer(rank)) {
      kind = 1;
      number = static_cast<double>(*i);
    } else if (const auto* text = store::sqlite::stored_text(rank)) {
      kind = 2;
      bytes = *text;
    } else if (const auto* blob = store::sqlite::as_bytes(rank)) {
      kind = 3;
      bytes.assign(blob->begin(), blob->end());
    }
  }
  RankKey() = default;
  // The same key read in place from the row's column, without making the cell first: a walk reads a rank
  // for each of its elements.
  static Result<RankKey> of(const store::sqlite::RowView& row, int column) {
    RankKey key;
    if (auto i = row.integer(column)) {
      key.kind = 1;
      key.number = static_cast<double>(*i);
    } else if (auto n = row.real(column)) {
      // An infinity reads as no rank, as a cell made of it holds none.
      if (std::isfinite(*n)) {
        key.kind = 1;
        key.number = *n;
      }
    } else if (auto text = row.stored_text(column)) {
      key.kind = 2;
      key.bytes = *text;
    } else {
      auto cell = row.value(column);
      if (!cell) return std::unexpected(std::move(cell.error()));
      return RankKey(*cell);
    }
    return key;
  }
  auto operator<=>(const RankKey&) const = default;
};

// The elements the statement reads (card, field, text, rank), by field, each field's card by card in
// ascending numbers and in rank order within a card. Sorting them here costs a fraction of SQLite's sort;
// read in card order, only the few elements of one card and field need it.
Result<std::unordered_map<std::int64_t, std::vector<CardElement>>> sorted_elements(
    store::sqlite::Database& db, const std::string& sql, std::initializer_list<store::sqlite::Value> params) {
  struct Read {
    CardElement element;
    RankKey rank;
  };
  std::unordered_map<std::int64_t, std::vector<Read>> read;
  auto rows = db.each_row(sql, params, [&](Row& row) -> Result<void> {
    auto card = store::sqlite::as_integer(row[0]);
    auto field = store::sqlite::as_integer(row[1]);
    auto* text = std::get_if<std::string>(&row[2]);
    if (card && field && text != nullptr)
      read[*field].push_back(Read{{*card, std::move(*text)}, RankKey(row[3])});
    return {};
  });
  if (!rows) return std::unexpected(std::move(rows.error()));
  const auto within_card = [](const Read& a, const Read& b) {
    if (auto order = a.rank <=> b.rank; order != 0) return order < 0;
    return a.element.text < b.element.text;
  };
  const auto by_card = [&](const Read& a, const Read& b) {
    if (a.element.card != b.element.card) return a.element.card < b.element.card;
    return within_card(a, b);
  };
  std::unordered_map<std::int64_t, std::vector<CardElement>> elements;
  for (auto& [field, of_field] : read) {
    const bool card_order =
        std::is_sorted(of_field.begin(), of_field.end(),
                       [](const Read& a, const Read& b) { return a.element.card < b.element.card; });
    if (!card_order) {
      std::sort(of_field.begin(), of_field.end(), by_card);
    } else {
      for (auto run = of_field.begin(); run != of_field.end();) {
        auto end = std::find_if(run, of_field.end(),
                                [&](const Read& one) { return one.element.card != run->element.card; });
        if (end - run > 1) std::sort(run, end, within_card);
        run = end;
      }
    }
    auto& kept = elements[field];
    kept.reserve(of_field.size());
    for (Read& one : of_field) kept.push_back(std::move(one.element));
  }
  return elements;
}

// Where the reads of chosen cards take their numbers: the store's choice, or a share of them bound as a
// JSON array of numbers, for a connection that does not hold the choice.
struct ChosenSource {
  std::string_view table;
  std::string_view column;
};
constexpr ChosenSource store_choice{"temp.chosen", "n"}, bound_share{"json_each(?)", "value"};

// The elements of one field of the chosen cards through the key of each card, with their ranks: the field's
// index would walk every element of the field and go back to the table for each rank. A share's numbers
// are bound before the field.
Result<std::vector<CardElement>> chosen_elements(store::sqlite::Database& db, ChosenSource source,
                                                 std::initializer_list<store::sqlite::Value> params,
                                                 std::int64_t field) {
  const std::string column(source.column);
  auto read =
      sorted_elements(db,
                      "SELECT c." + column + ", i.field, i.text, i.rank FROM " + std::string(source.table) +
                          " c CROSS JOIN item i ON i.card = c." + column + " AND i.field = ?",
                      params);
  if (!read) return std::unexpected(std::move(read.error()));
  auto found = read->find(field);
  return found == read->end() ? std::vector<CardElement>() : std::move(found->second);
}

// Every element of the field, as `elements_by_card` gives them, read on the connection.
Result<std::vector<CardElement>> field_elements(store::sqlite::Database& db, std::int64_t field,
                                                bool only_chosen) {
  if (only_chosen) return chosen_elements(db, store_choice, {field}, field);
  auto read = sorted_elements(db, "SELECT card, field, text, rank FROM item WHERE field = ?", {field});
  if (!read) return std::unexpected(std::move(read.error()));
  auto found = read->find(field);
  return found == read->end() ? std::vector<CardElement>() : std::move(found->second);
}

}  // namespace

Result<std::vector<CardElement>> elements_by_card(store::CollectionStore& store, std::int64_t field,
                                                  bool only_chosen) {
  return field_elements(store.db(), field, only_chosen);
}

Result<std::unordered_map<std::int64_t, std::vector<CardElement>>> elements_of_cards(
    store::CollectionStore& store, std::int64_t first, std::int64_t last) {
  return sorted_elements(store.db(), "SELECT card, field, text, rank FROM item WHERE card BETWEEN ? AND ?",
                         {first, last});
}

Result<std::vector<Family>> families(store::CollectionStore& store) {
  auto lines = store.table_lines(model::tables::families);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<Family> read;
  for (const auto& [id, line] : *lines) {
    if (auto family = Family::from_line(id, *line)) read.push_back(std::move(*family));
  }
  sort_families(read);
  return read;
}

Result<std::vector<Field>> parsed_fields(store::CollectionStore& store) {
  auto lines = store.table_lines(model::tables::fields);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<Field> read;
  for (const auto& [id, line] : *lines) {
    if (auto field = Field::from_line(id, *line)) read.push_back(std::move(*field));
  }
  return read;
}

Result<std::vector<Field>> fields(store::CollectionStore& store, std::string_view family_id, bool trashed) {
  auto all = parsed_fields(store);
  if (!all) return all;
  std::vector<Field> kept;
  for (Field& field : *all) {
    if (field.trashed_at.has_value() == trashed && platform_text::equal(field.family_id, family_id))
      kept.push_back(std::move(field));
  }
  sort_fields(kept);
  return kept;
}

Result<std::vector<Field>> trashed_fields(store::CollectionStore& store) {
  auto all = parsed_fields(store);
  if (!all) return all;
  std::erase_if(*all, [](const Field& field) { return !field.trashed_at; });
  return all;
}

Result<std::vector<std::pair<std::string, std::vector<Field>>>> fields_of_families(
    store::CollectionStore& store, std::span<const std::string> family_ids) {
  std::vector<std::pair<std::string, std::vector<Field>>> pairs;
  for (const std::string& id : family_ids) {
    auto shown = fields(store, id, false);
    if (!shown) return std::unexpected(std::move(shown.error()));
    pairs.emplace_back(id, std::move(*shown));
  }
  return pairs;
}

Result<std::int64_t> filled_count(store::CollectionStore& store, std::string_view field_id) {
  auto n = store.known_number(field_id);
  if (!n) return 0;
  auto row = store.db().first(
      "SELECT COUNT(*) FROM (SELECT card FROM val WHERE field = ?1 UNION SELECT card FROM item WHERE field = "
      "?1)",
      {*n});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return 0;
  return store::sqlite::as_integer((**row)[0]).value_or(0);
}

Result<bool> elements_split_back(store::CollectionStore& store, std::string_view field_id) {
  auto n = store.known_number(field_id);
  if (!n) return true;
  auto row = store.db().first(
      "SELECT EXISTS (SELECT 1 FROM item WHERE field = ? AND (text = '' OR instr(text, ', ') > 0))", {*n});
  if (!row) return std::unexpected(std::move(row.error()));
  return !*row || (*row)->empty() || store::sqlite::as_integer((**row)[0]).value_or(0) == 0;
}

Result<CardContent> content(store::CollectionStore& store, std::string_view card_id) {
  CardContent held;
  auto n = store.known_number(card_id);
  if (!n) return held;
  auto values =
      store.db().each_row("SELECT field, v, j FROM val WHERE card = ?", {*n}, [&](Row& row) -> Result<void> {
        auto field = store::sqlite::as_integer(row[0]);
        auto id = field ? store.uuid(*field) : std::nullopt;
        if (id) held.values.insert(*id, value_of_row(row[1], row[2]));
        return {};
      });
  if (!values) return std::unexpected(std::move(values.error()));
  auto items = store.db().each_row("SELECT field, text FROM item WHERE card = ? ORDER BY field, rank", {*n},
                                   [&](Row& row) -> Result<void> {
                                     auto field = store::sqlite::as_integer(row[0]);
                                     auto id = field ? store.uuid(*field) : std::nullopt;
                                     auto* text = store::sqlite::as_text(row[1]);
                                     if (id && text != nullptr)
                                       held.items.index_or_insert(*id).push_back(*text);
                                     return {};
                                   });
  if (!items) return std::unexpected(std::move(items.error()));
  return held;
}

void add_example(std::vector<std::string>& list, std::uint32_t limit, std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  if (trimmed.empty() || list.size() >= limit) return;
  for (const std::string& held : list) {
    if (platform_text::equal(held, trimmed)) return;
  }
  list.emplace_back(trimmed);
}

Result<std::vector<std::string>> examples(store::CollectionStore& store, const Field& field,
                                          std::uint32_t limit) {
  std::vector<std::string> list;
  auto n = store.known_number(field.id);
  if (!n || holds_images(field) || limit == 0) return list;
  const std::int64_t rows = std::int64_t{limit} * 4;
  auto values = store.db().each_row("SELECT v, j FROM val WHERE field = ? LIMIT ?", {*n, rows},
                                    [&](Row& row) -> Result<void> {
                                      add_example(list, limit, display_text(value_of_row(row[0], row[1])));
                                      return {};
                                    });
  if (!values) return std::unexpected(std::move(values.error()));
  auto items = store.db().each_row("SELECT text FROM item WHERE field = ? LIMIT ?", {*n, rows},
                                   [&](Row& row) -> Result<void> {
                                     if (auto* text = store::sqlite::as_text(row[0]))
                                       add_example(list, limit, *text);
                                     return {};
                                   });
  if (!items) return std::unexpected(std::move(items.error()));
  return list;
}

Result<std::vector<std::string>> samples(store::CollectionStore& store, const Field& field,
                                         std::uint32_t count) {
  std::vector<std::string> list;
  auto n = store.known_number(field.id);
  if (!n || holds_images(field)) return list;
  const std::string_view sql = platform_text::equal(field.type_name, "tags")
                                   ? "SELECT DISTINCT text, 0 FROM item WHERE field = ? LIMIT ?"
                                   : "SELECT DISTINCT v, j FROM val WHERE field = ? LIMIT ?";
  auto read = store.db().each_row(sql, {*n, std::int64_t{count}}, [&](Row& row) -> Result<void> {
    std::string text = display_text(value_of_row(row[0], row[1]));
    if (!text.empty()) list.push_back(std::move(text));
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return list;
}

namespace {

// The text a value cell shows, put at the end of `out`. A text that is no JSON shows as itself, taken without
// a JSON value between.
Result<void> put_cell_text(const store::sqlite::RowView& row, int v, int j, bool url, std::string& out) {
  const bool json_text = row.integer(j) == 1;
  if (auto text = row.text(v)) {
    if (!json_text) {
      if (url)
        web_address::append_shown(*text, out);
      else
        out += *text;
      return {};
    }
    // A list of plain texts, as tags and choices are kept, is joined without a JSON value between.
    if (auto joined = plain_texts_display(*text)) {
      out += *joined;
      return {};
    }
  }
  auto cell = row.value(v);
  if (!cell) return std::unexpected(std::move(cell.error()));
  json::Value value = store::value_of(*cell, json_text);
  if (url && value.is_string())
    web_address::append_shown(*value.as_string(), out);
  else
    append_display_text(value, out);
  return {};
}

// The columns that show each field, by the field's number: fields of values and fields of elements.
struct ShownFields {
  std::unordered_map<std::int64_t, std::vector<std::size_t>> values, items;
  std::vector<bool> url;
  bool apart = false;  // each element a cell of its own (`RowOptions::elements_apart`)
};

// How the cells of the columns are read: which columns show each field, and whether a walk of each table over
// the family's card numbers fills them rather than reads of each shown field.
struct ColumnPlan {
  ShownFields shown;
  bool walk_values = false;
  bool walk_items = false;
  // The shown fields of values in the order their reads start, most rows first once they are counted.
  std::vector<std::int64_t> value_order;
  // The bytes of each shown field's values over the family's numbers, guessed from a sample when the reads
  // are settled: a read of one field's values takes room for them at once rather than copying its text each
  // time it outgrows it.
  std::unordered_map<std::int64_t, std::size_t> value_bytes;
};

ColumnPlan plan_columns(store::CollectionStore& store, std::span<const Field* const> columns) {
  ColumnPlan plan;
  ShownFields& shown = plan.shown;
  shown.url.resize(columns.size());
  for (std::size_t p = 0; p < columns.size(); ++p) {
    const Field* field = columns[p];
    if (field == nullptr) continue;
    auto n = store.known_number(field->id);
    if (!n) continue;
    auto& positions = (field->has_items() ? shown.items : shown.values)[*n];
    if (positions.empty() && !field->has_items()) plan.value_order.push_back(*n);
    positions.push_back(p);
    shown.url[p] = platform_text::equal(field->type_name, "url");
  }
  return plan;
}

// The rows of a table within a few stretches of the card numbers spread over `range`: all of them, and those
// of the shown fields.
struct SampledRows {
  std::int64_t all = 0;
  std::int64_t shown = 0;
  std::int64_t cards = 0;
  std::unordered_map<std::int64_t, std::int64_t> by_field;  // of the shown fields
  // The bytes of the shown fields' cells, when the statement gives them in a third column.
  std::unordered_map<std::int64_t, std::int64_t> bytes_by_field;
};

Result<SampledRows> sampled_rows(store::sqlite::Database& db, std::string_view sql,
                                 std::pair<std::int64_t, std::int64_t> range,
                                 const std::unordered_map<std::int64_t, std::vector<std::size_t>>& shown) {
  constexpr std::int64_t stretches = 4, stretch = 128;
  SampledRows sampled;
  const std::int64_t span = range.second - range.first + 1;
  const std::int64_t step = span <= stretches * stretch ? span : span / stretches;
  for (std::int64_t first = range.first; first <= range.second; first += step) {
    const std::int64_t last = step == span ? range.second : std::min(range.second, first + stretch - 1);
    sampled.cards += last - first + 1;
    auto counted =
        db.each_row_view(sql, {first, last}, [&](const store::sqlite::RowView& row) -> Result<void> {
          const std::int64_t count = row.integer(1).value_or(0);
          sampled.all += count;
          if (auto field = row.integer(0); field && shown.contains(*field)) {
            sampled.shown += count;
            sampled.by_field[*field] += count;
            if (row.size() > 2) sampled.bytes_by_field[*field] += row.integer(2).value_or(0);
          }
          return {};
        });
    if (!counted) return std::unexpected(std::move(counted.error()));
  }
  return sampled;
}

// Whether `val_field` holds the cells of its rows (card, v, j), so that a field's cells are read from the
// index alone; an older base's index on (field, v) leaves a lookup in the table for each row.
Result<bool> field_cells_covered(store::sqlite::Database& db) {
  auto row = db.first("SELECT count(*) FROM pragma_index_info('val_field')");
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && !(*row)->empty() && store::sqlite::as_integer((**row)[0]).value_or(0) >= 3;
}

// Settles the walks by the rows each way would read, counted in a sample of the family's numbers and weighed
// by what a row costs that way, in rows walked in the order of a table's key (measured on the demo of 30
// fields and on a base of 7): a field's values read through a covering index cost about as much as walked
// (a little more for the cells put out of the cards' order), through an index that does not cover about ten
// times; a field's elements through the key of each card cost about four rows walked for each card.
Result<void> settle_walks(store::sqlite::Database& db, std::pair<std::int64_t, std::int64_t> range,
                          ColumnPlan& plan) {
  constexpr std::int64_t covered_value = 5, uncovered_value = 40, walked = 4, card_seek = 16;
  if (!plan.shown.values.empty()) {
    auto values = sampled_rows(
        db,
        "SELECT field, count(*), sum(length(CAST(v AS BLOB))) FROM val WHERE card BETWEEN ? AND ? "
        "GROUP BY field",
        range, plan.shown.values);
    if (!values) return std::unexpected(std::move(values.error()));
    auto covered = field_cells_covered(db);
    if (!covered) return std::unexpected(std::move(covered.error()));
    plan.walk_values = values->all * walked <= values->shown * (*covered ? covered_value : uncovered_value);
    std::stable_sort(plan.value_order.begin(), plan.value_order.end(), [&](std::int64_t a, std::int64_t b) {
      return values->by_field[a] > values->by_field[b];
    });
    // A guess too large costs nothing but address space: the pages of room never written are never given.
    const auto span = static_cast<std::uint64_t>(range.second) - static_cast<std::uint64_t>(range.first) + 1;
    constexpr std::uint64_t most_guessed = std::uint64_t{1} << 30;
    for (const auto& [field, bytes] : values->bytes_by_field) {
      if (values->cards <= 0 || bytes <= 0) continue;
      // A ninth more than the sample's share, for the spread between stretches of cards.
      const std::uint64_t guess =
          static_cast<std::uint64_t>(bytes) * span / static_cast<std::uint64_t>(values->cards) / 8 * 9 + 4096;
      plan.value_bytes[field] = static_cast<std::size_t>(std::min(guess, most_guessed));
    }
  }
  if (!plan.shown.items.empty()) {
    auto items =
        sampled_rows(db, "SELECT field, count(*) FROM item WHERE card BETWEEN ? AND ? GROUP BY field", range,
                     plan.shown.items);
    if (!items) return std::unexpected(std::move(items.error()));
    plan.walk_items =
        items->all * walked <= items->cards * card_seek * static_cast<std::int64_t>(plan.shown.items.size());
  }
  return {};
}

// The cells of the rows read, column by column: a field read in the order of its values, not of the cards,
// puts each cell into one vector of its column rather than into a vector of the cell's row, one place
// touched for each cell. A cell is a stretch of the text of the read that put it, each read writing a text
// of its own (reads on several connections at once touch different cells), so that the cells of a large
// family take a few long texts rather than a string each. When the elements stand apart
// (`RowOptions::elements_apart`), each element is a cell of its own, after the row's cells.
class ColumnCells {
 public:
  ColumnCells(std::size_t columns, bool apart) : columns_(columns), apart_(apart) { texts_.emplace_back(); }
  // Each column made on a thread of its own: the cells of a large family take fresh pages that the system
  // clears one at a time.
  void resize(std::size_t rows) {
    model::for_each_index(columns_.size(), [&](std::size_t c) { columns_[c].resize(rows); });
    if (apart_) elements_.resize(rows);
  }
  // The text of the cells one read puts, given before the reads run; the text 0 is the stage's own.
  std::uint32_t new_text() {
    texts_.emplace_back();
    return static_cast<std::uint32_t>(texts_.size() - 1);
  }
  std::string& text(std::uint32_t text) { return texts_[text]; }
  // The row's cell of the column made the bytes of `text` from `from` to its end.
  void set_from(std::size_t row, std::size_t column, std::uint32_t text, std::size_t from) {
    columns_[column][row] = stretch(text, from);
  }
  // The row's cell of the column made `size` bytes of `text` from `from`.
  void set_stretch(std::size_t row, std::size_t column, std::uint32_t text, std::size_t from,
                   std::uint32_t size) {
    columns_[column][row] = {from, text, size};
  }
  // A text made elsewhere, whose stretches cells are then made of.
  std::uint32_t take_text(std::string text) {
    texts_.push_back(std::move(text));
    return static_cast<std::uint32_t>(texts_.size() - 1);
  }
  void set(std::size_t row, std::size_t column, std::uint32_t text, std::string_view value) {
    std::string& to = texts_[text];
    const std::size_t from = to.size();
    to += value;
    set_from(row, column, text, from);
  }
  // Puts an element into the row's cell of the column, after the cell's elements joined by ", ", or as a
  // cell of its own when the elements stand apart. The elements of a cell usually come one after another:
  // a cell that no longer ends its text is copied to the end first.
  void put_element(std::size_t row, std::size_t column, std::uint32_t text, std::string_view element) {
    if (apart_) {
      elements_[row].emplace_back(element);
      return;
    }
    table::Stretch& cell = columns_[column][row];
    std::string& to = texts_[text];
    if (cell.size == 0) {
      const std::size_t from = to.size();
      to += element;
      cell = stretch(text, from);
      return;
    }
    if (cell.text != text || cell.at + cell.size != to.size()) {
      const std::string held(texts_[cell.text], cell.at, cell.size);
      const std::size_t from = to.size();
      to += held;
      cell = stretch(text, from);
    }
    to += ", ";
    to += element;
    cell.size = size_from(to, cell.at);
  }
  void clear_elements(std::size_t row, std::size_t column) {
    if (apart_) {
      elements_[row].clear();
    } else {
      columns_[column][row] = {};
    }
  }

  // The table of these ids and the cells, its texts taken.
  table::RowTable table(std::string ids, std::vector<std::uint64_t> id_ends) {
    return table::RowTable(std::move(ids), std::move(id_ends), std::move(columns_), std::move(texts_));
  }
  // The rows of these ids when the elements stand apart, each with its elements.
  std::vector<table::ListRow> apart_rows(const table::RowTable& ids) {
    std::vector<table::ListRow> rows(ids.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].id = ids.id(i);
      rows[i].cells = std::move(elements_[i]);
    }
    return rows;
  }

 private:
  // A size past what the interface carries stays past it, so that the crossing refuses the cell.
  static std::uint32_t size_from(const std::string& text, std::size_t from) {
    const std::size_t size = text.size() - from;
    return size > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(size);
  }
  table::Stretch stretch(std::uint32_t text, std::size_t from) const {
    return {from, text, size_from(texts_[text], from)};
  }

  std::vector<std::vector<table::Stretch>> columns_;
  const bool apart_;
  std::vector<std::string> texts_;
  std::vector<std::vector<std::string>> elements_;
};

// The elements (card, field, text, rank) the statement reads in the order of the key of `item`, handed to
// `take` a card's elements of one field at a time, sorted by rank, then text: only they need sorting, held
// in buffers reused from one card to the next. `wanted` says, as each card's field starts, whether its
// elements are taken at all; the texts of the others are never made. False, some groups taken, when the
// rows do not come card by card, field by field.
//
//   each_element_group(db, sql, params, [](std::int64_t card, std::int64_t field) { return true; },
//                      [](std::int64_t card, std::int64_t field, std::span<const std::string_view> texts)
//                      {});
template <typename Wanted, typename Take>
Result<bool> each_element_group(store::sqlite::Database& db, std::string_view sql,
                                std::span<const store::sqlite::Value> params, const Wanted& wanted,
                                const Take& take) {
  struct Element {
    RankKey rank;
    std::size_t at;
    std::size_t size;
  };
  std::vector<Element> group;
  std::vector<std::string_view> sorted;
  std::string texts;
  std::optional<std::pair<std::int64_t, std::int64_t>> current;  // (card, field) of the group
  bool taken = false;
  bool in_order = true;

  const auto close_group = [&] {
    if (taken && !group.empty()) {
      const auto text_of = [&](const Element& e) { return std::string_view(texts).substr(e.at, e.size); };
      std::sort(group.begin(), group.end(), [&](const Element& a, const Element& b) {
        if (auto order = a.rank <=> b.rank; order != 0) return order < 0;
        return text_of(a) < text_of(b);
      });
      sorted.clear();
      for (const Element& e : group) sorted.push_back(text_of(e));
      take(current->first, current->second, std::span<const std::string_view>(sorted));
    }
    group.clear();
    texts.clear();
  };

  auto read = db.each_row_view(sql, params, [&](const store::sqlite::RowView& row) -> Result<void> {
    auto card = row.integer(0);
    auto field = row.integer(1);
    if (!card || !field) return {};
    const std::pair key{*card, *field};
    if (key != current) {
      if (current && key < *current) {
        in_order = false;
        return std::unexpected(store::sqlite::StoreError::refusal("out of order"));
      }
      close_group();
      current = key;
      taken = wanted(*card, *field);
    }
    if (!taken) return {};
    // The text is made only for an element that is taken.
    auto text = row.text(2);
    if (!text) return {};
    auto rank = RankKey::of(row, 3);
    if (!rank) return std::unexpected(std::move(rank.error()));
    group.push_back(Element{std::move(*rank), texts.size(), text->size()});
    texts += *text;
    return {};
  });
  if (!in_order) return false;
  if (!read) return std::unexpected(std::move(read.error()));
  close_group();
  return true;
}

// The elements the statement reads, as `each_element_group` takes them, joined into the cells of the
// columns that show their field.
Result<bool> stream_elements(store::sqlite::Database& db, std::string_view sql,
                             std::span<const store::sqlite::Value> params,
                             const std::unordered_map<std::int64_t, std::vector<std::size_t>>& columns,
                             const CardPositions& position_of, ColumnCells& cells, std::uint32_t into) {
  const std::vector<std::size_t>* group_columns = nullptr;
  std::optional<std::size_t> group_row;
  const auto wanted = [&](std::int64_t card, std::int64_t field) {
    const auto found = columns.find(field);
    group_columns = found == columns.end() ? nullptr : &found->second;
    group_row = group_columns != nullptr ? position_of.find(card) : std::nullopt;
    return group_columns != nullptr && group_row.has_value();
  };
  const auto take = [&](std::int64_t, std::int64_t, std::span<const std::string_view> texts) {
    for (std::size_t p : *group_columns) {
      for (const std::string_view text : texts) cells.put_element(*group_row, p, into, text);
    }
  };
  return each_element_group(db, sql, params, wanted, take);
}

// The range cut into `parts` ranges of about as many numbers, in order.
std::vector<std::pair<std::int64_t, std::int64_t>> cut(std::pair<std::int64_t, std::int64_t> range,
                                                       std::size_t parts) {
  std::vector<std::pair<std::int64_t, std::int64_t>> cuts;
  const std::uint64_t span =
      static_cast<std::uint64_t>(range.second) - static_cast<std::uint64_t>(range.first);
  const std::uint64_t step = span / parts + 1;
  for (std::int64_t first = range.first;;) {
    const std::uint64_t left = static_cast<std::uint64_t>(range.second) - static_cast<std::uint64_t>(first);
    if (left < step || cuts.size() + 1 == parts) {
      cuts.emplace_back(first, range.second);
      return cuts;
    }
    const auto last = static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + step - 1);
    cuts.emplace_back(first, last);
    first = last + 1;
  }
}

using ConnectionReads = std::vector<store::CollectionStore::ConnectionRead>;
using NumberRange = std::pair<std::int64_t, std::int64_t>;

// How the reads of `val` and of `item` fill the cells, chosen before any runs. The values: walks of `val`
// over the family's numbers cut into parts, the chosen cards card by card through the key of `val`, or each
// shown field through its index. The elements: walks of `item` in parts, each shown field through the key of
// each card in parts, or each field's elements through its index (the chosen cards' or all of them).
struct CellReadPlan {
  enum class Values { walk, chosen_cards, by_field } values;
  enum class Elements { walk, by_card, by_field } elements;
  // The family's numbers when they are dense enough to be cut into parts; never for chosen cards.
  std::optional<NumberRange> range;
  bool only_chosen;
  std::size_t connections;
};

CellReadPlan plan_cell_reads(const ColumnPlan& plan, bool only_chosen, const CardPositions& position_of,
                             std::size_t connections) {
  using Values = CellReadPlan::Values;
  using Elements = CellReadPlan::Elements;
  const auto range = only_chosen ? std::nullopt : position_of.dense_range();
  const Values values = range && plan.walk_values                   ? Values::walk
                        : only_chosen && !plan.shown.values.empty() ? Values::chosen_cards
                                                                    : Values::by_field;
  const Elements elements = range && plan.walk_items ? Elements::walk
                            : range                  ? Elements::by_card
                                                     : Elements::by_field;
  return {values, elements, range, only_chosen, connections};
}

// Where the reads put what they read: the columns of each field, the row of each card and the cells. Small,
// and copied into each read; what it refers to outlives the reads.
struct CellPutter {
  const ShownFields& shown;
  const CardPositions& position_of;
  ColumnCells& cells;

  // The value of a row whose card is at column 0, its `v` at column `v` and its `j` after it, put into the
  // text `into` for the columns at `positions`.
  Result<void> put_cells(const store::sqlite::RowView& row, const std::vector<std::size_t>& positions, int v,
                         std::uint32_t into) const {
    auto card = row.integer(0);
    auto at = card ? position_of.find(*card) : std::nullopt;
    if (!at) return {};
    std::string& text = cells.text(into);
    for (std::size_t p : positions) {
      const std::size_t from = text.size();
      if (auto put = put_cell_text(row, v, v + 1, shown.url[p], text); !put)
        return std::unexpected(std::move(put.error()));
      cells.set_from(*at, p, into, from);
    }
    return {};
  }
  // A row of `val` (card, field, v, j) put into the text `into`.
  Result<void> put_value(const store::sqlite::RowView& row, std::uint32_t into) const {
    auto field = row.integer(1);
    auto positions = field ? shown.values.find(*field) : shown.values.end();
    if (positions == shown.values.end()) return {};
    return put_cells(row, positions->second, 2, into);
  }
  void put_elements(std::int64_t field, const std::vector<CardElement>& elements, std::uint32_t into) const {
    auto positions = shown.items.find(field);
    if (positions == shown.items.end()) return;
    for (const CardElement& element : elements) {
      auto at = position_of.find(element.card);
      if (!at) continue;
      for (std::size_t p : positions->second) cells.put_element(*at, p, into, element.text);
    }
  }
  // The cells of the element columns (of `field`, or of every shown field) of the cards within `part` made
  // again from elements sorted here, when the rows of a walk came out of the order of cards.
  Result<void> sorted_again(store::sqlite::Database& db, NumberRange part, std::optional<std::int64_t> field,
                            std::uint32_t into) const {
    for (std::int64_t card = part.first; card <= part.second; ++card) {
      const auto at = position_of.find(card);
      if (!at) continue;
      for (const auto& [n, positions] : shown.items) {
        if (field && n != *field) continue;
        for (std::size_t p : positions) cells.clear_elements(*at, p);
      }
    }
    auto read =
        field ? sorted_elements(db,
                                "SELECT card, field, text, rank FROM item WHERE field = ? AND card "
                                "BETWEEN ? AND ?",
                                {*field, part.first, part.second})
              : sorted_elements(db, "SELECT card, field, text, rank FROM item WHERE card BETWEEN ? AND ?",
                                {part.first, part.second});
    if (!read) return std::unexpected(std::move(read.error()));
    for (const auto& [n, elements] : *read) put_elements(n, elements, into);
    return {};
  }
};

// The rows of a statement of values put into a text of their own.
store::CollectionStore::ConnectionRead values_read(CellPutter put, std::string sql,
                                                   std::vector<store::sqlite::Value> params) {
  return [put, sql = std::move(sql), params = std::move(params),
          into = put.cells.new_text()](store::sqlite::Database& db) {
    return db.each_row_view(sql, params,
                            [&](const store::sqlite::RowView& row) { return put.put_value(row, into); });
  };
}

// Walks of `val` in parts small enough that the connections, each taking the next, end together.
void add_value_walks(const CellReadPlan& road, CellPutter put, ConnectionReads& reads) {
  for (auto part : cut(*road.range, road.connections > 1 ? 4 * road.connections : 1))
    reads.push_back(values_read(put, "SELECT card, field, v, j FROM val WHERE card BETWEEN ? AND ?",
                                {part.first, part.second}));
}

// The chosen cards card by card, every shown field of a card read while its page is at hand; share by share
// when there are shares.
void add_chosen_value_reads(CellPutter put, const std::vector<std::string>& shares, ConnectionReads& reads) {
  const ChosenSource source = shares.empty() ? store_choice : bound_share;
  std::vector<store::sqlite::Value> fields;
  std::string sql = "SELECT card, field, v, j FROM val WHERE card IN (SELECT " + std::string(source.column) +
                    " FROM " + std::string(source.table) + ") AND field IN (";
  for (const auto& [n, positions] : put.shown.values) {
    sql += fields.empty() ? "?" : ", ?";
    fields.emplace_back(n);
  }
  sql += ")";
  for (const std::string& share : shares) {
    std::vector<store::sqlite::Value> params{share};
    params.insert(params.end(), fields.begin(), fields.end());
    reads.push_back(values_read(put, sql, std::move(params)));
  }
  if (shares.empty()) reads.push_back(values_read(put, std::move(sql), std::move(fields)));
}

// One field a read: its columns are found once rather than at each row, and its number is not read back.
void add_field_value_reads(const ColumnPlan& plan, CellPutter put, ConnectionReads& reads) {
  for (const std::int64_t n : plan.value_order) {
    const std::uint32_t into = put.cells.new_text();
    if (const auto guessed = plan.value_bytes.find(n); guessed != plan.value_bytes.end())
      put.cells.text(into).reserve(guessed->second);
    reads.push_back([put, &positions = put.shown.values.at(n), n, into](store::sqlite::Database& db) {
      return db.each_row_view(
          "SELECT card, v, j FROM val WHERE field = ?", {n},
          [&](const store::sqlite::RowView& row) { return put.put_cells(row, positions, 1, into); });
    });
  }
}

// Walks of `item` that keep the rows of the shown fields in SQLite, which passes over the others without
// making their texts: the rows of fields not shown are often as many. The `+` keeps the walk on the table's
// key, in the order of cards, rather than on the index of the field. The reads of `val` go first, the
// longest first, and the walk's parts, small enough to end together, fill the connections after them: a
// field's values come in one read, the longest of them all. The elements of a stretch of cards vary, and the
// last part read keeps the other connections waiting: at four parts a connection, its last part ran alone
// for a tenth of a second at 300,000 cards.
void add_element_walks(const CellReadPlan& road, CellPutter put, ConnectionReads& reads) {
  std::string walk = "SELECT card, field, text, rank FROM item WHERE card BETWEEN ? AND ? AND +field IN (";
  std::vector<store::sqlite::Value> walked_fields;
  for (const auto& [n, positions] : put.shown.items) {
    walk += walked_fields.empty() ? "?" : ", ?";
    walked_fields.emplace_back(n);
  }
  walk += ")";
  for (auto part : cut(*road.range, road.connections > 1 ? 16 * road.connections : 1)) {
    std::vector<store::sqlite::Value> params{part.first, part.second};
    params.insert(params.end(), walked_fields.begin(), walked_fields.end());
    reads.push_back([put, part, walk, params = std::move(params),
                     into = put.cells.new_text()](store::sqlite::Database& db) -> Result<void> {
      auto streamed = stream_elements(db, walk, params, put.shown.items, put.position_of, put.cells, into);
      if (!streamed) return std::unexpected(std::move(streamed.error()));
      if (*streamed) return {};
      return put.sorted_again(db, part, std::nullopt, into);
    });
  }
}

// Each field's elements through the key of each card, the rank read with them, in parts of the range that
// share the connections.
void add_element_reads_by_card(const CellReadPlan& road, CellPutter put, ConnectionReads& reads) {
  for (const auto& [n, positions] : put.shown.items) {
    for (auto part : cut(*road.range, road.connections)) {
      reads.push_back([put, n, part,
                       into = put.cells.new_text()](store::sqlite::Database& db) -> Result<void> {
        const std::unordered_map<std::int64_t, std::vector<std::size_t>> one{{n, put.shown.items.at(n)}};
        const std::array<store::sqlite::Value, 3> params{part.first, part.second, n};
        auto streamed = stream_elements(db,
                                        "SELECT c.n, i.field, i.text, i.rank FROM card c CROSS JOIN item i "
                                        "ON i.card = c.n AND i.field = ?3 WHERE c.n BETWEEN ?1 AND ?2",
                                        params, one, put.position_of, put.cells, into);
        if (!streamed) return std::unexpected(std::move(streamed.error()));
        if (*streamed) return {};
        return put.sorted_again(db, part, n, into);
      });
    }
  }
}

// Each field's elements through its index: the chosen cards' (share by share when there are shares) or all.
void add_field_element_reads(const CellReadPlan& road, CellPutter put, const std::vector<std::string>& shares,
                             ConnectionReads& reads) {
  for (const auto& [n, positions] : put.shown.items) {
    if (shares.empty()) {
      reads.push_back([put, n, only_chosen = road.only_chosen,
                       into = put.cells.new_text()](store::sqlite::Database& db) -> Result<void> {
        auto elements = field_elements(db, n, only_chosen);
        if (!elements) return std::unexpected(std::move(elements.error()));
        put.put_elements(n, *elements, into);
        return {};
      });
    }
    for (const std::string& share : shares) {
      reads.push_back(
          [put, n, &share, into = put.cells.new_text()](store::sqlite::Database& db) -> Result<void> {
            auto elements = chosen_elements(db, bound_share, {share, n}, n);
            if (!elements) return std::unexpected(std::move(elements.error()));
            put.put_elements(n, *elements, into);
            return {};
          });
    }
  }
}

// The reads that fill the cells of the columns from `val` and `item`, as `plan_cell_reads` chooses them,
// each touching cells no other touches. With `shares` (a large choice cut into shares of its numbers, each a
// JSON array), the values and each field's elements of the chosen cards are read share by share, so that
// the shares take the connections.
ConnectionReads column_reads(const ColumnPlan& plan, bool only_chosen, const CardPositions& position_of,
                             ColumnCells& cells, std::size_t connections,
                             const std::vector<std::string>& shares) {
  using Values = CellReadPlan::Values;
  using Elements = CellReadPlan::Elements;
  const CellReadPlan road = plan_cell_reads(plan, only_chosen, position_of, connections);
  const CellPutter put{plan.shown, position_of, cells};
  ConnectionReads reads;
  switch (road.values) {
    case Values::walk:
      add_value_walks(road, put, reads);
      break;
    case Values::chosen_cards:
      add_chosen_value_reads(put, shares, reads);
      break;
    case Values::by_field:
      add_field_value_reads(plan, put, reads);
      break;
  }
  switch (road.elements) {
    case Elements::walk:
      add_element_walks(road, put, reads);
      break;
    case Elements::by_card:
      add_element_reads_by_card(road, put, reads);
      break;
    case Elements::by_field:
      add_field_element_reads(road, put, shares, reads);
      break;
  }
  return reads;
}

// Texts one after another, the i-th ending at `ends[i]`.
struct Texts {
  std::string bytes;
  std::vector<std::uint64_t> ends;
  void add(std::string_view text) {
    bytes += text;
    ends.push_back(bytes.size());
  }
  std::string_view at(std::size_t i) const {
    const std::uint64_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
};

// The numbers of a choice of cards, ascending and each once, with their ids, looked up on the store's thread
// so that reads on other connections take the ids from here.
class ChosenNumbers {
 public:
  ChosenNumbers() = default;
  ChosenNumbers(store::CollectionStore& store, const std::vector<std::string>& ids) {
    numbers_.reserve(ids.size());
    // An identifier without a number has no row in any column table: nothing could match it.
    for (const std::string& id : ids) {
      if (auto n = store.known_number(id)) numbers_.emplace_back(*n, id);
    }
    std::sort(numbers_.begin(), numbers_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   numbers_.end());
  }

  std::optional<std::string_view> id(std::int64_t n) const {
    const auto at =
        std::lower_bound(numbers_.begin(), numbers_.end(), n,
                         [](const auto& entry, std::int64_t wanted) { return entry.first < wanted; });
    if (at == numbers_.end() || at->first != n) return std::nullopt;
    return at->second;
  }

  // The numbers cut into `count` shares of about as many, in order, each as a JSON array.
  std::vector<std::string> shares(std::size_t count) const {
    count = std::max<std::size_t>(1, std::min(count, numbers_.size()));
    std::vector<std::string> cut(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t first = numbers_.size() * k / count, last = numbers_.size() * (k + 1) / count;
      std::string& share = cut[k];
      share = "[";
      for (std::size_t i = first; i < last; ++i) {
        if (i > first) share += ',';
        share += std::to_string(numbers_[i].first);
      }
      share += ']';
    }
    return cut;
  }

 private:
  std::vector<std::pair<std::int64_t, std::string_view>> numbers_;
};

}  // namespace

namespace {

// How the rows of a family are read, chosen before any runs: its cards whole (their ids read with them, for
// the maps too), chosen through the store's selection, or a large choice in shares of its numbers that take
// the connections with their ids looked up on the store's thread (the reads need neither the store's
// choice nor its maps); with the created columns or not; and the statement of the family's cards.
struct RowsPlan {
  std::int64_t family;
  bool whole;
  bool in_shares;
  bool with_created;
  // The created columns shown among the columns (elements standing apart show none).
  bool created_shown;
  bool created_at_shown;
  std::string sql;
};

std::optional<RowsPlan> plan_rows(store::CollectionStore& store, std::string_view family_id,
                                  std::span<const Field* const> columns, const RowOptions& options) {
  auto family = store.known_number(family_id);
  if (!family) return std::nullopt;
  const auto inside = [&](const std::optional<std::size_t>& column) {
    return !options.elements_apart && column && *column < columns.size();
  };
  RowsPlan plan{*family,
                !options.cards,
                options.cards && !options.elements_apart && store.shares_chosen(options.cards->size()),
                options.created_column || options.created_at_column,
                inside(options.created_column),
                inside(options.created_at_column),
                "SELECT c.n, "};
  plan.sql += plan.with_created ? "c.created" : "NULL";
  plan.sql += plan.whole ? ", u.uuid FROM card c JOIN uuid u ON u.n = c.n" : " FROM card c";
  plan.sql += " WHERE c.family = ? AND ";
  plan.sql += options.trashed ? "c.trashed IS NOT NULL" : "c.trashed IS NULL";
  if (options.cards)
    plan.sql += plan.in_shares ? " AND c.n IN (SELECT value FROM json_each(?)) ORDER BY c.n"
                               : " AND c.n IN (SELECT n FROM temp.chosen)";
  return plan;
}

// The cards of one part of a family's read: their ids and numbers, and the cells of the created columns.
struct CardPart {
  Texts ids;
  std::vector<std::int64_t> numbers;
  Texts created, created_at;
};

// What the stages of a read of rows fill in turn: the parts of the family's cards, then, put together, the
// rows' ids, each card's row and the cells; for a whole family, the pairs its cards give the number maps.
struct RowsRead {
  const RowsPlan& plan;
  const RowOptions& options;
  store::CollectionStore& store;
  ColumnPlan columns;
  ChosenNumbers chosen;
  std::vector<std::string> shares;
  std::vector<CardPart> parts;
  CardPositions position_of;
  std::string ids;
  std::vector<std::uint64_t> id_ends;
  store::CollectionStore::KnownNumbers known;
  ColumnCells cells;
};

// The family's cards within `range` (all without one), or those of a share, read into `part`. A range of
// numbers holds at most as many cards: room for them all at once spares copying what is read each time it
// outgrows its room (the pages a guess too large reserves are never touched).
Result<void> read_card_part(store::sqlite::Database& db, const RowsRead& read, CardPart& part,
                            std::optional<NumberRange> range, const std::string* share) {
  const RowsPlan& plan = read.plan;
  std::vector<store::sqlite::Value> params{plan.family};
  if (range) params.insert(params.end(), {range->first, range->second});
  if (share) params.emplace_back(*share);
  constexpr std::int64_t most_reserved = std::int64_t{1} << 22;
  const std::size_t expected =
      range && range->second >= range->first && range->second - range->first < most_reserved
          ? static_cast<std::size_t>(range->second - range->first + 1)
          : 0;
  part.numbers.reserve(expected);
  part.ids.ends.reserve(expected);
  return db.each_row_view(range ? plan.sql + " AND c.n BETWEEN ? AND ?" : plan.sql, params,
                          [&](const store::sqlite::RowView& row) -> Result<void> {
                            auto n = row.integer(0);
                            // An id that is not UTF-8 has no number in the maps either.
                            auto id = !n           ? std::nullopt
                                      : plan.whole ? row.text(2)
                                      : share      ? read.chosen.id(*n)
                                                   : read.store.uuid(*n);
                            if (!id) return {};
                            if (part.numbers.empty())
                              part.ids.bytes.reserve(expected * std::min<std::size_t>(id->size(), 64));
                            part.numbers.push_back(*n);
                            part.ids.add(*id);
                            if (!plan.with_created) return {};
                            const std::string_view created = row.text(1).value_or(std::string_view());
                            if (plan.created_shown) part.created.add(table::created_cell_text(created));
                            if (plan.created_at_shown) part.created_at.add(created);
                            return {};
                          });
}

// The ranges of a whole family's numbers that its cards are read in on several connections: parts small
// enough that the connections, each taking the next, end together. One read of all without a range on one
// connection, for chosen cards, or for a family without cards.
Result<std::vector<std::optional<NumberRange>>> card_ranges(store::sqlite::Database& db, const RowsPlan& plan,
                                                            std::size_t connections) {
  std::vector<std::optional<NumberRange>> ranges{std::nullopt};
  if (connections <= 1 || !plan.whole) return ranges;
  // Each bound alone: SQLite finds one min or max at an end of the family's index, where both in one
  // statement walk every card of the family.
  auto bounds = db.first(
      "SELECT (SELECT min(n) FROM card WHERE family = ?1), (SELECT max(n) FROM card WHERE family = ?1)",
      {plan.family});
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  const auto low =
      *bounds && (*bounds)->size() == 2 ? store::sqlite::as_integer((**bounds)[0]) : std::nullopt;
  const auto high =
      *bounds && (*bounds)->size() == 2 ? store::sqlite::as_integer((**bounds)[1]) : std::nullopt;
  if (!low || !high) return ranges;
  ranges.clear();
  for (auto part : cut({*low, *high}, 4 * connections)) ranges.emplace_back(part);
  return ranges;
}

// The first stage: the reads of the family's cards, a share or a range of numbers each.
Result<ConnectionReads> card_reads(store::sqlite::Database& db, RowsRead& read, std::size_t connections) {
  ConnectionReads reads;
  if (read.plan.in_shares) {
    read.shares = read.chosen.shares(connections);
    read.parts.resize(read.shares.size());
    for (std::size_t k = 0; k < read.shares.size(); ++k) {
      reads.push_back([&read, k](store::sqlite::Database& on) {
        return read_card_part(on, read, read.parts[k], std::nullopt, &read.shares[k]);
      });
    }
    return reads;
  }
  auto ranges = card_ranges(db, read.plan, connections);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  read.parts.resize(ranges->size());
  for (std::size_t k = 0; k < ranges->size(); ++k) {
    reads.push_back([&read, k, range = (*ranges)[k]](store::sqlite::Database& on) {
      return read_card_part(on, read, read.parts[k], range, nullptr);
    });
  }
  return reads;
}

// The parts of the cards put together in their order, each let go of once taken: the rows' ids, each
// card's row, the created cells and, for a whole family, the numbers the maps are given.
void gather_cards(RowsRead& read) {
  std::size_t total = 0, id_bytes = 0;
  for (const CardPart& part : read.parts) {
    total += part.numbers.size();
    id_bytes += part.ids.bytes.size();
  }
  read.ids.reserve(id_bytes);
  read.id_ends.reserve(total);
  read.position_of.reserve(total);
  read.cells.resize(total);
  const bool whole = read.plan.whole;
  if (whole) read.known.numbers.reserve(total);
  for (CardPart& part : read.parts) {
    if (whole) read.known.numbers.insert(read.known.numbers.end(), part.numbers.begin(), part.numbers.end());
    for (std::size_t i = 0; i < part.numbers.size(); ++i) {
      const std::size_t row = read.id_ends.size();
      read.position_of.add(part.numbers[i], row);
      if (read.plan.created_shown) read.cells.set(row, *read.options.created_column, 0, part.created.at(i));
      if (read.plan.created_at_shown)
        read.cells.set(row, *read.options.created_at_column, 0, part.created_at.at(i));
      read.ids += part.ids.at(i);
      read.id_ends.push_back(read.ids.size());
    }
    part = {};
  }
  read.known.texts = read.ids;
  read.known.ends = read.id_ends;
  read.position_of.index();
}

// The second stage: the cards gathered, the walks settled as the options or the sampled rows say, then the
// reads of the cells.
Result<ConnectionReads> cell_reads(store::sqlite::Database& db, RowsRead& read, std::size_t connections) {
  gather_cards(read);
  using CellReads = RowOptions::CellReads;
  ColumnPlan& columns = read.columns;
  if (read.options.cell_reads != CellReads::ByRows) {
    columns.walk_values = columns.walk_items = read.options.cell_reads == CellReads::Walks;
  } else if (const auto range = read.position_of.dense_range(); range && read.plan.whole) {
    if (auto settled = settle_walks(db, *range, columns); !settled)
      return std::unexpected(std::move(settled.error()));
  }
  return column_reads(columns, !read.plan.whole, read.position_of, read.cells, connections, read.shares);
}

// The rows `rows_asked` reads, as a table; when the elements stand apart, the table holds the ids alone and
// the rows, each with its elements, go to `apart`. The family's cards first, in parts of their numbers
// read at once, then their cells: all of one moment of the base.
Result<table::RowTable> read_rows(store::CollectionStore& store, std::string_view family_id,
                                  std::span<const Field* const> columns, const RowOptions& options,
                                  std::vector<table::ListRow>* apart) {
  const auto plan = plan_rows(store, family_id, columns, options);
  if (!plan) return table::RowTable();
  RowsRead read{
      *plan, options, store,
      {},    {},      {},
      {},    {},      {},
      {},    {},      ColumnCells(options.elements_apart ? 0 : columns.size(), options.elements_apart)};
  if (options.cards) {
    store.expect_numbers(options.cards->size());
    if (plan->in_shares) {
      read.chosen = ChosenNumbers(store, *options.cards);
    } else if (auto made = store.choose(*options.cards); !made) {
      return std::unexpected(std::move(made.error()));
    }
  }
  read.columns = plan_columns(store, columns);
  read.columns.shown.apart = options.elements_apart;
  const store::CollectionStore::FirstRead first = [&read](store::sqlite::Database& db,
                                                          std::size_t connections) {
    return card_reads(db, read, connections);
  };
  const store::CollectionStore::FirstRead second = [&read](store::sqlite::Database& db,
                                                           std::size_t connections) {
    return cell_reads(db, read, connections);
  };
  const std::array<store::CollectionStore::FirstRead, 2> stages{first, second};
  if (auto done = plan->in_shares ? store.read_chosen_at_one_moment(stages)
                  : plan->whole   ? store.read_numbering_meanwhile(stages, read.known)
                                  : store.read_at_one_moment(stages, true);
      !done)
    return std::unexpected(std::move(done.error()));
  if (apart == nullptr) return read.cells.table(std::move(read.ids), std::move(read.id_ends));
  const table::RowTable read_ids(std::move(read.ids), std::move(read.id_ends), {}, {});
  *apart = read.cells.apart_rows(read_ids);
  return table::RowTable();
}

}  // namespace

Result<table::RowTable> row_table_asked(store::CollectionStore& store, std::string_view family_id,
                                        std::span<const Field* const> columns, RowOptions options) {
  options.elements_apart = false;
  return read_rows(store, family_id, columns, options, nullptr);
}

namespace {

// What one connection reads of a share of a smart list's first condition's cards: the cards the other
// conditions leave with the cells of their values, then those of the family out of the trash with their ids.
struct ListShare {
  // The share's cards, as a JSON array.
  std::string cards;
  std::vector<std::int64_t> numbers;
  // The cards the values leave, ascending, and the cells of their values and, for those kept, of their
  // elements, in one text.
  std::vector<std::int64_t> passed;
  std::string text;
  struct Cell {
    std::uint32_t card;  // in `passed`
    std::uint32_t column;
    std::uint64_t from;
    std::uint32_t size;
  };
  std::vector<Cell> cells;
  // Of the cards passed, those of the family out of the trash (their places in `passed`), with their ids
  // and creation instants.
  std::vector<std::uint32_t> kept;
  Texts ids, created;

  // The cell of the card passed at `card` in the column, the end of `text` from `from`. A size past what the
  // interface carries stays past it, so that the crossing refuses the cell.
  void add_cell(std::size_t card, std::size_t column, std::size_t from) {
    const std::size_t size = text.size() - from;
    cells.push_back({static_cast<std::uint32_t>(card), static_cast<std::uint32_t>(column), from,
                     size > std::numeric_limits<std::uint32_t>::max()
                         ? std::numeric_limits<std::uint32_t>::max()
                         : static_cast<std::uint32_t>(size)});
  }
};

// The statement that reads the values of a share's cards (bound first, as a JSON array), and the fields it
// keeps, bound after: each card's rows walked through the key of `val`, as a seek for each field would cost
// several times over, and those of the fields neither decided nor shown passed over inside SQLite, which
// makes neither their cells nor a call for them (about two thirds of a card's rows).
struct ShareValues {
  std::string sql;
  std::vector<store::sqlite::Value> params;
  ShareValues(const lists::CardsByValues& decided, const ShownFields& shown) : params{std::string()} {
    std::vector<std::int64_t> fields = decided.fields();
    for (const auto& [n, positions] : shown.values) fields.push_back(n);
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    sql =
        "SELECT v.card, v.field, v.v, v.j FROM json_each(?1) AS e CROSS JOIN val AS v ON v.card = e.value "
        "AND +v.field IN (";
    for (const std::int64_t n : fields) {
      sql += params.size() > 1 ? ", ?" : "?";
      params.emplace_back(n);
    }
    sql += ")";
  }
};

// Decides the share's cards on their values and puts the cells of the shown fields of those that pass.
Result<void> decide_share(store::sqlite::Database& db, const lists::CardsByValues& decided,
                          const ShownFields& shown, const ShareValues& read_values, ListShare& share) {
  const std::vector<std::int64_t>& tested = decided.fields();
  std::vector<std::optional<json::Value>> values(tested.size());
  auto next = share.numbers.begin();
  std::optional<std::int64_t> current;
  std::size_t text_from = 0, cells_from = 0;
  const auto close = [&] {
    if (!current) return;
    if (decided.passes(values)) {
      share.passed.push_back(*current);
    } else {
      share.text.resize(text_from);
      share.cells.resize(cells_from);
    }
    for (auto& value : values) value.reset();
    current.reset();
  };
  // The cards before `card` hold no value at all.
  const auto empty_until = [&](std::int64_t card) {
    for (; next != share.numbers.end() && *next < card; ++next)
      if (decided.passes(values)) share.passed.push_back(*next);
    if (next != share.numbers.end() && *next == card) ++next;
  };
  std::vector<store::sqlite::Value> params = read_values.params;
  params[0] = share.cards;
  auto read =
      db.each_row_view(read_values.sql, params, [&](const store::sqlite::RowView& row) -> Result<void> {
        const auto card = row.integer(0);
        const auto field = row.integer(1);
        if (!card || !field) return {};
        if (current != card) {
          close();
          empty_until(*card);
          current = card;
          text_from = share.text.size();
          cells_from = share.cells.size();
        }
        for (std::size_t k = 0; k < tested.size(); ++k)
          if (tested[k] == *field) values[k] = store::value_of(row, 2, 3);
        const auto positions = shown.values.find(*field);
        if (positions == shown.values.end()) return {};
        for (const std::size_t p : positions->second) {
          const std::size_t from = share.text.size();
          if (auto put = put_cell_text(row, 2, 3, shown.url[p], share.text); !put)
            return std::unexpected(std::move(put.error()));
          share.add_cell(share.passed.size(), p, from);
        }
        return {};
      });
  if (!read) return read;
  close();
  empty_until(std::numeric_limits<std::int64_t>::max());
  return {};
}

// The share's cards passed that are of the family and out of the trash, with their ids and creation.
Result<void> keep_share(store::sqlite::Database& db, std::int64_t family, bool with_created,
                        ListShare& share) {
  std::uint32_t at = 0;
  return db.each_row_view(
      "SELECT e.value, c.created, u.uuid FROM json_each(?1) AS e CROSS JOIN card AS c ON c.n = e.value "
      "CROSS JOIN uuid AS u ON u.n = c.n WHERE c.family = ?2 AND c.trashed IS NULL",
      {lists::json_numbers(share.passed), family}, [&](const store::sqlite::RowView& row) -> Result<void> {
        const auto n = row.integer(0);
        // An id that is not UTF-8 has no number in the maps either.
        const auto id = row.text(2);
        if (!n || !id) return {};
        while (at < share.passed.size() && share.passed[at] < *n) ++at;
        if (at == share.passed.size() || share.passed[at] != *n) return {};
        share.kept.push_back(at);
        share.ids.add(*id);
        if (with_created) share.created.add(row.text(1).value_or(std::string_view()));
        return {};
      });
}

// The cells of the shown fields of elements of the share's cards kept, each field's elements of a card
// through the key of `item` as the card rows were read, in the order of the cards: the pages of a card's
// elements are read while the share is at hand, on its connection, and each card's few elements alone are
// sorted.
Result<void> elements_share(store::sqlite::Database& db, const ShownFields& shown, ListShare& share) {
  if (shown.items.empty() || share.kept.empty()) return {};
  std::vector<std::int64_t> kept;
  kept.reserve(share.kept.size());
  for (const std::uint32_t at : share.kept) kept.push_back(share.passed[at]);
  const std::string cards = lists::json_numbers(kept);
  for (const auto& [n, positions] : shown.items) {
    const std::size_t text_from = share.text.size(), cells_from = share.cells.size();
    std::size_t next = 0;
    std::optional<std::size_t> card_at;
    const auto wanted = [&](std::int64_t card, std::int64_t) {
      while (next < kept.size() && kept[next] < card) ++next;
      card_at = next < kept.size() && kept[next] == card ? std::optional(share.kept[next]) : std::nullopt;
      return card_at.has_value();
    };
    const auto take = [&](std::int64_t, std::int64_t, std::span<const std::string_view> texts) {
      // Joined as the cells of the general road join them: an element after an empty cell starts it.
      const std::size_t from = share.text.size();
      for (const std::string_view text : texts) {
        if (share.text.size() > from) share.text += ", ";
        share.text += text;
      }
      for (const std::size_t p : positions) share.add_cell(*card_at, p, from);
    };
    const std::array<store::sqlite::Value, 2> params{cards, n};
    auto streamed = each_element_group(
        db,
        "SELECT e.value, i.field, i.text, i.rank FROM json_each(?1) AS e CROSS JOIN item AS i ON i.card = "
        "e.value AND i.field = ?2",
        params, wanted, take);
    if (!streamed) return std::unexpected(std::move(streamed.error()));
    if (*streamed) continue;
    // Rows out of the order of the cards: the field's elements gathered and sorted whole instead.
    share.text.resize(text_from);
    share.cells.resize(cells_from);
    auto elements = chosen_elements(db, bound_share, {cards, n}, n);
    if (!elements) return std::unexpected(std::move(elements.error()));
    next = 0;
    for (std::size_t e = 0; e < elements->size();) {
      const std::int64_t card = (*elements)[e].card;
      std::vector<std::string_view> texts;
      for (; e < elements->size() && (*elements)[e].card == card; ++e) texts.push_back((*elements)[e].text);
      if (wanted(card, n)) take(card, n, texts);
    }
  }
  return {};
}

}  // namespace

Result<std::optional<table::RowTable>> list_row_table(store::CollectionStore& store,
                                                      std::string_view family_id,
                                                      std::span<const Field* const> columns,
                                                      const RowOptions& options,
                                                      const lists::CardsByValues& decided) {
  auto family = store.known_number(family_id);
  if (!family) return table::RowTable();
  ColumnPlan plan = plan_columns(store, columns);
  const auto inside = [&](const std::optional<std::size_t>& column) {
    return column && *column < columns.size();
  };
  const bool created_shown = inside(options.created_column),
             created_at_shown = inside(options.created_at_column);
  const bool with_created = created_shown || created_at_shown;
  bool too_many = false;
  const ShareValues read_values(decided, plan.shown);
  std::vector<ListShare> shares;
  const auto read_shares =
      [&](store::sqlite::Database& db,
          std::size_t connections) -> Result<std::vector<store::CollectionStore::ConnectionRead>> {
    auto found = decided.candidates(store, db);
    if (!found) return std::unexpected(std::move(found.error()));
    std::vector<store::CollectionStore::ConnectionRead> reads;
    if (!*found) {
      too_many = true;
      return reads;
    }
    const std::vector<std::int64_t>& cards = **found;
    // Shares small enough that a connection held back by the system leaves its next ones to the others.
    const std::size_t count =
        std::max<std::size_t>(1, std::min(connections > 1 ? 4 * connections : 1, cards.size()));
    shares.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      ListShare& share = shares[k];
      share.numbers.assign(cards.begin() + static_cast<std::ptrdiff_t>(cards.size() * k / count),
                           cards.begin() + static_cast<std::ptrdiff_t>(cards.size() * (k + 1) / count));
      share.cards = lists::json_numbers(share.numbers);
      reads.push_back([&, k](store::sqlite::Database& on) -> Result<void> {
        if (auto read = decide_share(on, decided, plan.shown, read_values, shares[k]); !read) return read;
        if (auto read = keep_share(on, *family, with_created, shares[k]); !read) return read;
        return elements_share(on, plan.shown, shares[k]);
      });
    }
    return reads;
  };
  const std::array<store::CollectionStore::FirstRead, 1> stages{read_shares};
  // A base large enough that its chosen cards share the connections reads the shares at once.
  auto top = store.db().first("SELECT max(n) FROM card");
  if (!top) return std::unexpected(std::move(top.error()));
  const std::int64_t highest =
      *top && !(*top)->empty() ? store::sqlite::as_integer((**top)[0]).value_or(0) : 0;
  const bool at_once = store.shares_chosen(static_cast<std::size_t>(std::max<std::int64_t>(highest, 0)));
  if (auto read = at_once ? store.read_chosen_at_one_moment(stages) : store.read_at_one_moment(stages, true);
      !read)
    return std::unexpected(std::move(read.error()));
  if (too_many) return std::nullopt;
  // The rows of the cards kept, share after share in the order of their numbers.
  std::size_t total = 0;
  for (const ListShare& share : shares) total += share.kept.size();
  std::string ids;
  std::vector<std::uint64_t> id_ends;
  id_ends.reserve(total);
  ColumnCells cells(columns.size(), false);
  cells.resize(total);
  for (ListShare& share : shares) {
    // The row of each card passed that is kept.
    std::vector<std::size_t> row_of(share.passed.size(), std::numeric_limits<std::size_t>::max());
    for (std::size_t i = 0; i < share.kept.size(); ++i) {
      const std::size_t row = id_ends.size();
      row_of[share.kept[i]] = row;
      if (created_shown)
        cells.set(row, *options.created_column, 0, table::created_cell_text(share.created.at(i)));
      if (created_at_shown) cells.set(row, *options.created_at_column, 0, share.created.at(i));
      ids += share.ids.at(i);
      id_ends.push_back(ids.size());
    }
    const std::uint32_t text = cells.take_text(std::move(share.text));
    for (const ListShare::Cell& cell : share.cells) {
      const std::size_t row = row_of[cell.card];
      if (row != std::numeric_limits<std::size_t>::max())
        cells.set_stretch(row, cell.column, text, cell.from, cell.size);
    }
    share = {};
  }
  return cells.table(std::move(ids), std::move(id_ends));
}

Result<std::vector<table::ListRow>> rows_asked(store::CollectionStore& store, std::string_view family_id,
                                               std::span<const Field* const> columns,
                                               const RowOptions& options) {
  if (options.elements_apart) {
    std::vector<table::ListRow> apart;
    if (auto read = read_rows(store, family_id, columns, options, &apart); !read)
      return std::unexpected(std::move(read.error()));
    return apart;
  }
  auto table = read_rows(store, family_id, columns, options, nullptr);
  if (!table) return std::unexpected(std::move(table.error()));
  return table->rows();
}

Result<std::vector<table::ListRow>> rows(store::CollectionStore& store, std::string_view family_id,
                                         std::span<const Field> fields) {
  std::vector<const Field*> columns;
  columns.reserve(fields.size());
  for (const Field& field : fields) columns.push_back(&field);
  return rows_asked(store, family_id, columns, RowOptions{});
}

Result<std::vector<table::ListRow>> field_texts(store::CollectionStore& store, std::string_view family_id,
                                                const Field& field, bool trashed) {
  RowOptions options;
  options.trashed = trashed;
  options.elements_apart = field.has_items();
  const Field* column = &field;
  return rows_asked(store, family_id, std::span<const Field* const>(&column, 1), options);
}

}  // namespace quillex::model::schema
