#include "journal/images.hpp"

#include <algorithm>

#include "images/names.hpp"
#include "model/tables.hpp"

namespace quillex::journal::images {

std::optional<std::string> image_cited_by_line(std::string_view table, const json::Value& line,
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
  const std::string* field_type = types.get(*field_id);
  if (field_type == nullptr || *field_type != type) return std::nullopt;
  const json::Value* cited = line.find(member);
  const std::string* text = cited != nullptr ? cited->as_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return *text;
}

FieldTypes field_types_with_change(const model::lines::LineState& change, const FieldTypes& types) {
  FieldTypes overlaid = types;
  if (const auto* fields = change.table(model::tables::fields)) {
    for (const auto& [id, line] : *fields) {
      const json::Value* type = line->find("type");
      if (type != nullptr && type->is_string()) overlaid.insert(id, *type->as_string());
    }
  }
  return overlaid;
}

std::vector<std::string> images_cited_by_change(const model::lines::LineState& change,
                                                const FieldTypes& types) {
  std::vector<std::string> names;
  for (std::string_view table : {model::tables::values, model::tables::items}) {
    const auto* lines = change.table(table);
    if (lines == nullptr) continue;
    for (const auto& [id, line] : *lines) {
      auto cited = image_cited_by_line(table, *line, types);
      if (cited && quillex::images::is_name(*cited)) names.push_back(std::move(*cited));
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace quillex::journal::images
