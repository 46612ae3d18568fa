/*
 * Reads an edit from JSON, works out which fields several families share, and carries edits and
 * counts across that mapping. The CommonFields constructor builds `members`, which leads from a
 * shared field to the matching field id in each family. of_family() follows it outwards to one
 * family's ids, and of_common() gathers the families' counts back under the shared id. An edit
 * given to of_family() must therefore be keyed by shared ids, which are those of the first family.
 */
#include "model/multi_edit.hpp"

#include <algorithm>

#include "json/json.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::multi_edit {

namespace {

using platform_text::KeyedMap;

// The texts of an object of arrays of texts, into the map; false when the value is of another form.
bool read_texts(const json::Value& value, KeyedMap<std::vector<std::string>>& into) {
  // Lists read before a failure stay in the map, so its content counts only when this returns
  // true; from_value() drops the whole edit otherwise.
  const auto* object = value.as_object();
  if (object == nullptr) return false;
  for (const auto& [field, list] : *object) {
    const auto* items = list.as_array();
    if (items == nullptr) return false;
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const auto& item : *items) {
      const auto* text = item.as_string();
      if (text == nullptr) return false;
      texts.push_back(*text);
    }
    into.insert(field, std::move(texts));
  }
  return true;
}

// The entry's key is taken as a shared id and swapped for the family's own: if `members` maps a1
// to a1 in family A and b7 in family B, an entry under a1 comes out under b7 for B.
template <class V>
KeyedMap<V> in_family(const KeyedMap<V>& entries, std::string_view family, const CommonFields& common) {
  KeyedMap<V> out;
  for (const auto& [field, entry] : entries) {
    const auto* by_family = common.members.get(field);
    if (by_family == nullptr) continue;
    if (const std::string* own = by_family->get(family)) out.insert(*own, entry);
  }
  return out;
}

bool never_shared(const schema::Field& field) {
  const auto kind = field.kind();
  return !kind || *kind == schema::FieldType::Image || *kind == schema::FieldType::Gallery ||
         *kind == schema::FieldType::Loan;
}

bool offers(const schema::Field& field, std::string_view choice) {
  return std::ranges::any_of(field.choices,
                             [&](const std::string& other) { return platform_text::equal(other, choice); });
}

// Adds the count under the key, the first count of a key keeping its value or text.
template <class Count>
void add(KeyedMap<Count>& merged, std::string_view key, const Count& held) {
  if (Count* into = merged.get(key)) {
    into->cards += held.cards;
  } else {
    merged.insert(key, held);
  }
}

template <class Count>
void most_held_first(std::vector<Count>& counts) {
  std::ranges::stable_sort(counts, [](const Count& a, const Count& b) { return a.cards > b.cards; });
}

}  // namespace

std::optional<MultiEdit> MultiEdit::from_value(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  MultiEdit edit;
  if (const auto* values = value.find("values")) {
    const auto* object = values->as_object();
    if (object == nullptr) return std::nullopt;
    for (const auto& [field, set] : *object) {
      // A null keeps its key without a value, so that clearing a field still counts as a change in
      // fields() and is_empty().
      edit.values.insert(field, set.is_null() ? std::nullopt : std::optional<json::Value>(set));
    }
  }
  if (const auto* added = value.find("added"); added && !read_texts(*added, edit.added)) return std::nullopt;
  if (const auto* removed = value.find("removed"); removed && !read_texts(*removed, edit.removed))
    return std::nullopt;
  return edit;
}

platform_text::KeyedSet<> MultiEdit::fields() const {
  platform_text::KeyedSet<> fields;
  for (const auto& entry : values) fields.insert(entry.key);
  for (const auto& [field, texts] : added) {
    if (!texts.empty()) fields.insert(field);
  }
  for (const auto& [field, texts] : removed) {
    if (!texts.empty()) fields.insert(field);
  }
  return fields;
}

// True exactly when fields() would be empty: a field listed under `added` with no texts does not
// count.
bool MultiEdit::is_empty() const {
  auto none = [](const auto& entries) {
    return std::ranges::all_of(entries, [](const auto& entry) { return entry.value.empty(); });
  };
  return values.empty() && none(added) && none(removed);
}

MultiEdit MultiEdit::of_family(std::string_view family, const CommonFields& common) const {
  return MultiEdit{in_family(values, family, common), in_family(added, family, common),
                   in_family(removed, family, common)};
}

CommonFields::CommonFields(const Families& families) {
  if (families.empty()) return;
  const auto& [first_family, first_fields] = families.front();
  for (const schema::Field& field : first_fields) {
    if (never_shared(field)) continue;
    // found[i] is the match in families[i]: one is added per family until one has none, so the
    // indexes line up once `everywhere` holds. The pointers lead into the caller's `families`,
    // which outlives this constructor.
    std::vector<const schema::Field*> found{&field};
    bool everywhere = true;
    for (std::size_t i = 1; i < families.size() && everywhere; ++i) {
      const auto& others = families[i].second;
      auto same = std::ranges::find_if(others, [&](const schema::Field& other) {
        return platform_text::equal(other.label, field.label) &&
               platform_text::equal(other.type_name, field.type_name);
      });
      if (same == others.end()) {
        everywhere = false;
      } else {
        found.push_back(&*same);
      }
    }
    if (!everywhere) continue;

    schema::Field shared = field;
    // A choice that some member lacks is dropped: Red, Green, Blue against Green, Black leaves
    // Green. With none left, no choice could be set in every family, so the field is not shared.
    if (field.kind() == schema::FieldType::Choice) {
      std::erase_if(shared.choices, [&](const std::string& choice) {
        return !std::ranges::all_of(found,
                                    [&](const schema::Field* member) { return offers(*member, choice); });
      });
      if (shared.choices.empty()) continue;
    }
    for (const schema::Field* member : found) shared.stars = std::min(shared.stars, member->stars);

    KeyedMap<std::string> by_family;
    for (std::size_t i = 0; i < families.size(); ++i) {
      if (!by_family.contains(families[i].first)) by_family.insert(families[i].first, found[i]->id);
    }
    // Has to precede the move of `shared` below, after which its id can no longer be relied on.
    members.insert(shared.id, std::move(by_family));
    fields.push_back(std::move(shared));
  }
}

bool CardsSummary::is_empty(std::string_view field) const {
  return !values.contains(field) && !items.contains(field);
}

bool CardsSummary::agrees(std::string_view field) const {
  return is_empty(field) || common(field).has_value();
}

// One distinct value is not enough, its cards must also reach `count`: a single value held by 2 of
// 3 cards gives nothing.
std::optional<json::Value> CardsSummary::common(std::string_view field) const {
  const auto* counts = values.get(field);
  if (counts == nullptr || counts->size() != 1 || counts->front().cards != count) return std::nullopt;
  return counts->front().value;
}

CardsSummary CardsSummary::of_common(const CommonFields& common) const {
  CardsSummary out;
  out.count = count;
  for (const auto& [shared, by_family] : common.members) {
    // Values merged by their canonical JSON, whose texts the map compares in NFC.
    KeyedMap<ValueCount> merged_values;
    KeyedMap<ItemCount> merged_items;
    // Equal values of different members add up: Red on 2 cards of one family and on 1 of another
    // becomes 3, which common() accepts when `count` is 3.
    for (const auto& [family, field] : by_family) {
      if (const auto* counts = values.get(field)) {
        for (const ValueCount& held : *counts) add(merged_values, json::canonical(held.value), held);
      }
      if (const auto* counts = items.get(field)) {
        for (const ItemCount& held : *counts) add(merged_items, held.text, held);
      }
    }
    std::vector<ValueCount> value_list;
    for (auto&& entry : merged_values) value_list.push_back(std::move(entry.value));
    std::vector<ItemCount> item_list;
    for (auto&& entry : merged_items) item_list.push_back(std::move(entry.value));
    // The sort is stable, so equal counts stay in the order in which the members brought them.
    most_held_first(value_list);
    most_held_first(item_list);
    // Empty lists are left out because is_empty() only tests whether the key is present.
    if (!value_list.empty()) out.values.insert(shared, std::move(value_list));
    if (!item_list.empty()) out.items.insert(shared, std::move(item_list));
  }
  return out;
}

}  // namespace quillex::model::multi_edit
