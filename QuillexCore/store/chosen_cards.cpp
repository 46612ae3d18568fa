/*
 * Answers questions about the counted contents of several cards, and turns one edit of them into
 * the JSON object of its three parts.
 */
#include "QuillexCore/store/chosen_cards.hpp"

namespace quillex::core_services {

namespace {

JSONValue texts(const std::vector<std::string>& items) {
  return JSONValue::Array(items.begin(), items.end());
}

}  // namespace

std::optional<JSONValue> CardsSummary::common(const std::string& field) const {
  const auto it = values.find(field);
  // A single value is not enough, since cards lacking the field are not listed: with `count` 3 and
  // one value held by 2 cards, the third holds nothing and there is no common value.
  if (it == values.end() || it->second.size() != 1 || it->second[0].cards != count) return std::nullopt;
  return it->second[0].value;
}

bool CardsSummary::is_empty(const std::string& field) const {
  return !values.contains(field) && !items.contains(field);
}

bool CardsSummary::agrees(const std::string& field) const {
  if (values.contains(field)) return common(field).has_value();
  return !items.contains(field);
}

bool MultiEdit::is_empty() const { return fields().empty(); }

std::set<std::string> MultiEdit::fields() const {
  std::set<std::string> out;
  // A value of nothing still names its field, because emptying is a change; an empty list of texts
  // below changes nothing and is passed over.
  for (const auto& [field, value] : values) out.insert(field);
  for (const auto* lists : {&added, &removed}) {
    for (const auto& [field, items] : *lists) {
      if (!items.empty()) out.insert(field);
    }
  }
  return out;
}

JSONValue MultiEdit::json() const {
  JSONValue::Object set_values, added_texts, removed_texts;
  for (const auto& [field, value] : values) set_values.set(field, value ? *value : JSONValue());
  for (const auto& [field, items] : added) added_texts.set(field, texts(items));
  for (const auto& [field, items] : removed) removed_texts.set(field, texts(items));
  JSONValue::Object edit;
  edit.set("values", std::move(set_values));
  edit.set("added", std::move(added_texts));
  edit.set("removed", std::move(removed_texts));
  return edit;
}

}  // namespace quillex::core_services
