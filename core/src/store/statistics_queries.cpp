// The statistics of a group of cards: their fields' contents read from the column tables, then measured.

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <unordered_map>

#include "model/runs.hpp"
#include "model/statistics.hpp"
#include "model/statistics_facts.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

using model::conversion::FieldContent;
using model::schema::Field;
using model::schema::FieldType;
using model::statistics::Counts;
using model::statistics::Entries;
using model::statistics::Entry;
using model::statistics::Facts;
using model::statistics::FieldsByMeasure;
using model::statistics::Input;
using model::statistics::Measure;

// Card number to the card's position, found in constant time and sized by the cards given, never by the
// numbers alone, which a base may hold at any size: a table indexed by number while the highest number is
// within a few times the number of cards (the usual numbering, read with no cache miss per row), else an
// open-addressing hash of the numbers. The numbers of many ids are looked up on several threads.
class Positions {
 public:
  Positions(const CollectionStore& store, std::span<const std::string> cards)
      : Positions(store.card_numbers(cards)) {}
  // The number of each card, -1 for none.
  explicit Positions(std::span<const std::int64_t> numbers) {
    const std::int64_t highest = numbers.empty() ? -1 : std::ranges::max(numbers);
    const auto dense_limit = static_cast<std::int64_t>(4 * numbers.size() + 1024);
    if (highest < dense_limit) {
      dense_.assign(static_cast<std::size_t>(highest + 1), kNone);
      held_.assign(dense_.size() / 64 + 1, 0);
      // A card given twice keeps its last position.
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] < 0) continue;
        const auto number = static_cast<std::size_t>(numbers[i]);
        dense_[number] = static_cast<std::uint32_t>(i);
        held_[number / 64] |= std::uint64_t{1} << (number % 64);
      }
      return;
    }
    slots_.resize(std::bit_ceil(std::max<std::size_t>(16, numbers.size() * 2)));
    mask_ = slots_.size() - 1;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] >= 0) slot_of(numbers[i]) = Slot{numbers[i], i};
    }
  }

  // The numbers held, as runs of consecutive numbers from the lowest: the few runs of cards numbered as
  // they were made, which a table asked whole gives. Nothing past `most` runs, nor for numbers too sparse
  // for the table.
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> runs(std::size_t most) const {
    if (!slots_.empty()) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::size_t n = 0; n < dense_.size(); ++n) {
      if (dense_[n] == kNone) continue;
      const auto number = static_cast<std::int64_t>(n);
      if (!out.empty() && out.back().second + 1 == number) {
        out.back().second = number;
        continue;
      }
      if (out.size() == most) return std::nullopt;
      out.emplace_back(number, number);
    }
    // Most rows fall in the longest runs, tested first.
    std::ranges::stable_sort(out, std::greater<>(), [](const auto& run) { return run.second - run.first; });
    return out;
  }

  // Whether the number is a card's, told by a bit of a table 32 times smaller than the positions: a read
  // walking an index in the order of its values meets the cards in no order, and a test in the positions
  // themselves missed the processor's caches at each row (a sixth of the readers' time at 300,000 cards).
  bool holds(std::optional<std::int64_t> n) const {
    if (!n || *n < 0) return false;
    if (!slots_.empty()) return find(n).has_value();
    const auto number = static_cast<std::uint64_t>(*n);
    return number < dense_.size() && (held_[number / 64] >> (number % 64) & 1) != 0;
  }
  // The position of a number that `holds`; numbers looked up one after the other, with no work between
  // them, let the processor wait for many of them at once.
  bool dense() const { return slots_.empty(); }
  std::uint32_t position_of(std::int64_t n) const {
    if (slots_.empty()) return dense_[static_cast<std::size_t>(n)];
    return static_cast<std::uint32_t>(*find(n));
  }

  std::optional<std::size_t> find(std::optional<std::int64_t> n) const {
    if (!n || *n < 0) return std::nullopt;
    if (slots_.empty()) {
      if (*n >= static_cast<std::int64_t>(dense_.size())) return std::nullopt;
      const std::uint32_t position = dense_[static_cast<std::size_t>(*n)];
      return position == kNone ? std::nullopt : std::optional<std::size_t>(position);
    }
    for (std::size_t i = home(*n);; i = (i + 1) & mask_) {
      if (slots_[i].number == *n) return slots_[i].position;
      if (slots_[i].number == kEmpty) return std::nullopt;
    }
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::int64_t kEmpty = -1;
  struct Slot {
    std::int64_t number = kEmpty;
    std::size_t position = 0;
  };

  std::size_t home(std::int64_t n) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ULL) >> 32) & mask_;
  }
  Slot& slot_of(std::int64_t n) {
    std::size_t i = home(n);
    while (slots_[i].number != kEmpty && slots_[i].number != n) i = (i + 1) & mask_;
    return slots_[i];
  }

  std::vector<std::uint32_t> dense_;
  // A bit for each entry of `dense_`, set where it holds a position.
  std::vector<std::uint64_t> held_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Types whose stored text may be JSON: their value is read back as JSON when `j` says so.
bool stored_as_json(FieldType type) {
  return type == FieldType::Checkbox || type == FieldType::Image || type == FieldType::Loan ||
         type == FieldType::Url;
}

// The statistics read every counted field of each card, several times the rows that most reads of a base take
// of each id: they pay for connections of their own from a quarter of the ids (at 10,000 cards a third of
// the time is saved).
constexpr std::int64_t kReadWeight = 4;

// Restricts a read to the chosen cards.
constexpr std::string_view kChosenOnly = " AND card IN (SELECT n FROM temp.chosen)";

// A value row's value, read as JSON only for the types that store JSON.
StoredValue stored_value(const sqlite::RowView& row, bool json) {
  StoredValue value = StoredValue::of(row, 1, 2);
  if (!json && value.kind == StoredValue::Kind::json) value.kind = StoredValue::Kind::text;
  return value;
}

// How many of the cards hold something in one field: a row of `val` is one card, a card may have many rows of
// `item`.
sqlite::Result<std::int64_t> holding(sqlite::Database& db, const Positions& positions,
                                     std::string_view condition, std::int64_t field, bool items,
                                     std::size_t cards) {
  std::string sql = items ? "SELECT card FROM item WHERE field = ?" : "SELECT card FROM val WHERE field = ?";
  sql += condition;
  std::int64_t count = 0;
  std::vector<bool> seen(items ? cards : 0);
  auto read = db.each_row_view(sql, {field}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    const auto position = positions.find(row.integer(0));
    if (!position || (items && seen[*position])) return {};
    if (items) seen[*position] = true;
    ++count;
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return count;
}

// `holding` without handing out a row: the rows of the field whose card is given counted by SQLite, each
// card once for a field of elements, many to a card. The values of cards given as a few runs of numbers are
// told apart by comparing each row's card with the runs (at 300,000 cards half the time of a function of
// the connection called on each row); other cards, and the elements, which a card may hold many of, by a
// function that finds the card (SQLite's own count of distinct cards takes twice as long).
sqlite::Result<std::int64_t> counted_holding(
    sqlite::Database& db, const Positions& positions,
    const std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>>& runs, std::string_view condition,
    std::int64_t field, bool items, std::size_t cards) {
  if (runs && runs->empty()) return 0;
  std::string sql =
      items ? "SELECT count(*) FROM item WHERE field = ?" : "SELECT count(*) FROM val WHERE field = ?";
  sql += condition;
  std::vector<sqlite::Value> params{field};
  std::vector<bool> seen(items ? cards : 0);
  std::optional<sqlite::Database::Test> asked;
  if (runs && !items) {
    // `+card` keeps SQLite walking the field's index, not the cards of each run through every field.
    sql += " AND (";
    for (const auto& [first, last] : *runs) {
      if (params.size() > 1) sql += " OR ";
      sql += "+card BETWEEN ? AND ?";
      params.emplace_back(first);
      params.emplace_back(last);
    }
    sql += ")";
  } else {
    auto defined = db.define_test("quillex_asked_card", [&](std::int64_t n) {
      if (!items) return positions.holds(n);
      const auto position = positions.find(n);
      if (!position || (items && seen[*position])) return false;
      if (items) seen[*position] = true;
      return true;
    });
    if (!defined) return std::unexpected(std::move(defined.error()));
    asked.emplace(std::move(*defined));
    sql += " AND quillex_asked_card(card)";
  }
  auto row = db.first(sql, params);
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && !(*row)->empty() ? sqlite::as_integer((**row)[0]).value_or(0) : 0;
}

using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The card numbers outside the runs, each range `card > after AND card < before`, an end left open where it
// has none: with the runs they take in every value `card` may hold, in SQLite's order of values.
struct Outside {
  std::optional<std::int64_t> after;
  std::optional<std::int64_t> before;
};

// The cards given as runs that leave out few of the numbers the values' cards hold (every card of the base
// but a few, as a whole collection shown): the ranges between and around the runs, else nothing. A field's
// values of these cards are then counted whole by SQLite, less the rows of the cards outside, walked once
// in the order of the table's cards, rather than each row of every counted field tested against the runs
// (at 300,000 cards half the time of the counts).
sqlite::Result<std::optional<std::vector<Outside>>> outside_runs(sqlite::Database& db, const Runs& runs) {
  if (runs.empty()) return std::nullopt;
  auto ends = db.first("SELECT (SELECT min(card) FROM val), (SELECT max(card) FROM val)");
  if (!ends) return std::unexpected(std::move(ends.error()));
  if (!*ends || (*ends)->size() != 2) return std::nullopt;
  const auto lowest = sqlite::as_integer((**ends)[0]);
  const auto highest = sqlite::as_integer((**ends)[1]);
  // No value at all, or cards numbered as no card is: the runs tell them apart.
  if (!lowest || !highest || *lowest < 0) return std::nullopt;
  Runs sorted = runs;
  std::ranges::sort(sorted);
  std::uint64_t held = 0;
  for (const auto& [first, last] : sorted) held += static_cast<std::uint64_t>(last - first + 1);
  // The cards outside are walked with all their fields: a few of them only.
  const std::uint64_t most_outside = std::max<std::uint64_t>(held / 16, 64);
  std::uint64_t outside = 0;
  const auto add = [&](std::int64_t from, std::int64_t to) {
    if (to >= from) outside += static_cast<std::uint64_t>(to - from) + 1;
    return outside <= most_outside;
  };
  if (!add(*lowest, sorted.front().first - 1) || !add(sorted.back().second + 1, *highest))
    return std::nullopt;
  std::vector<Outside> ranges{Outside{std::nullopt, sorted.front().first}};
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (!add(sorted[i - 1].second + 1, sorted[i].first - 1)) return std::nullopt;
    ranges.push_back(Outside{sorted[i - 1].second, sorted[i].first});
  }
  ranges.push_back(Outside{sorted.back().second, std::nullopt});
  return std::optional(std::move(ranges));
}

// The rows of each field number among `numbers` that the cards outside the runs hold.
sqlite::Result<std::vector<std::int64_t>> rows_outside(sqlite::Database& db, std::span<const Outside> ranges,
                                                       std::span<const std::int64_t> numbers) {
  std::vector<std::int64_t> rows(numbers.size(), 0);
  for (const Outside& range : ranges) {
    std::string sql = "SELECT field FROM val WHERE ";
    std::vector<sqlite::Value> params;
    if (range.after) {
      sql += "card > ?";
      params.emplace_back(*range.after);
    }
    if (range.before) {
      sql += params.empty() ? "card < ?" : " AND card < ?";
      params.emplace_back(*range.before);
    }
    auto read = db.each_row_view(sql, params, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
      const auto field = row.integer(0);
      if (!field) return {};
      if (const auto at = std::ranges::find(numbers, *field); at != numbers.end())
        ++rows[at - numbers.begin()];
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return rows;
}

// The rows of a field, whoever holds them.
sqlite::Result<std::int64_t> every_row(sqlite::Database& db, std::int64_t field) {
  auto row = db.first("SELECT count(*) FROM val WHERE field = ?", {field});
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && !(*row)->empty() ? sqlite::as_integer((**row)[0]).value_or(0) : 0;
}

// The number of cards of each family number, families in the order of their first card.
sqlite::Result<std::vector<std::pair<std::int64_t, std::int64_t>>> family_counts(sqlite::Database& db,
                                                                                 const Positions& positions,
                                                                                 bool chosen) {
  std::vector<std::pair<std::int64_t, std::int64_t>> by_family;
  std::unordered_map<std::int64_t, std::size_t> family_index;
  auto read = db.each_row_view(chosen ? "SELECT n, family FROM card WHERE n IN (SELECT n FROM temp.chosen)"
                                      : "SELECT n, family FROM card",
                               {}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
                                 auto family = row.integer(1);
                                 if (!family || !positions.holds(row.integer(0))) return {};
                                 auto [at, added] = family_index.try_emplace(*family, by_family.size());
                                 if (added) by_family.emplace_back(*family, 0);
                                 ++by_family[at->second].second;
                                 return {};
                               });
  if (!read) return std::unexpected(std::move(read.error()));
  return by_family;
}

Counts family_ids(const CollectionStore& store,
                  const std::vector<std::pair<std::int64_t, std::int64_t>>& counts) {
  Counts families;
  for (const auto& [family, count] : counts) {
    if (auto id = store.uuid(family)) families.index_or_insert(*id) += count;
  }
  return families;
}

// One field read for a measure on a connection of its own: the facts of each distinct stored value (of each
// card for a field of elements), which card holds which, and how many cards hold something.
struct FactsRead {
  Measure measure;
  std::int64_t number;
  FieldType type;
  Facts cells;
  // (position, slot of `cells`) in the order of the rows.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
  std::int64_t holding = 0;
};

// A value is converted once however many cards hold it: the slot of each distinct value, numbers by their
// bits, texts and JSON texts by their bytes.
sqlite::Result<void> read_value_facts(sqlite::Database& db, const Positions& positions,
                                      std::string_view condition, std::size_t cards, FactsRead& read) {
  const bool json = stored_as_json(read.type);
  // A card holds one value of a field: room for every card at once spares the copies of a growing array
  // and the fresh pages each copy touches.
  read.held.reserve(cards);
  std::unordered_map<std::uint64_t, std::uint32_t> numbers;
  platform_text::KeyedMap<std::uint32_t, platform_text::Bytes> texts;
  platform_text::KeyedMap<std::uint32_t, platform_text::Bytes> json_texts;
  std::optional<std::uint32_t> null;
  // The index walked gives equal values one after the other: most texts are that of the row before, kept
  // here since a row's text lasts until the next step.
  StoredValue::Kind last_kind = StoredValue::Kind::null;
  std::string last_text;
  std::uint64_t last_bits = 0;
  std::uint32_t last_slot = 0;
  std::string sql = "SELECT card, v, j FROM val WHERE field = ?";
  sql += condition;
  auto walked = db.each_row_view(sql, {read.number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    const auto card = row.integer(0);
    if (!positions.holds(card)) return {};
    ++read.holding;
    const StoredValue value = stored_value(row, json);
    const auto made = [&] {
      const auto slot = static_cast<std::uint32_t>(read.cells.add(read.measure));
      read.cells.set(read.measure, slot, Entry{FieldContent::value(value.value()), read.type});
      return slot;
    };
    std::uint32_t slot = 0;
    switch (value.kind) {
      case StoredValue::Kind::null:
        if (!null) null = made();
        slot = *null;
        break;
      case StoredValue::Kind::number: {
        const auto bits = std::bit_cast<std::uint64_t>(value.number);
        if (last_kind == StoredValue::Kind::number && bits == last_bits) {
          slot = last_slot;
          break;
        }
        auto [at, added] = numbers.try_emplace(bits, 0);
        if (added) at->second = made();
        slot = at->second;
        last_bits = bits;
        break;
      }
      case StoredValue::Kind::text:
      case StoredValue::Kind::json: {
        auto& by_text = value.kind == StoredValue::Kind::text ? texts : json_texts;
        if (last_kind == value.kind && last_text == value.text) {
          slot = last_slot;
        } else if (const std::uint32_t* known = by_text.get(value.text)) {
          slot = *known;
        } else {
          slot = made();
          by_text.insert(value.text, slot);
        }
        break;
      }
    }
    if (value.kind == StoredValue::Kind::text || value.kind == StoredValue::Kind::json) {
      if (last_kind != value.kind || slot != last_slot) last_text.assign(value.text);
    }
    last_kind = value.kind;
    last_slot = slot;
    // In a table of positions the card's number stands for its position until the walk has ended.
    read.held.emplace_back(
        positions.dense() ? static_cast<std::uint32_t>(*card) : positions.position_of(*card), slot);
    return {};
  });
  if (!walked) return walked;
  if (positions.dense()) {
    for (auto& [at, slot] : read.held) at = positions.position_of(at);
  }
  return {};
}

// The elements of each card, in the order of the rows, give the card's fact: the texts counted, each text
// trimmed once, or for another measure the fact of the card's elements.
sqlite::Result<void> read_element_facts(sqlite::Database& db, const Positions& positions,
                                        std::string_view condition, std::size_t cards, FactsRead& read) {
  std::vector<std::string> texts;
  platform_text::KeyedMap<std::uint32_t, platform_text::Bytes> text_numbers;
  // (position, text number), in the order of the rows; the positions of rows without a text apart. In a
  // table of positions, the card's number stands for its position until the walk has ended.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  // A card holding a field of elements holds one at least: the first room made for the cards.
  rows.reserve(cards);
  std::vector<std::uint32_t> untexted;
  // The index walked gives equal texts one after the other: most rows hold the text of the row before.
  std::uint32_t last = 0;
  std::string sql = "SELECT card, text FROM item WHERE field = ?";
  sql += condition;
  auto walked = db.each_row_view(sql, {read.number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
    const auto card = row.integer(0);
    if (!positions.holds(card)) return {};
    const std::uint32_t at =
        positions.dense() ? static_cast<std::uint32_t>(*card) : positions.position_of(*card);
    const auto text = row.text(1);
    if (!text) {
      untexted.push_back(at);
      return {};
    }
    std::uint32_t number = 0;
    if (!texts.empty() && *text == texts[last]) {
      number = last;
    } else if (const std::uint32_t* known = text_numbers.get(*text)) {
      number = *known;
    } else {
      number = static_cast<std::uint32_t>(texts.size());
      text_numbers.insert(*text, number);
      texts.emplace_back(*text);
    }
    last = number;
    rows.emplace_back(at, number);
    return {};
  });
  if (!walked) return walked;
  if (positions.dense()) {
    for (auto& [at, text] : rows) at = positions.position_of(at);
    for (auto& at : untexted) at = positions.position_of(at);
  }
  std::vector<bool> seen(cards);
  const auto hold = [&](std::uint32_t at) {
    if (seen[at]) return;
    seen[at] = true;
    ++read.holding;
  };
  for (const auto& [at, text] : rows) hold(at);
  for (const std::uint32_t at : untexted) hold(at);

  // The rows of each card together, in their order.
  std::vector<std::uint32_t> starts(cards + 1, 0);
  for (const auto& [position, text] : rows) ++starts[position + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<std::uint32_t> by_card(rows.size());
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const auto& [position, text] : rows) by_card[next[position]++] = text;
  }
  const bool counts_texts = Facts::counts_texts(read.measure);
  std::vector<Facts::Text> counted(counts_texts ? texts.size() : 0, Facts::kNone);
  for (std::size_t k = 0; k < texts.size() && counts_texts; ++k) counted[k] = read.cells.counted(texts[k]);
  std::vector<Facts::Text> card_texts;
  read.held.reserve(read.holding);
  for (std::size_t position = 0; position < cards; ++position) {
    const std::span<const std::uint32_t> held(by_card.data() + starts[position],
                                              starts[position + 1] - starts[position]);
    if (held.empty()) continue;
    const auto slot = static_cast<std::uint32_t>(read.cells.add(read.measure));
    if (counts_texts) {
      card_texts.clear();
      for (std::uint32_t text : held) {
        if (counted[text] != Facts::kNone) card_texts.push_back(counted[text]);
      }
      read.cells.set_texts(read.measure, slot, card_texts);
    } else {
      std::vector<std::string> elements;
      for (std::uint32_t text : held) elements.push_back(texts[text]);
      read.cells.set(read.measure, slot, Entry{FieldContent::items(std::move(elements)), read.type});
    }
    read.held.emplace_back(static_cast<std::uint32_t>(position), slot);
  }
  return {};
}

// What the report of the cards reads: their facts, the cards holding something in each counted field, the
// cards of each family. Every field is read on a connection of its own where the base is large.
struct Read {
  Facts facts;
  Counts filled;
  Counts families;
};

// A counted field and the read that counts the cards holding something in it.
struct Count {
  std::int64_t number;
  bool items;
  // The read of a measure that counts it, or nothing for one of its own.
  const FactsRead* by = nullptr;
  std::int64_t holding = 0;
};

// How the report's reads go, chosen before any of them runs: where each card stands, whether the reads
// go through the selection, the reads of the measures, the counts of their own, and the runs of numbers
// that tell the cards apart where the values counted apart are read whole.
struct FactsPlan {
  Positions positions;
  bool chosen;
  std::string_view condition;
  // In the order of the measures and of their fields, later ones replacing what earlier ones gave a card.
  std::vector<FactsRead> measure_reads;
  // Each counted field once by its number and table, counted by the first read of a measure there is.
  std::vector<Count> counts;
  std::optional<Runs> runs;
};

FactsPlan plan_facts(CollectionStore& store, std::span<const std::string> cards,
                     std::span<const std::int64_t> numbers, const FieldsByMeasure& fields,
                     std::span<const Field> counted) {
  const bool chosen = cards.size() <= CollectionStore::most_chosen_for_statistics;
  FactsPlan plan{numbers.size() == cards.size() ? Positions(numbers) : Positions(store, cards),
                 chosen,
                 chosen ? kChosenOnly : "",
                 {},
                 {},
                 std::nullopt};
  for (const auto& [measure, list] : fields) {
    for (const Field& field : list) {
      const auto type = field.kind();
      const auto number = store.known_number(field.id);
      if (type && number) plan.measure_reads.push_back(FactsRead{measure, *number, *type, Facts(), {}, 0});
    }
  }
  for (const Field& field : counted) {
    const auto number = store.known_number(field.id);
    const auto type = field.kind();
    const bool items = type && type->holds_items();
    if (!number || std::ranges::any_of(
                       plan.counts, [&](const Count& c) { return c.number == *number && c.items == items; }))
      continue;
    const auto by = std::ranges::find_if(plan.measure_reads, [&](const FactsRead& read) {
      return read.number == *number && read.type.holds_items() == items;
    });
    plan.counts.push_back(Count{*number, items, by == plan.measure_reads.end() ? nullptr : &*by, 0});
  }
  // Only values counted apart are told by runs; the selection, where there is one, holds the cards.
  if (!chosen && !std::ranges::all_of(plan.counts, [](const Count& c) { return c.by || c.items; }))
    plan.runs = plan.positions.runs(CollectionStore::most_runs_for_statistics);
  return plan;
}

// The facts of each measure, which are its own, put in place on threads of their own for many cards, in
// the order of the reads; every text kept first. What the reads held is freed.
void put_facts_in_place(std::vector<FactsRead>& measure_reads, Facts& facts, std::size_t cards) {
  std::vector<std::vector<Facts::Text>> texts;
  std::vector<Measure> measures;
  for (const FactsRead& read : measure_reads) {
    texts.push_back(facts.keep_texts(read.cells));
    if (std::ranges::find(measures, read.measure) == measures.end()) measures.push_back(read.measure);
  }
  model::for_each_index(
      measures.size(),
      [&](std::size_t m) {
        for (std::size_t r = 0; r < measure_reads.size(); ++r) {
          const FactsRead& read = measure_reads[r];
          if (read.measure != measures[m]) continue;
          for (const auto& [position, slot] : read.held)
            facts.copy(read.measure, position, read.cells, slot, texts[r]);
        }
      },
      cards >= model::statistics::kManyCards ? measures.size() : 1);
  for (FactsRead& read : measure_reads) {
    read.cells = Facts();
    read.held = {};
  }
}

// What the reads of a plan give as they run, beside what the plan's reads hold: the ranges of cards
// outside the runs, when the counts apart take every row of their fields less those of these cards (the
// fields so counted and the rows of these cards in each), and the cards of each family by number.
struct FactsRun {
  FactsPlan& plan;
  std::size_t cards;
  // Given the facts once in place, on the thread of the last measure's read or after all the reads.
  const std::function<void(const Facts&)>& with_facts;
  Read out{Facts(cards), {}, {}};
  std::optional<std::vector<Outside>> outside;
  std::vector<std::int64_t> wholly_counted;
  std::vector<std::int64_t> held_outside;
  std::vector<std::pair<std::int64_t, std::int64_t>> by_family;
  std::atomic<std::size_t> measures_left = plan.measure_reads.size();
  std::atomic<bool> measure_failed = false;
  bool finished = false;

  void finish() {
    put_facts_in_place(plan.measure_reads, out.facts, cards);
    with_facts(out.facts);
    finished = true;
  }
};

// The reads of each measure, the last to end putting the facts in place; the fields of elements first: each
// of their cards holds several rows, so theirs are the longest reads and the others share the connections
// around them.
void add_measure_reads(FactsRun& run, std::vector<CollectionStore::ConnectionRead>& all) {
  for (const bool items : {true, false}) {
    for (FactsRead& read : run.plan.measure_reads) {
      if (read.type.holds_items() != items) continue;
      all.emplace_back([&run, &read, items](sqlite::Database& db) {
        const FactsPlan& plan = run.plan;
        auto done = items ? read_element_facts(db, plan.positions, plan.condition, run.cards, read)
                          : read_value_facts(db, plan.positions, plan.condition, run.cards, read);
        if (!done) run.measure_failed = true;
        if (run.measures_left.fetch_sub(1) == 1 && !run.measure_failed) run.finish();
        return done;
      });
    }
  }
}

// The counts of their own, each field's every row where the runs tell the cards apart, with the rows of
// the cards outside them, then the cards of each family.
sqlite::Result<void> add_count_reads(sqlite::Database& db, FactsRun& run,
                                     std::vector<CollectionStore::ConnectionRead>& all) {
  const FactsPlan& plan = run.plan;
  if (plan.runs) {
    auto ranges = outside_runs(db, *plan.runs);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    run.outside = std::move(*ranges);
  }
  for (Count& count : run.plan.counts) {
    if (count.by) continue;
    const bool whole = run.outside && !count.items;
    if (whole) run.wholly_counted.push_back(count.number);
    all.emplace_back([&run, &count, whole](sqlite::Database& db) -> sqlite::Result<void> {
      const FactsPlan& plan = run.plan;
      auto held = whole ? every_row(db, count.number)
                        : counted_holding(db, plan.positions, plan.runs, plan.condition, count.number,
                                          count.items, run.cards);
      if (!held) return std::unexpected(std::move(held.error()));
      count.holding = *held;
      return {};
    });
  }
  if (!run.wholly_counted.empty()) {
    all.emplace_back([&run](sqlite::Database& db) -> sqlite::Result<void> {
      auto rows = rows_outside(db, *run.outside, run.wholly_counted);
      if (!rows) return std::unexpected(std::move(rows.error()));
      run.held_outside = std::move(*rows);
      return {};
    });
  }
  all.emplace_back([&run](sqlite::Database& db) -> sqlite::Result<void> {
    auto read = family_counts(db, run.plan.positions, run.plan.chosen);
    if (!read) return std::unexpected(std::move(read.error()));
    run.by_family = std::move(*read);
    return {};
  });
  return {};
}

// The cards holding something in each counted field, once every read has ended: a count of every row less
// the rows outside the runs, or the count of the measure's read that counted it.
Counts filled_counts(const CollectionStore& store, FactsRun& run, std::span<const Field> counted) {
  std::vector<Count>& counts = run.plan.counts;
  for (Count& count : counts) {
    if (count.by || count.items) continue;
    if (const auto at = std::ranges::find(run.wholly_counted, count.number); at != run.wholly_counted.end())
      count.holding -= run.held_outside[static_cast<std::size_t>(at - run.wholly_counted.begin())];
  }
  Counts filled;
  for (const Field& field : counted) {
    const auto number = store.known_number(field.id);
    const auto type = field.kind();
    const bool items = type && type->holds_items();
    std::int64_t held = 0;
    if (number) {
      const auto count = std::ranges::find_if(
          counts, [&](const Count& c) { return c.number == *number && c.items == items; });
      held = count->by ? count->by->holding : count->holding;
    }
    filled.insert(field.id, held);
  }
  return filled;
}

// `with_facts` is given the facts once the measures' reads have ended, on the thread of the last of them,
// while the other connections count the fields no measure reads: the report is worked out meanwhile rather
// than after every read, with the processors otherwise idle.
sqlite::Result<Read> read_facts(CollectionStore& store, std::span<const std::string> cards,
                                std::span<const std::int64_t> numbers, const FieldsByMeasure& fields,
                                std::span<const Field> counted,
                                const std::function<void(const Facts&)>& with_facts) {
  FactsPlan plan = plan_facts(store, cards, numbers, fields, counted);
  if (plan.chosen) {
    if (auto chose = store.choose(cards); !chose) return std::unexpected(std::move(chose.error()));
  }
  FactsRun run{plan, cards.size(), with_facts};
  const CollectionStore::FirstRead reads_first =
      [&run](sqlite::Database& db,
             std::size_t) -> sqlite::Result<std::vector<CollectionStore::ConnectionRead>> {
    std::vector<CollectionStore::ConnectionRead> all;
    add_measure_reads(run, all);
    if (auto added = add_count_reads(db, run, all); !added) return std::unexpected(std::move(added.error()));
    return all;
  };
  if (auto read = store.read_at_one_moment(std::span<const CollectionStore::FirstRead>(&reads_first, 1),
                                           plan.chosen, kReadWeight, true);
      !read)
    return std::unexpected(std::move(read.error()));
  // No measure read, or none ended last.
  if (!run.finished) run.finish();
  run.out.families = family_ids(store, run.by_family);
  run.out.filled = filled_counts(store, run, counted);
  return std::move(run.out);
}

}  // namespace

std::vector<std::int64_t> CollectionStore::card_numbers(std::span<const std::string> cards) const {
  std::vector<std::int64_t> numbers(cards.size(), -1);
  model::in_runs(cards.size(), 8192, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      if (auto n = known_number(cards[i]); n && *n >= 0) numbers[i] = *n;
    }
  });
  return numbers;
}

sqlite::Result<Input> CollectionStore::statistics_input(std::span<const std::string> cards,
                                                        const FieldsByMeasure& fields,
                                                        std::span<const Field> counted) {
  Input input(std::vector<std::string>(cards.begin(), cards.end()));
  const std::size_t n = cards.size();
  const Positions positions(*this, cards);
  const bool chosen = n <= most_chosen_for_statistics;
  if (chosen) {
    if (auto chose = choose(cards); !chose) return std::unexpected(std::move(chose.error()));
  }
  const std::string_view condition = chosen ? kChosenOnly : "";

  std::string sql;
  std::vector<std::vector<std::string>> texts;
  for (const auto& [measure, list] : fields) {
    Entries entries(n);
    for (const Field& field : list) {
      const auto type = field.kind();
      const auto number = known_number(field.id);
      if (!type || !number) continue;

      if (type->holds_items()) {
        texts.assign(n, {});
        sql = "SELECT card, text FROM item WHERE field = ?";
        sql += condition;
        auto read =
            db_.each_row_view(sql, {*number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
              auto position = positions.find(row.integer(0));
              if (!position) return {};
              if (auto text = row.text(1)) texts[*position].emplace_back(*text);
              return {};
            });
        if (!read) return std::unexpected(std::move(read.error()));
        for (std::size_t i = 0; i < n; ++i) {
          if (!texts[i].empty()) entries[i].emplace(Entry{FieldContent::items(std::move(texts[i])), *type});
        }
        continue;
      }

      const bool json = stored_as_json(*type);
      sql = "SELECT card, v, j FROM val WHERE field = ?";
      sql += condition;
      auto read = db_.each_row_view(sql, {*number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
        auto position = positions.find(row.integer(0));
        if (!position) return {};
        entries[*position].emplace(Entry{FieldContent::value(stored_value(row, json).value()), *type});
        return {};
      });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    input.values.emplace(measure, std::move(entries));
  }

  for (const Field& field : counted) {
    const auto number = known_number(field.id);
    const auto type = field.kind();
    std::int64_t held = 0;
    if (number) {
      auto count = holding(db_, positions, condition, *number, type && type->holds_items(), n);
      if (!count) return std::unexpected(std::move(count.error()));
      held = *count;
    }
    input.filled.insert(field.id, held);
  }

  auto families = family_counts(db_, positions, chosen);
  if (!families) return std::unexpected(std::move(families.error()));
  input.families = family_ids(*this, *families);
  return input;
}

// The report of `statistics_input`'s entries, read as the facts the report takes of them, each distinct
// stored value converted once, at one moment of the base, on several connections of a large one.
sqlite::Result<model::statistics::ReportWithCounts> CollectionStore::statistics(
    std::span<const std::string> cards, const FieldsByMeasure& fields, std::span<const Field> counted,
    model::statistics::Period period, std::string_view today, std::span<const std::int64_t> numbers) {
  FieldsByMeasure measures;
  const std::vector<Field>* titles = nullptr;
  for (const auto& [measure, list] : fields) {
    if (measure == Measure::Title) {
      titles = &list;
    } else {
      measures.emplace(measure, list);
    }
  }
  std::optional<model::statistics::StatisticsReport> report;
  auto read = read_facts(*this, cards, numbers, measures, counted, [&](const Facts& facts) {
    report = model::statistics::report(facts, cards, period, today);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  model::statistics::ReportWithCounts out{std::move(*report), std::move(read->filled),
                                          std::move(read->families)};

  // Titles are read for the listed cards alone, each once.
  platform_text::KeyedSet<platform_text::Bytes> listed;
  for (const auto& valued : out.report.top) listed.insert(valued.card);
  for (const auto& loan : out.report.loans) listed.insert(loan.card);
  if (titles == nullptr || titles->empty() || listed.empty()) return out;

  auto named = statistics_input(listed.members(), FieldsByMeasure{{Measure::Title, *titles}}, {});
  if (!named) return std::unexpected(std::move(named.error()));
  platform_text::KeyedMap<std::string, platform_text::Bytes> title_of;
  for (std::size_t i = 0; i < named->cards.size(); ++i) {
    title_of.insert(named->cards[i], model::statistics::title(named->entry(Measure::Title, i)));
  }
  for (auto& valued : out.report.top) valued.title = *title_of.get(valued.card);
  for (auto& loan : out.report.loans) loan.title = *title_of.get(loan.card);
  return out;
}

}  // namespace quillex::store
