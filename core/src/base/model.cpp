#include "base/model.hpp"

#include "json/json.hpp"

namespace quillex::base::model {

BaseFamily BaseFamily::from(const quillex::model::schema::Family& family) {
  return BaseFamily{
      .id = family.id,
      .name = family.name,
      .icon = family.icon,
      .color = family.color,
      .rank = family.rank,
      .display = json::canonical(json::Value(family.display.fields())),
  };
}

BaseField BaseField::from(const quillex::model::schema::Field& field) {
  return BaseField{
      .id = field.id,
      .family_id = field.family_id,
      .label = field.label,
      .type_name = field.type_name,
      .rank = field.rank,
      .role = field.role,
      .choices = field.choices,
      .trashed_at = field.trashed_at,
      .mandatory = field.mandatory,
      .default_text = field.default_text,
      .auto_complete = field.auto_complete,
      .stars = field.stars,
  };
}

store::sqlite::Result<std::optional<quillex::model::schema::Field>> field_of(store::CollectionStore& store,
                                                                             std::string_view field_id) {
  auto line = store.line("fields", field_id);
  if (!line) return std::unexpected(std::move(line.error()));
  if (!*line) return std::nullopt;
  return quillex::model::schema::Field::from_line(field_id, **line);
}

store::sqlite::Result<std::vector<quillex::model::schema::Field>> fields_of(
    store::CollectionStore& store, std::span<const std::string> field_ids) {
  std::vector<quillex::model::schema::Field> fields;
  for (const std::string& id : field_ids) {
    auto field = field_of(store, id);
    if (!field) return std::unexpected(std::move(field.error()));
    if (*field) fields.push_back(std::move(**field));
  }
  return fields;
}

}  // namespace quillex::base::model
