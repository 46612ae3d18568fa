/*
 * Turns schema records into the plain records the application receives, and reads fields from the
 * store by id. A read has three outcomes that callers keep apart: an error, no field, or a field.
 * Building the lines of a new collection works from the model's bytes alone and touches no store.
 */
#include "base/model.hpp"

#include "json/json.hpp"
#include "model/collection_model.hpp"
#include "model/tables.hpp"

namespace quillex::base::model {

// The display settings are flattened to JSON text, so the receiver needs no schema type to hold
// them.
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
  auto line = store.line(quillex::model::tables::fields, field_id);
  if (!line) return std::unexpected(std::move(line.error()));
  // The outer result tells whether the read worked, the inner optional whether there is a line;
  // only then is the line parsed.
  if (!*line) return std::nullopt;
  return quillex::model::schema::Field::from_line(field_id, **line);
}

std::expected<std::string, BaseProblem> collection_model_lines(
    std::string_view model, std::string_view at, std::string_view by, bool with_samples,
    const std::optional<std::vector<std::string>>& families) {
  const auto decoded = quillex::model::collection_model::CollectionModel::decode(model);
  if (!decoded) return std::unexpected(BaseProblem::refused("not a model of collection"));
  // No list and an empty list differ: without `families` this stays unset and no family is
  // filtered out, while an empty list gives a set that names none.
  std::optional<platform_text::KeyedSet<platform_text::Canonical>> chosen;
  if (families) {
    chosen.emplace();
    for (const std::string& family : *families) chosen->insert(family);
  }
  std::string out;
  decoded->lines(at, by, with_samples, chosen).write_canonical(std::nullopt, out);
  return out;
}

store::sqlite::Result<std::vector<quillex::model::schema::Field>> fields_of(
    store::CollectionStore& store, std::span<const std::string> field_ids) {
  std::vector<quillex::model::schema::Field> fields;
  for (const std::string& id : field_ids) {
    auto field = field_of(store, id);
    if (!field) return std::unexpected(std::move(field.error()));
    // Skipped ids leave no gap, so positions do not match those of `field_ids`: for a, x, b with
    // no line for x, the field of b is at index 1.
    if (*field) fields.push_back(std::move(**field));
  }
  return fields;
}

}  // namespace quillex::base::model
