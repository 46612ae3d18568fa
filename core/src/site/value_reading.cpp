// The shown cards' values read from the value and element tables straight into what the site shows: each
// stored cell is made into its shown value once, without a value of its own first, on a few connections of
// one moment at once, each reading the cards of a range of numbers.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model/runs.hpp"
#include "site/content.hpp"
#include "store/lines.hpp"

namespace quillex::site::content {

namespace {

using model::schema::FieldType;
using store::StoredValue;
using store::sqlite::Result;
using store::sqlite::RowView;

constexpr std::uint32_t nowhere = std::numeric_limits<std::uint32_t>::max();

// Positions by number: a table over the numbers' span when they lie close enough together, as the numbers
// of a base's cards and fields do, else a hash map.
class Positions {
 public:
  explicit Positions(std::span<const std::pair<std::int64_t, std::uint32_t>> entries) {
    if (entries.empty()) return;
    const auto [low, high] = std::ranges::minmax(entries, {}, &std::pair<std::int64_t, std::uint32_t>::first);
    low_ = low.first;
    const auto span = static_cast<std::uint64_t>(high.first) - static_cast<std::uint64_t>(low.first);
    if (span < 4 * entries.size() + 1024) {
      table_.assign(span + 1, nowhere);
      for (const auto& [number, position] : entries)
        table_[static_cast<std::size_t>(number - low_)] = position;
    } else {
      sparse_ = true;
      for (const auto& [number, position] : entries) map_.emplace(number, position);
    }
  }

  std::uint32_t at(std::int64_t number) const {
    if (sparse_) {
      const auto found = map_.find(number);
      return found == map_.end() ? nowhere : found->second;
    }
    if (number < low_ || static_cast<std::uint64_t>(number - low_) >= table_.size()) return nowhere;
    return table_[static_cast<std::size_t>(number - low_)];
  }

 private:
  std::int64_t low_ = 0;
  std::vector<std::uint32_t> table_;
  bool sparse_ = false;
  std::unordered_map<std::int64_t, std::uint32_t> map_;
};

// Where a field's cells go: its family, its slot, its type (read once, not per row) and whether it holds
// elements. Fields of no known type show nothing and get no place.
struct Place {
  std::size_t family;
  std::uint32_t slot;
  FieldType type;
  bool items;
};

bool is_image(FieldType type) { return type == FieldType::Image || type == FieldType::Gallery; }

// What the site shows of a stored value, as `shown_plain` shows the value it stands for; an image's value as
// stored, for `finish_cards`.
Shown shown_stored(FieldType type, const StoredValue& stored, std::uint64_t limit) {
  switch (stored.kind) {
    case StoredValue::Kind::null:
      return {};
    case StoredValue::Kind::json:
      return is_image(type) ? Shown{stored.value()} : shown_plain(type, stored.value(), limit);
    case StoredValue::Kind::number:
      switch (type) {
        case FieldType::Text:
        case FieldType::LongText:
        case FieldType::Choice:
          return cut_text(model::schema::display_text(json::Value(stored.number)), limit);
        case FieldType::Number:
        case FieldType::Price:
        case FieldType::Stars:
          return {json::Value(stored.number)};
        default:
          return {};
      }
    case StoredValue::Kind::text:
      switch (type) {
        case FieldType::Text:
        case FieldType::LongText:
        case FieldType::Choice:
        case FieldType::Date:
        case FieldType::DateTime:
          return cut_text(stored.text, limit);
        case FieldType::Url:
          return shown_address(stored.text, limit);
        case FieldType::Image:
          return {json::Value(stored.text)};
        default:
          return {};
      }
  }
  return {};
}

// An element's rank as SQLite orders it: none first, then numbers, then texts and blobs by their bytes.
struct Rank {
  int kind = 0;
  double number = 0;
  std::string bytes;

  static Rank of(const RowView& row, int column) {
    const RowView::Cell looked = row.cell(column);
    switch (looked.kind) {
      case RowView::Cell::Kind::integer:
        return {1, static_cast<double>(looked.integer), {}};
      case RowView::Cell::Kind::real:
        return {1, looked.real, {}};
      case RowView::Cell::Kind::text:
        return {2, 0, std::string(looked.text)};
      case RowView::Cell::Kind::other:
        break;
    }
    // Unreadable texts and blobs, by their bytes.
    auto cell = row.value(column);
    if (!cell) return {};
    if (const std::string* text = std::get_if<std::string>(&*cell)) return {2, 0, *text};
    if (const auto* text = std::get_if<store::sqlite::UnreadableText>(&*cell)) return {2, 0, text->bytes};
    if (const auto* blob = std::get_if<store::sqlite::Bytes>(&*cell))
      return {3, 0, std::string(blob->begin(), blob->end())};
    return {};
  }
  bool operator<(const Rank& other) const {
    if (kind != other.kind) return kind < other.kind;
    return kind == 1 ? number < other.number : bytes < other.bytes;
  }
};

// The cards of one read, each found by its number, and the places of the fields by theirs.
struct Reading {
  std::span<const Place> places;
  const Positions& fields;
  const Positions& cards_by_number;
  std::span<const SiteFamily> families;
  std::vector<SiteCard>& cards;
  std::uint64_t limit;

  // The slot of a row's field on its card, when the card is read and the field is one of the card's family
  // that holds elements or not as asked.
  const Place* place(SiteCard* card, std::int64_t field, bool items) const {
    if (!card) return nullptr;
    const std::uint32_t at = fields.at(field);
    if (at == nowhere) return nullptr;
    const Place& place = places[at];
    return place.family == card->family && place.items == items ? &place : nullptr;
  }
  // The card of that number, its slots made when it is first met: on the thread of the part that reads it,
  // just before its values fill them.
  SiteCard* card(std::int64_t number) const {
    const std::uint32_t at = cards_by_number.at(number);
    if (at == nowhere) return nullptr;
    SiteCard& card = cards[at];
    make_slots(card);
    return &card;
  }
  void make_slots(SiteCard& card) const {
    if (card.values.empty()) card.values.resize(families[card.family].fields.size());
  }
};

Result<void> read_values(store::sqlite::Database& db, const Reading& reading, std::int64_t first,
                         std::int64_t last) {
  std::optional<std::int64_t> last_card;
  SiteCard* card = nullptr;
  return db.each_row_view("SELECT card, field, v, j FROM val WHERE card BETWEEN ? AND ?", {first, last},
                          [&](const RowView& row) -> Result<void> {
                            const auto number = row.integer(0);
                            const auto field = row.integer(1);
                            if (!number || !field) return {};
                            if (*number != last_card) {
                              last_card = *number;
                              card = reading.card(*number);
                            }
                            const Place* place = reading.place(card, *field, false);
                            if (!place) return {};
                            Shown shown =
                                shown_stored(place->type, StoredValue::of(row, 2, 3), reading.limit);
                            if (shown.cut) card->cut.push_back(place->slot);
                            card->values[place->slot] = std::move(shown.value);
                            return {};
                          });
}

// The elements of one card's field in the order of their ranks, equal ones in the order of their keys. The
// ranks are sorted beside the positions of their texts, which then move once into place, and ranks already in
// order are left as they are: sorted with their texts, at every step of the sort, a field's few elements took
// about a tenth of the elements' reading.
struct Elements {
  SiteCard* card = nullptr;
  const Place* place = nullptr;
  std::optional<std::int64_t> number;
  std::int64_t field = 0;
  std::vector<json::Value> read;
  std::vector<std::pair<Rank, std::uint32_t>> ranks;
  bool cut = false;

  void add(Rank rank, json::Value text) {
    ranks.emplace_back(std::move(rank), static_cast<std::uint32_t>(read.size()));
    read.push_back(std::move(text));
  }
  void put() {
    if (place && !read.empty()) {
      const auto by_rank = [](const auto& a, const auto& b) { return a.first < b.first; };
      json::Array texts;
      texts.reserve(read.size());
      if (std::is_sorted(ranks.begin(), ranks.end(), by_rank)) {
        for (json::Value& text : read) texts.push_back(std::move(text));
      } else {
        std::stable_sort(ranks.begin(), ranks.end(), by_rank);
        for (const auto& [rank, at] : ranks) texts.push_back(std::move(read[at]));
      }
      card->values[place->slot] = json::Value(std::move(texts));
      if (cut) card->cut.push_back(place->slot);
    }
    read.clear();
    ranks.clear();
    cut = false;
  }
};

Result<void> read_elements(store::sqlite::Database& db, const Reading& reading, std::int64_t first,
                           std::int64_t last) {
  Elements elements;
  auto read = db.each_row_view(
      "SELECT card, field, text, rank FROM item WHERE card BETWEEN ? AND ? ORDER BY card, field, fp",
      {first, last}, [&](const RowView& row) -> Result<void> {
        const auto number = row.integer(0);
        const auto field = row.integer(1);
        if (!number || !field) return {};
        if (*number != elements.number || *field != elements.field) {
          elements.put();
          if (*number != elements.number) elements.card = reading.card(*number);
          elements.number = *number;
          elements.field = *field;
          elements.place = reading.place(elements.card, *field, true);
        }
        const auto text = row.text(2);
        if (!elements.place || !text) return {};
        if (elements.place->type == FieldType::Tags) {
          Shown shown = cut_text(*text, reading.limit);
          elements.cut = elements.cut || shown.cut;
          elements.add(Rank::of(row, 3), std::move(shown.value));
        } else {
          elements.add(Rank::of(row, 3), json::Value(*text));
        }
        return {};
      });
  elements.put();
  return read;
}

// A part of the shown cards: the positions of those whose numbers lie from `first` to `last`.
struct Part {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::vector<std::uint32_t> cards;
};

// The shown cards (number and position) cut into parts of consecutive numbers, of about as many cards
// each, at most `most`.
std::vector<Part> parts_of(std::vector<std::pair<std::int64_t, std::uint32_t>> cards, std::size_t most) {
  constexpr std::size_t least_part = 1024;
  std::ranges::sort(cards);
  std::vector<Part> parts;
  if (cards.empty()) return parts;
  const std::size_t count = std::clamp<std::size_t>(cards.size() / least_part, 1, most);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t from = cards.size() * k / count;
    const std::size_t to = cards.size() * (k + 1) / count;
    Part part{cards[from].first, cards[to - 1].first, {}};
    part.cards.reserve(to - from);
    for (std::size_t c = from; c < to; ++c) part.cards.push_back(cards[c].second);
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

Result<void> read_shown_values(store::CollectionStore& store, std::span<store::sqlite::Database> beside,
                               std::span<const SiteFamily> families, std::vector<SiteCard>& cards,
                               std::span<const std::int64_t> numbers, std::uint64_t limit) {
  std::vector<Place> places;
  std::vector<std::pair<std::int64_t, std::uint32_t>> field_numbers;
  std::vector<std::vector<std::optional<FieldType>>> types(families.size());
  for (std::size_t f = 0; f < families.size(); ++f) {
    for (std::size_t i = 0; i < families[f].fields.size(); ++i) {
      const model::schema::Field& field = families[f].fields[i];
      const auto number = store.known_number(field.id);
      const auto type = field.kind();
      types[f].push_back(type);
      if (!number || !type) continue;
      field_numbers.emplace_back(*number, static_cast<std::uint32_t>(places.size()));
      places.push_back({f, static_cast<std::uint32_t>(i), *type, type->holds_items()});
    }
  }
  std::vector<std::pair<std::int64_t, std::uint32_t>> card_numbers;
  card_numbers.reserve(numbers.size());
  for (std::size_t c = 0; c < numbers.size(); ++c)
    card_numbers.emplace_back(numbers[c], static_cast<std::uint32_t>(c));
  const Positions fields(field_numbers);
  const Positions by_number(card_numbers);
  const Reading reading{places, fields, by_number, families, cards, limit};

  const std::vector<Part> parts = parts_of(std::move(card_numbers), 1 + beside.size());
  std::vector<Result<void>> results(parts.size());
  model::for_each_index(parts.size(), [&](std::size_t k) {
    store::sqlite::Database& db = k == 0 ? store.db() : beside[k - 1];
    const Part& part = parts[k];
    results[k] = read_values(db, reading, part.first, part.last);
    if (results[k]) results[k] = read_elements(db, reading, part.first, part.last);
    if (!results[k]) return;
    for (const std::uint32_t c : part.cards) {
      // A card without a stored value or element gets its slots here.
      reading.make_slots(cards[c]);
      finish_card(types[cards[c].family], cards[c]);
    }
  });
  for (auto& result : results) {
    if (!result) return result;
  }
  return {};
}

}  // namespace quillex::site::content
