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

  std::optional<std::size_t> find(const sqlite::Value& card) const {
    auto n = sqlite::as_integer(card);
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

  std::string sql;
  for (const auto& [measure, list] : fields) {
    Entries entries(n);
    for (const Field& field : list) {
      const auto type = field.kind();
      const auto number = known_number(field.id);
      if (!type || !number) continue;

      if (type->holds_items()) {
        std::vector<std::vector<std::string>> texts(n);
        sql = "SELECT card, text FROM item WHERE field = ?";
        sql += condition;
        auto read = db_.each_row(sql, {*number}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          auto position = positions.find(row[0]);
          auto* text = sqlite::as_text(row[1]);
          if (position && text != nullptr) texts[*position].push_back(std::move(*text));
          return {};
        });
        if (!read) return std::unexpected(std::move(read.error()));
        for (std::size_t i = 0; i < n; ++i) {
          if (!texts[i].empty()) entries[i].emplace(Entry{FieldContent::items(std::move(texts[i])), *type});
        }
        continue;
      }

      const bool json = stored_as_json(*type);
      sql = json ? "SELECT card, v, j FROM val WHERE field = ?" : "SELECT card, v FROM val WHERE field = ?";
      sql += condition;
      auto read = db_.each_row(sql, {*number}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        auto position = positions.find(row[0]);
        if (!position) return {};
        const bool j = json && sqlite::as_integer(row[2]) == 1;
        entries[*position].emplace(Entry{FieldContent::value(value_of(row[1], j)), *type});
        return {};
      });
      if (!read) return std::unexpected(std::move(read.error()));
    }
    input.values.emplace(measure, std::move(entries));
  }

  for (const Field& field : counted) {
    const auto number = known_number(field.id);
    if (!number) {
      input.filled.insert(field.id, 0);
      continue;
    }
    const auto type = field.kind();
    sql = type && type->holds_items() ? "SELECT card FROM item WHERE field = ?"
                                      : "SELECT card FROM val WHERE field = ?";
    sql += condition;
    std::vector<bool> seen(n);
    std::int64_t holding = 0;
    auto read = db_.each_row(sql, {*number}, [&](sqlite::Row& row) -> sqlite::Result<void> {
      if (auto position = positions.find(row[0]); position && !seen[*position]) {
        seen[*position] = true;
        ++holding;
      }
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    input.filled.insert(field.id, holding);
  }

  // Family numbers in the order of their first card.
  std::vector<std::pair<std::int64_t, std::int64_t>> by_family;
  std::unordered_map<std::int64_t, std::size_t> family_index;
  auto read = db_.each_row(chosen ? "SELECT n, family FROM card WHERE n IN (SELECT n FROM temp.chosen)"
                                  : "SELECT n, family FROM card",
                           {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
                             auto family = sqlite::as_integer(row[1]);
                             if (!family || !positions.find(row[0])) return {};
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
