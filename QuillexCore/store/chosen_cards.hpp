#pragma once

// Several cards chosen together: what they hold, counted by field, and one edit applied to all of them.
//
//   auto chosen = store.chosen(cards);
//   if (auto value = chosen.summary.common(field)) show(*value);
//   MultiEdit edit;
//   edit.values[field] = std::nullopt;   // empties the field on every card
//   store.edit_cards(edit, cards, at, device);

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuillexCore/values/json_value.hpp"
#include "model/schema.hpp"

namespace quillex::core_services {

struct CardsSummary {
  struct ValueCount {
    JSONValue value;
    std::int64_t cards = 0;
    bool operator==(const ValueCount&) const = default;
  };
  struct ItemCount {
    std::string text;
    std::int64_t cards = 0;
    bool operator==(const ItemCount&) const = default;
  };

  std::int64_t count = 0;
  // Only the fields in which some chosen card holds something, in the core's order.
  std::map<std::string, std::vector<ValueCount>> values;
  std::map<std::string, std::vector<ItemCount>> items;

  // The one value every chosen card holds in the field; nothing when they differ or some lack it.
  std::optional<JSONValue> common(const std::string& field) const;
  // No chosen card holds anything in the field.
  bool is_empty(const std::string& field) const;
  // The chosen cards hold the same value, or all nothing; never for a field with items.
  bool agrees(const std::string& field) const;

  bool operator==(const CardsSummary&) const = default;
};

struct ChosenCards {
  std::vector<std::string> families;
  CardsSummary summary;
  // The fields by which cards of several families are edited together; nothing when the core gives none.
  std::optional<std::vector<model::schema::Field>> common;
};

struct MultiEdit {
  // Field id → the value to put in every chosen card; nothing empties the field.
  std::map<std::string, std::optional<JSONValue>> values;
  std::map<std::string, std::vector<std::string>> added;
  std::map<std::string, std::vector<std::string>> removed;

  // Nothing to change: no value, and every list of texts empty.
  bool is_empty() const;
  // The keys of the values, and of the lists that are not empty.
  std::set<std::string> fields() const;
  // {"values", "added", "removed"}, each always there; an emptied field is null.
  JSONValue json() const;

  bool operator==(const MultiEdit&) const = default;
};

}  // namespace quillex::core_services
