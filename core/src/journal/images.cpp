/*
 * Works out which image names a set of changed lines cites, and copies a window without the lines
 * that cite given names. Both jobs take one path: window_field_types lays the change's own field
 * types over the caller's, then cited_by_line picks the text of each line by its field's type.
 * Collecting every name mentioned ignores field types and walks the JSON of each line instead.
 */
#include "journal/images.hpp"

#include <algorithm>

#include "images/names.hpp"
#include "model/tables.hpp"

namespace quillex::journal::images {

std::optional<std::string> cited_by_line(std::string_view table, const json::Value& line,
                                         const FieldTypes& types) {
  std::string_view type;
  std::string_view member;
  if (table == model::tables::values) {
    type = "image";
    member = "value";
  } else if (table == model::tables::items) {
    type = "gallery";
    member = "text";
  } else {
    return std::nullopt;
  }
  const json::Value* field = line.find("fieldId");
  const std::string* field_id = field != nullptr ? field->as_string() : nullptr;
  if (field_id == nullptr) return std::nullopt;
  // Table and type must agree: a "values" line of a gallery field cites nothing, nor does a line
  // whose field the types do not hold.
  const std::string* field_type = types.get(*field_id);
  if (field_type == nullptr || *field_type != type) return std::nullopt;
  const json::Value* cited = line.find(member);
  const std::string* text = cited != nullptr ? cited->as_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return *text;
}

FieldTypes window_field_types(const model::lines::LineState& change, const FieldTypes& types) {
  FieldTypes overlaid = types;
  if (const auto* fields = change.table(model::tables::fields)) {
    for (const auto& [id, line] : *fields) {
      const json::Value* type = line->find("type");
      // Types other than "image" and "gallery" go in as well, so a field that the change turns
      // from image to text stops counting as an image field.
      if (type != nullptr && type->is_string()) overlaid.insert(id, *type->as_string());
    }
  }
  return overlaid;
}

std::vector<std::string> cited(const model::lines::LineState& change, const FieldTypes& base_types) {
  const FieldTypes types = window_field_types(change, base_types);
  std::vector<std::string> names;
  for (std::string_view table : {model::tables::values, model::tables::items}) {
    const auto* lines = change.table(table);
    if (lines == nullptr) continue;
    for (const auto& [id, line] : *lines) {
      auto cited = cited_by_line(table, *line, types);
      if (cited && quillex::images::is_name(*cited)) names.push_back(std::move(*cited));
    }
  }
  std::sort(names.begin(), names.end());
  // std::unique drops only neighbours that are equal, so the sort has to come first: b, a, b
  // becomes a, b, b and then a, b.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

model::lines::LineState without(const std::set<std::string>& names, const model::lines::LineState& window,
                                const FieldTypes& base_types) {
  model::lines::LineState kept = window;
  if (names.empty()) return kept;
  const FieldTypes types = window_field_types(window, base_types);
  for (std::string_view table : {model::tables::values, model::tables::items}) {
    const auto* lines = window.table(table);
    if (lines == nullptr) continue;
    for (const auto& [id, line] : *lines) {
      const auto text = cited_by_line(table, *line, types);
      // The loop walks `window` and removes from `kept`, so the table being walked never changes
      // under it.
      if (text && names.contains(*text)) kept.remove(table, id);
    }
  }
  return kept;
}

void names_in_value(const json::Value& value, std::set<std::string>& names) {
  if (const std::string* text = value.as_string()) {
    quillex::images::names_in(*text, names);
  } else if (const json::Array* items = value.as_array()) {
    for (const json::Value& item : *items) names_in_value(item, names);
  } else if (const json::Object* members = value.as_object()) {
    // Numbers, booleans and null match none of the three branches and add no name.
    for (const auto& [key, member] : *members) names_in_value(member, names);
  }
}

std::set<std::string> mentioned(const model::lines::LineState& window) {
  std::set<std::string> names;
  for (const auto& [table, lines] : window.tables) {
    for (const auto& [id, line] : lines) {
      if (line) names_in_value(*line, names);
    }
  }
  return names;
}

}  // namespace quillex::journal::images
