// The statistics of a group of cards: their fields' contents read from the column tables, then measured.

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "model/statistics.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

using model::conversion::FieldContent;
using model::schema::Field;
using model::schema::FieldType;
using model::statistics::Entries;
using model::statistics::Entry;
using model::statistics::FieldsByMeasure;
using model::statistics::Input;
using model::statistics::Measure;

// Card number to the card's position, found in constant time and sized by the cards given, never by the
// numbers alone, which a base may hold at any size: a table indexed by number while the highest number is
// within a few times the number of cards (the usual numbering, read with no cache miss per row), else an
// open-addressing hash of the numbers.
class Positions {
 public:
  Positions(const CollectionStore& store, std::span<const std::string> cards) {
    std::vector<std::pair<std::int64_t, std::size_t>> numbered;
    std::int64_t highest = -1;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (auto n = store.known_number(cards[i]); n && *n >= 0) {
        numbered.emplace_back(*n, i);
        highest = std::max(highest, *n);
      }
    }
    const auto dense_limit = static_cast<std::int64_t>(4 * cards.size() + 1024);
    if (highest < dense_limit) {
      dense_.assign(static_cast<std::size_t>(highest + 1), kNone);
      // A card given twice keeps its last position.
      for (const auto& [n, i] : numbered) dense_[static_cast<std::size_t>(n)] = i;
      return;
    }
    slots_.resize(std::bit_ceil(std::max<std::size_t>(16, numbered.size() * 2)));
    mask_ = slots_.size() - 1;
    for (const auto& [n, i] : numbered) slot_of(n) = Slot{n, i};
  }

  std::optional<std::size_t> find(std::optional<std::int64_t> n) const {
    if (!n || *n < 0) return std::nullopt;
    if (slots_.empty()) {
      if (*n >= static_cast<std::int64_t>(dense_.size())) return std::nullopt;
      const std::size_t position = dense_[static_cast<std::size_t>(*n)];
      return position == kNone ? std::nullopt : std::optional(position);
    }
    for (std::size_t i = home(*n);; i = (i + 1) & mask_) {
      if (slots_[i].number == *n) return slots_[i].position;
      if (slots_[i].number == kEmpty) return std::nullopt;
    }
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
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

  std::vector<std::size_t> dense_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Types whose stored text may be JSON: their value is read back as JSON when `j` says so.
bool stored_as_json(FieldType type) {
  return type == FieldType::Checkbox || type == FieldType::Image || type == FieldType::Loan ||
         type == FieldType::Url;
}

// The cards holding something in one counted field: a row of `val` is one card, a card may have many rows of
// `item`.
struct Tally {
  std::int64_t number;
  bool items;
  std::int64_t holding = 0;
  bool read = false;
  std::vector<bool> seen;

  void add(std::size_t position) {
    if (items) {
      if (seen[position]) return;
      seen[position] = true;
    }
    ++holding;
  }
};

}  // namespace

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
  const std::string_view condition = chosen ? " AND card IN (SELECT n FROM temp.chosen)" : "";

  // A counted field read for a measure is counted along with that read; the others after, in one statement
  // for each table.
  std::vector<Tally> tallies;
  for (const Field& field : counted) {
    const auto number = known_number(field.id);
    const auto type = field.kind();
    const bool items = type && type->holds_items();
    if (number && std::ranges::none_of(
                      tallies, [&](const Tally& t) { return t.number == *number && t.items == items; }))
      tallies.push_back(Tally{*number, items, 0, false, std::vector<bool>(items ? n : 0)});
  }
  auto tally_of = [&](std::int64_t number, bool items) -> Tally* {
    for (Tally& t : tallies) {
      if (t.number == number && t.items == items && !t.read) return &t;
    }
    return nullptr;
  };

  std::string sql;
  std::vector<std::vector<std::string>> texts;
  for (const auto& [measure, list] : fields) {
    Entries entries(n);
    for (const Field& field : list) {
      const auto type = field.kind();
      const auto number = known_number(field.id);
      if (!type || !number) continue;
      Tally* tally = tally_of(*number, type->holds_items());
      if (tally) tally->read = true;

      if (type->holds_items()) {
        texts.assign(n, {});
        sql = "SELECT card, text FROM item WHERE field = ?";
        sql += condition;
        auto read =
            db_.each_row_view(sql, {*number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
              auto position = positions.find(row.integer(0));
              if (!position) return {};
              if (tally) tally->add(*position);
              if (auto text = row.text(1)) texts[*position].emplace_back(*text);
              return {};
            });
        if (!read) return std::unexpected(std::move(read.error()));
        for (std::size_t i = 0; i < n; ++i) {
          if (!texts[i].empty()) entries[i].emplace(Entry{FieldContent::items(std::move(texts[i])), *type});
        }
        continue;
      }

      // Text stored as JSON is read back as JSON only for the types that store it so.
      const bool json = stored_as_json(*type);
      sql = "SELECT card, v, j FROM val WHERE field = ?";
      sql += condition;
      auto read = db_.each_row_view(sql, {*number}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
        auto position = positions.find(row.integer(0));
        if (!position) return {};
        if (tally) tally->add(*position);
        StoredValue value = StoredValue::of(row, 1, 2);
        if (!json && value.kind == StoredValue::Kind::json) value.kind = StoredValue::Kind::text;
        entries[*position].emplace(Entry{FieldContent::value(value.value()), *type});
        return {};
      });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    input.values.emplace(measure, std::move(entries));
  }

  for (const bool items : {false, true}) {
    std::vector<sqlite::Value> numbers;
    for (const Tally& t : tallies) {
      if (t.items == items && !t.read) numbers.emplace_back(t.number);
    }
    if (numbers.empty()) continue;
    sql = items ? "SELECT field, card FROM item WHERE field IN (?"
                : "SELECT field, card FROM val WHERE field IN (?";
    for (std::size_t i = 1; i < numbers.size(); ++i) sql += ", ?";
    sql += ")";
    sql += condition;
    // The rows come field by field.
    Tally* tally = nullptr;
    auto read = db_.each_row_view(sql, numbers, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
      const auto field = row.integer(0);
      auto position = positions.find(row.integer(1));
      if (!field || !position) return {};
      if (tally == nullptr || tally->number != *field) tally = tally_of(*field, items);
      if (tally) tally->add(*position);
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  for (const Field& field : counted) {
    const auto number = known_number(field.id);
    const auto type = field.kind();
    const bool items = type && type->holds_items();
    std::int64_t holding = 0;
    if (number) {
      auto t = std::ranges::find_if(tallies,
                                    [&](const Tally& t) { return t.number == *number && t.items == items; });
      holding = t->holding;
    }
    input.filled.insert(field.id, holding);
  }

  // Family numbers in the order of their first card.
  std::vector<std::pair<std::int64_t, std::int64_t>> by_family;
  std::unordered_map<std::int64_t, std::size_t> family_index;
  auto read = db_.each_row_view(chosen ? "SELECT n, family FROM card WHERE n IN (SELECT n FROM temp.chosen)"
                                       : "SELECT n, family FROM card",
                                {}, [&](const sqlite::RowView& row) -> sqlite::Result<void> {
                                  auto family = row.integer(1);
                                  if (!family || !positions.find(row.integer(0))) return {};
                                  auto [at, added] = family_index.try_emplace(*family, by_family.size());
                                  if (added) by_family.emplace_back(*family, 0);
                                  ++by_family[at->second].second;
                                  return {};
                                });
  if (!read) return std::unexpected(std::move(read.error()));
  for (const auto& [family, count] : by_family) {
    if (auto id = uuid(family)) input.families.index_or_insert(*id) += count;
  }
  return input;
}

sqlite::Result<model::statistics::ReportWithCounts> CollectionStore::statistics(
    std::span<const std::string> cards, const FieldsByMeasure& fields, std::span<const Field> counted,
    model::statistics::Period period, std::string_view today) {
  FieldsByMeasure measures;
  const std::vector<Field>* titles = nullptr;
  for (const auto& [measure, list] : fields) {
    if (measure == Measure::Title) {
      titles = &list;
    } else {
      measures.emplace(measure, list);
    }
  }
  auto input = statistics_input(cards, measures, counted);
  if (!input) return std::unexpected(std::move(input.error()));
  model::statistics::ReportWithCounts out{model::statistics::report(*input, period, today),
                                          std::move(input->filled), std::move(input->families)};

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
