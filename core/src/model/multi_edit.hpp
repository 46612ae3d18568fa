#pragma once

// Editing several chosen cards at once: the edit, the fields by which cards of several families are
// edited together, and what the chosen cards hold, counted by field.
//
//   auto edit = MultiEdit::from_value(value);        // {"values": {...}, "added": {...}, "removed": {...}}
//   CommonFields common(families_with_their_fields);  // the fields every family shares
//   MultiEdit in_b = edit->of_family("family-b", common);
//
// Ids, labels, type names and choices compare under canonical equivalence; every map and set keeps the
// order of first insertion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::multi_edit {

class CommonFields;

struct MultiEdit {
  // Field id to the value set on every chosen card; nothing empties the field.
  platform_text::KeyedMap<std::optional<json::Value>> values;
  // Field id to the element texts added to, or taken out of, a field that holds items.
  platform_text::KeyedMap<std::vector<std::string>> added;
  platform_text::KeyedMap<std::vector<std::string>> removed;

  // Nothing unless an object whose "values", "added" and "removed", each optional, are objects, the last
  // two of arrays of texts. Keys come in the order of the object (byte order); a key canonically equal to
  // an earlier one replaces its value in place.
  static std::optional<MultiEdit> from_value(const json::Value& value);

  // The fields the edit changes, each once: every key of `values` (emptying is a change), then the keys of
  // `added` and `removed` whose list is not empty.
  platform_text::KeyedSet<> fields() const;
  bool is_empty() const;
  // The edit in the family's own field ids; entries of fields not shared, or without a member in the
  // family, are left out. Order is kept.
  MultiEdit of_family(std::string_view family, const CommonFields& common) const;
};

// The fields that cards of several families share: a field of the first family that every other family
// also has with the same label and the same type.
class CommonFields {
 public:
  using Families = std::vector<std::pair<std::string, std::vector<schema::Field>>>;

  CommonFields() = default;
  // From the families in order, each with its fields in their order.
  explicit CommonFields(const Families& families);

  // The shared fields: copies of the first family's, in its order, with the choices every member offers
  // and the fewest stars of any member.
  std::vector<schema::Field> fields;
  // Shared field id (the first family's) to family id to that family's field id.
  platform_text::KeyedMap<platform_text::KeyedMap<std::string>> members;
};

struct ValueCount {
  json::Value value;
  std::int64_t cards = 0;
};

struct ItemCount {
  std::string text;
  std::int64_t cards = 0;
};

// What the chosen cards hold, by field, most held first.
struct CardsSummary {
  platform_text::KeyedMap<std::vector<ValueCount>> values;
  platform_text::KeyedMap<std::vector<ItemCount>> items;
  // How many card ids were asked about, known to the base or not.
  std::int64_t count = 0;

  // No chosen card holds anything in the field.
  bool is_empty(std::string_view field) const;
  // Every chosen card holds the same thing in the field (also when none holds anything).
  bool agrees(std::string_view field) const;
  // The value every chosen card holds in the field.
  std::optional<json::Value> common(std::string_view field) const;
  // The summary keyed by the shared fields, the counts of each shared field's members added together;
  // fields not shared are left out.
  CardsSummary of_common(const CommonFields& common) const;
};

}  // namespace quillex::model::multi_edit
