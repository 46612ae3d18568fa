// A smart list's cards found through the indexes of values and elements, each condition decided by the
// lists' own condition test on the distinct contents the index walks past, or on the contents of the few
// cards left to decide.

#include "store/smart_list_cards.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>

#include "store/lines.hpp"
#include "store/lists_queries.hpp"

namespace quillex::model::lists {

namespace {

using conversion::FieldContent;
using store::sqlite::Database;
using store::sqlite::RowView;
using store::sqlite::Value;
// Card numbers, ascending, each once.
using Numbers = std::vector<std::int64_t>;

// Rows of one content that fails walked before the walk seeks past that content: a seek costs about as
// much as walking a dozen rows, so a field of few distinct contents costs a few rows per content, and one
// whose contents all differ is walked row by row.
constexpr std::size_t run_before_skip = 16;
// Cards are decided one by one, each looked up by its key, while they are fewer than an eighth of the
// numbers the base has given; more are decided in walks of the index.
constexpr std::int64_t seek_share = 8;

// A condition whose field is known with a type, and the field's number (none when nothing was ever
// stored under it).
struct Kept {
  const Condition* condition;
  FieldType type;
  std::optional<std::int64_t> field;
};

void sort_unique(Numbers& numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

Numbers intersection(const Numbers& a, const Numbers& b) {
  Numbers out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

Numbers difference(const Numbers& a, const Numbers& b) {
  Numbers out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

Numbers united(const Numbers& a, const Numbers& b) {
  Numbers out;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// A condition's value read as a number the way a number field's content is compared with it; none when it
// does not read as one.
std::optional<double> wanted_number(const std::optional<json::Value>& wanted) {
  if (!wanted) return std::nullopt;
  if (const json::Number* number = wanted->as_number()) return number->to_double();
  if (const std::string* text = wanted->as_string()) return conversion::number_of_text(*text);
  return std::nullopt;
}

// The test compares whole numbers stored as integers as doubles, SQLite exactly: a bound moved out by more
// than a double's rounding keeps every card the test could take; the test decides each.
double widened(double bound, double side) {
  if (!std::isfinite(bound)) return bound;
  return bound + side * std::abs(bound) * 0x1p-50;
}

bool numeric(FieldType type) {
  return type == FieldType::Number || type == FieldType::Price || type == FieldType::Stars;
}

// The range of numbers outside which no number passes an ordered condition; none when no number passes.
// Nothing (no range) for an operator that is not an order.
std::optional<std::optional<std::pair<double, double>>> number_range(const Condition& condition) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const std::string_view op = condition.op;
  const std::optional<double> wanted = wanted_number(condition.value);
  using Range = std::optional<std::pair<double, double>>;
  // No order holds against a number that is none; the caller then decides every value.
  if (wanted && std::isnan(*wanted)) return std::nullopt;
  if (op == "eq" || op == "gt" || op == "lt" || op == "ge" || op == "le") {
    if (!wanted) return Range();
    const bool below = op == "lt" || op == "le";
    const bool above = op == "gt" || op == "ge";
    return Range(std::pair{below ? -infinity : widened(*wanted, -1), above ? infinity : widened(*wanted, 1)});
  }
  if (op == "between") {
    const std::optional<double> second = wanted_number(condition.value2);
    if (second && std::isnan(*second)) return std::nullopt;
    if (!wanted || !second) return Range();
    return Range(std::pair{widened(*wanted, -1), widened(*second, 1)});
  }
  return std::nullopt;
}

// Whether the row's cell holds what `key` holds, in kind and bytes.
bool same_cell(const RowView& row, int column, const Value& key) {
  if (const auto n = row.integer(column)) return store::sqlite::as_integer(key) == *n;
  if (const auto real = row.real(column)) return store::sqlite::as_real(key) == *real;
  if (const auto text = row.stored_text(column)) {
    const std::string* held = store::sqlite::stored_text(key);
    return held && *held == *text;
  }
  auto value = row.value(column);
  return value && *value == key;
}

// How a cost-ordered search takes its conditions: those whose index walk is short come first, those that
// may walk every row last.
int walk_cost(FieldType type) {
  switch (type) {
    case FieldType::Tags:
    case FieldType::Gallery:
    case FieldType::Choice:
    case FieldType::Checkbox:
    case FieldType::Image:
    case FieldType::Loan:
      return 0;
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Stars:
      return 1;
    default:
      return 2;
  }
}

// Whether the condition holds for a card of that content (none: the card holds nothing in the field).
bool condition_holds(const Kept& kept, const FieldContent* content, std::string_view today) {
  return filter::matches(*kept.condition, kept.type, content, today);
}

// Whether a card that holds nothing in the field passes.
bool empty_passes(const Kept& kept, std::string_view today) { return condition_holds(kept, nullptr, today); }

// Whether a walk of the field's index gives the cards for which the condition decides otherwise than for a
// card without content: a card holds one value, decided alone; of a card's elements, "has" passes when one
// of them does, and a card without elements fails it. Other conditions on elements are decided on each
// card's elements together.
bool index_finds(const Kept& kept, std::string_view today) {
  return !kept.type.holds_items() || (!empty_passes(kept, today) && kept.condition->op == "has");
}

// The conditions of "all" in the order it takes them: those a card without content fails first, those of
// short walks before the others. The first finds its cards through the index when it can, and the others
// decide the cards it leaves.
void order_for_all(std::vector<Kept>& kept, std::string_view today) {
  std::stable_sort(kept.begin(), kept.end(), [&](const Kept& a, const Kept& b) {
    const auto rank = [&](const Kept& k) { return std::pair{empty_passes(k, today), walk_cost(k.type)}; };
    return rank(a) < rank(b);
  });
}

// The list's conditions whose field `fields` knows with a type, each with its field's number.
std::vector<Kept> kept_conditions(store::CollectionStore& store, const CardList& list,
                                  const platform_text::KeyedMap<schema::Field>& fields) {
  // A field named by several conditions is looked up once.
  platform_text::KeyedMap<std::optional<std::int64_t>> numbers;
  std::vector<Kept> kept;
  for (const Condition& condition : list.conditions) {
    const schema::Field* field = fields.get(condition.field);
    if (field == nullptr) continue;
    const std::optional<FieldType> type = field->kind();
    if (!type) continue;
    if (!numbers.contains(condition.field))
      numbers.insert(condition.field, store.known_number(condition.field));
    kept.push_back({&condition, *type, *numbers.get(condition.field)});
  }
  return kept;
}

// A walk of the index of one field, in the order of its stored values (of `val`) or texts (of `item`),
// that decides each distinct content once and gathers the cards of the rows decided in. The statements
// give the value or text, `j` (or 0) and the card, in that order.
struct IndexWalk {
  // The first statement; parameters: the field, then `from`.
  std::string start;
  std::vector<Value> from;
  // The statement that resumes after a value; parameters: the field, that value, then `to`.
  std::string resume;
  std::vector<Value> to;
  // The statement that resumes after the null values, which sort first; parameter: the field. None: the
  // walk ends there.
  std::optional<std::string> after_nulls;
};

class Search {
 public:
  Search(store::CollectionStore& store, const CardList& list, std::string_view today, const LiveCards* live)
      : Search(store, store.db(), list, today, live) {}
  // Reads on `db` alone, asking the store for nothing, for `found` and `few`.
  Search(store::CollectionStore& store, Database& db, const CardList& list, std::string_view today,
         const LiveCards* live)
      : store_(store), db_(db), list_(list), today_(today), live_(live) {}

  Result<std::vector<std::string>> all(std::vector<Kept> kept);
  Result<std::vector<std::string>> any(const std::vector<Kept>& kept);
  // The cards whose content decides the condition against what an empty content gives.
  Result<Numbers> found(const Kept& kept);
  Result<bool> few(std::size_t count);

 private:
  bool holds(const Kept& kept, const FieldContent* content) const {
    return condition_holds(kept, content, today_);
  }
  bool holds_value(const Kept& kept, json::Value value) const {
    const FieldContent content = FieldContent::value(std::move(value));
    return holds(kept, &content);
  }
  bool passes_empty(const Kept& kept) const { return empty_passes(kept, today_); }
  bool found_by_index(const Kept& kept) const { return index_finds(kept, today_); }

  Result<void> walk(const IndexWalk& road, std::int64_t field,
                    const std::function<bool(const Value& key, bool json)>& in, Numbers& into);
  Result<Numbers> decided(const Kept& kept, const Numbers& among);
  Result<Numbers> decided_by_walk(const Kept& kept, const Numbers& among);

  Result<const Numbers*> universe();
  Result<Numbers> live_among(const Numbers& cards);
  bool covers(std::int64_t family);
  std::vector<std::string> ids(const Numbers& cards) const;

  store::CollectionStore& store_;
  Database& db_;
  const CardList& list_;
  std::string_view today_;
  const LiveCards* live_;
  std::optional<Numbers> universe_;
  std::optional<std::int64_t> top_;
  std::unordered_map<std::int64_t, bool> covered_;
};

// The cards out of the trash of the list's families, whose family has an identifier.
Result<const Numbers*> Search::universe() {
  if (universe_) return &*universe_;
  Numbers cards;
  if (live_) {
    const std::string* last = nullptr;
    bool last_covered = false;
    for (const auto& [n, family] : *live_) {
      if (last == nullptr || *last != family) last_covered = list_.covers(family);
      last = &family;
      if (last_covered) cards.push_back(n);
    }
  } else {
    auto read = db_.each_row_view("SELECT n, family FROM card WHERE trashed IS NULL", {},
                                  [&](const RowView& row) -> Result<void> {
                                    const auto n = row.integer(0);
                                    const auto family = row.integer(1);
                                    if (n && family && covers(*family)) cards.push_back(*n);
                                    return {};
                                  });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  sort_unique(cards);
  universe_ = std::move(cards);
  return &*universe_;
}

bool Search::covers(std::int64_t family) {
  if (auto known = covered_.find(family); known != covered_.end()) return known->second;
  const auto id = store_.uuid(family);
  const bool covered = id && list_.covers(*id);
  covered_.emplace(family, covered);
  return covered;
}

// Whether that many cards are better looked up one by one than found in walks of whole indexes.
Result<bool> Search::few(std::size_t count) {
  if (!top_) {
    auto row = db_.first("SELECT max(n) FROM card");
    if (!row) return std::unexpected(std::move(row.error()));
    top_ = *row && !(*row)->empty() ? store::sqlite::as_integer((**row)[0]).value_or(0) : 0;
  }
  return static_cast<std::int64_t>(count) * seek_share < *top_;
}

// Those of the cards that are in the universe.
Result<Numbers> Search::live_among(const Numbers& cards) {
  auto one_by_one = few(cards.size());
  if (!one_by_one) return std::unexpected(std::move(one_by_one.error()));
  if (live_ || universe_ || !*one_by_one) {
    auto every = universe();
    if (!every) return std::unexpected(std::move(every.error()));
    return intersection(cards, **every);
  }
  Numbers kept;
  auto read = db_.each_row_view(
      "SELECT c.n, c.family FROM json_each(?1) AS e CROSS JOIN card AS c ON c.n = e.value "
      "WHERE c.trashed IS NULL",
      {Value(json_numbers(cards))}, [&](const RowView& row) -> Result<void> {
        const auto n = row.integer(0);
        const auto family = row.integer(1);
        if (n && family && covers(*family)) kept.push_back(*n);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  // In the order of the array, which is the cards' own.
  return kept;
}

std::vector<std::string> Search::ids(const Numbers& cards) const {
  store_.expect_numbers(cards.size());
  store_.look_up_numbers(cards);
  std::vector<std::string> shown;
  shown.reserve(cards.size());
  for (const std::int64_t n : cards) {
    if (auto id = store_.uuid(n)) shown.emplace_back(*id);
  }
  return shown;
}

// Walks the road's rows of the field into `into`: the cards of the rows whose key and `j` (1: the key is
// JSON) `in` takes. Each distinct key is asked once for each `j`; past `run_before_skip` rows of a key
// taken for neither, the walk resumes after it.
Result<void> Search::walk(const IndexWalk& road, std::int64_t field,
                          const std::function<bool(const Value& key, bool json)>& in, Numbers& into) {
  std::optional<Value> key;
  // Whether `in` takes the key read as it stands ([0]) and as JSON ([1]), once asked.
  std::array<std::optional<bool>, 2> taken;
  const auto take = [&](bool json) {
    auto& known = taken[json ? 1 : 0];
    if (!known) known = in(*key, json);
    return *known;
  };
  std::size_t run = 0;
  bool skip = false;
  const auto visit = [&](const RowView& row) -> Result<void> {
    if (!key || !same_cell(row, 0, *key)) {
      auto value = row.value(0);
      if (!value) return std::unexpected(std::move(value.error()));
      key = std::move(*value);
      taken = {};
      run = 0;
    }
    const auto card = row.integer(2);
    if (card && take(row.integer(1) == 1)) into.push_back(*card);
    if (++run > run_before_skip && !take(false) && !take(true)) {
      skip = true;
      return std::unexpected(store::sqlite::StoreError::refusal("skip"));
    }
    return {};
  };
  std::vector<Value> params{field};
  params.insert(params.end(), road.from.begin(), road.from.end());
  const std::string* sql = &road.start;
  for (;;) {
    skip = false;
    auto read = db_.each_row_view(*sql, params, visit);
    if (!skip) return read;
    params.resize(1);
    if (store::sqlite::is_null(*key)) {
      if (!road.after_nulls) return {};
      sql = &*road.after_nulls;
    } else {
      params.push_back(*key);
      params.insert(params.end(), road.to.begin(), road.to.end());
      sql = &road.resume;
    }
    // The next rows start a key of their own.
    key.reset();
  }
}

// The cards whose content decides the condition against what an empty content gives: those that pass it
// when a card without content fails, else those that fail it.
Result<Numbers> Search::found(const Kept& kept) {
  Numbers cards;
  if (!kept.field) return cards;
  const std::int64_t field = *kept.field;
  const bool wanted = !passes_empty(kept);
  if (kept.type.holds_items()) {
    const IndexWalk elements{"SELECT text, 0, card FROM item WHERE field = ?1 ORDER BY text",
                             {},
                             "SELECT text, 0, card FROM item WHERE field = ?1 AND text > ?2 ORDER BY text",
                             {},
                             std::nullopt};
    const auto in = [&](const Value& key, bool) {
      const std::string* text = store::sqlite::as_text(key);
      if (!text) return false;
      const FieldContent content = FieldContent::items({*text});
      return holds(kept, &content);
    };
    if (auto read = walk(elements, field, in, cards); !read) return std::unexpected(std::move(read.error()));
    sort_unique(cards);
    return cards;
  }
  const auto in = [&](const Value& key, bool json) {
    return holds_value(kept, store::value_of(key, json)) == wanted;
  };
  constexpr std::string_view select = "SELECT v, j, card FROM val WHERE field = ?1 ";
  const auto statement = [&](std::string_view where) { return std::string(select) + std::string(where); };
  std::vector<IndexWalk> roads;
  const auto range = numeric(kept.type) && wanted ? number_range(*kept.condition) : std::nullopt;
  if (range) {
    // An order holds for no number outside the range, and for no null value (they sort first); the texts
    // and values of other kinds, which sort after the numbers, are each decided.
    if (*range)
      roads.push_back({statement("AND v >= ?2 AND v <= ?3 ORDER BY v"),
                       {(*range)->first, (*range)->second},
                       statement("AND v > ?2 AND v <= ?3 ORDER BY v"),
                       {(*range)->second},
                       std::nullopt});
    roads.push_back(
        {statement("AND v >= '' ORDER BY v"), {}, statement("AND v > ?2 ORDER BY v"), {}, std::nullopt});
  } else {
    // Every number, text and blob sorts after minus infinity (9e999 reads as infinity); a null does not.
    roads.push_back({statement("ORDER BY v"),
                     {},
                     statement("AND v > ?2 ORDER BY v"),
                     {},
                     statement("AND v >= -9e999 ORDER BY v")});
  }
  for (const IndexWalk& road : roads) {
    if (auto read = walk(road, field, in, cards); !read) return std::unexpected(std::move(read.error()));
  }
  sort_unique(cards);
  return cards;
}

// The cards among these for which the condition holds, each decided on its content as the condition test
// takes it.
Result<Numbers> Search::decided(const Kept& kept, const Numbers& among) {
  const bool empty_passes = passes_empty(kept);
  if (!kept.field) return empty_passes ? among : Numbers{};
  const std::int64_t field = *kept.field;
  auto one_by_one = few(among.size());
  if (!one_by_one) return std::unexpected(std::move(one_by_one.error()));
  if (!*one_by_one) {
    if (!found_by_index(kept)) return decided_by_walk(kept, among);
    auto cards = found(kept);
    if (!cards) return cards;
    return empty_passes ? difference(among, *cards) : intersection(among, *cards);
  }
  // Each card's content in one statement that seeks the cards in turn, the rows of a card one after another
  // and the cards in their order; a card without a row holds nothing in the field.
  const bool items = kept.type.holds_items();
  const std::string sql =
      items
          ? "SELECT e.value, i.text, 0 FROM json_each(?1) AS e CROSS JOIN item AS i ON i.card = e.value AND "
            "i.field = ?2"
          : "SELECT e.value, v.v, v.j FROM json_each(?1) AS e CROSS JOIN val AS v ON v.card = e.value AND "
            "v.field = ?2";
  Numbers held;
  auto next = among.begin();
  // Decides the cards before `card` in the order, which held nothing.
  const auto empty_until = [&](std::int64_t card) {
    for (; next != among.end() && *next < card; ++next)
      if (empty_passes) held.push_back(*next);
  };
  std::optional<std::int64_t> current;
  FieldContent::Items elements;
  const auto decide_elements = [&] {
    if (!current) return;
    bool passes = empty_passes;
    if (!elements.empty()) {
      const FieldContent content = FieldContent::items(std::move(elements));
      passes = holds(kept, &content);
      elements = {};
    }
    if (passes) held.push_back(*current);
    current.reset();
  };
  auto read =
      db_.each_row_view(sql, {Value(json_numbers(among)), field}, [&](const RowView& row) -> Result<void> {
        const auto card = row.integer(0);
        if (!card) return {};
        if (items) {
          if (current != card) {
            decide_elements();
            empty_until(*card);
            if (next != among.end() && *next == *card) ++next;
            current = *card;
          }
          if (const auto text = row.text(1)) elements.emplace_back(*text);
          return {};
        }
        empty_until(*card);
        if (next != among.end() && *next == *card) ++next;
        if (holds_value(kept, store::value_of(row, 1, 2))) held.push_back(*card);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  decide_elements();
  for (; next != among.end(); ++next)
    if (empty_passes) held.push_back(*next);
  return held;
}

// The same for many cards and a condition on elements that no single element decides: the field's
// elements read in one walk, gathered by card. The order of a card's elements decides no condition.
Result<Numbers> Search::decided_by_walk(const Kept& kept, const Numbers& among) {
  std::unordered_map<std::int64_t, FieldContent::Items> elements;
  const auto wanted = [&](std::int64_t card) { return std::binary_search(among.begin(), among.end(), card); };
  auto read = db_.each_row_view("SELECT card, text FROM item WHERE field = ?", {*kept.field},
                                [&](const RowView& row) -> Result<void> {
                                  const auto card = row.integer(0);
                                  const auto text = row.text(1);
                                  if (card && text && wanted(*card)) elements[*card].emplace_back(*text);
                                  return {};
                                });
  if (!read) return std::unexpected(std::move(read.error()));
  const bool empty_passes = passes_empty(kept);
  Numbers held;
  for (const std::int64_t card : among) {
    const auto at = elements.find(card);
    bool passes = empty_passes;
    if (at != elements.end()) {
      const FieldContent content = FieldContent::items(std::move(at->second));
      passes = holds(kept, &content);
    }
    if (passes) held.push_back(card);
  }
  return held;
}

Result<std::vector<std::string>> Search::all(std::vector<Kept> kept) {
  order_for_all(kept, today_);
  Numbers cards;
  auto first = kept.begin();
  // Found through the index, the cards are kept to the live ones of the list's families once the other
  // conditions have left fewer of them to look up.
  const bool found_first = first != kept.end() && !passes_empty(*first) && found_by_index(*first);
  if (found_first) {
    auto held = found(*first);
    if (!held) return std::unexpected(std::move(held.error()));
    cards = std::move(*held);
    ++first;
  } else {
    auto every = universe();
    if (!every) return std::unexpected(std::move(every.error()));
    cards = **every;
  }
  for (auto next = first; next != kept.end() && !cards.empty(); ++next) {
    auto held = decided(*next, cards);
    if (!held) return std::unexpected(std::move(held.error()));
    cards = std::move(*held);
  }
  if (found_first) {
    auto live = live_among(cards);
    if (!live) return std::unexpected(std::move(live.error()));
    cards = std::move(*live);
  }
  return ids(cards);
}

Result<std::vector<std::string>> Search::any(const std::vector<Kept>& kept) {
  if (kept.empty()) {
    auto every = universe();
    if (!every) return std::unexpected(std::move(every.error()));
    return ids(**every);
  }
  // The cards found to pass, and the cards that fail every condition a card without content passes.
  Numbers held;
  std::optional<Numbers> failing;
  std::vector<const Kept*> later;
  for (const Kept& one : kept) {
    if (!found_by_index(one)) {
      later.push_back(&one);
      continue;
    }
    auto cards = found(one);
    if (!cards) return std::unexpected(std::move(cards.error()));
    if (passes_empty(one)) {
      failing = failing ? intersection(*failing, *cards) : std::move(*cards);
    } else {
      held = united(held, *cards);
    }
  }
  if (!failing && later.empty()) {
    auto live = live_among(held);
    if (!live) return std::unexpected(std::move(live.error()));
    return ids(*live);
  }
  auto every = universe();
  if (!every) return std::unexpected(std::move(every.error()));
  Numbers shown = intersection(held, **every);
  if (failing) shown = united(shown, difference(**every, *failing));
  Numbers rest = difference(**every, shown);
  for (const Kept* one : later) {
    if (rest.empty()) break;
    auto passing = decided(*one, rest);
    if (!passing) return std::unexpected(std::move(passing.error()));
    shown = united(shown, *passing);
    rest = difference(rest, *passing);
  }
  return ids(shown);
}

}  // namespace

Result<std::vector<std::string>> smart_list_cards(store::CollectionStore& store, const CardList& list,
                                                  std::string_view today,
                                                  const platform_text::KeyedMap<schema::Field>& fields,
                                                  const LiveCards* live) {
  if (list.families && list.families->empty()) return std::vector<std::string>();
  std::vector<Kept> kept = kept_conditions(store, list, fields);
  Search search(store, list, today, live);
  std::vector<std::string> shown;
  auto read = store.in_read_transaction([&]() -> Result<void> {
    auto found = list.match == ListMatch::Any ? search.any(kept) : search.all(std::move(kept));
    if (!found) return std::unexpected(std::move(found.error()));
    shown = std::move(*found);
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return shown;
}

std::optional<CardsByValues> CardsByValues::of(store::CollectionStore& store, const CardList& list,
                                               std::string_view today,
                                               const platform_text::KeyedMap<schema::Field>& fields) {
  std::vector<Kept> kept = kept_conditions(store, list, fields);
  // "Any" of one condition is "all" of it.
  if (kept.empty() || (list.match == ListMatch::Any && kept.size() > 1)) return std::nullopt;
  order_for_all(kept, today);
  const Kept& first = kept.front();
  if (empty_passes(first, today) || !index_finds(first, today)) return std::nullopt;
  CardsByValues decided;
  decided.list_ = &list;
  decided.today_ = today;
  decided.first_ = first.condition;
  decided.first_type_ = first.type;
  decided.first_field_ = first.field;
  for (auto next = kept.begin() + 1; next != kept.end(); ++next) {
    if (next->type.holds_items()) return std::nullopt;
    std::optional<std::size_t> at;
    if (next->field) {
      const auto known = std::ranges::find(decided.fields_, *next->field);
      at = static_cast<std::size_t>(known - decided.fields_.begin());
      if (known == decided.fields_.end()) decided.fields_.push_back(*next->field);
    }
    decided.left_.push_back({next->condition, next->type, at});
  }
  return decided;
}

Result<std::optional<std::vector<std::int64_t>>> CardsByValues::candidates(store::CollectionStore& store,
                                                                           Database& db) const {
  Search search(store, db, *list_, today_, nullptr);
  auto found = search.found({first_, first_type_, first_field_});
  if (!found) return std::unexpected(std::move(found.error()));
  auto one_by_one = search.few(found->size());
  if (!one_by_one) return std::unexpected(std::move(one_by_one.error()));
  if (!*one_by_one) return std::nullopt;
  return std::move(*found);
}

bool CardsByValues::passes(std::span<const std::optional<json::Value>> values) const {
  for (const Left& left : left_) {
    const Kept kept{left.condition, left.type, std::nullopt};
    const std::optional<json::Value>* value =
        left.at && *left.at < values.size() ? &values[*left.at] : nullptr;
    if (value == nullptr || !*value) {
      if (!empty_passes(kept, today_)) return false;
      continue;
    }
    const FieldContent content = FieldContent::value(**value);
    if (!condition_holds(kept, &content, today_)) return false;
  }
  return true;
}

std::string json_numbers(std::span<const std::int64_t> numbers) {
  std::string array = "[";
  for (const std::int64_t n : numbers) {
    if (array.size() > 1) array += ',';
    array += std::to_string(n);
  }
  array += ']';
  return array;
}

}  // namespace quillex::model::lists
