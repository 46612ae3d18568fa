/*
 * Reads fields from lines with their default text settled, and hashes fields and families for
 * unordered containers. Both hash operators feed one `Hasher` part by part, and it must treat as
 * equal whatever the core's comparison treats as equal.
 */
#include "QuillexCore/values/schema_values.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::core_services::FieldLine {

std::optional<model::schema::Field> read(std::string_view id, const json::Value& line) {
  auto field = model::schema::Field::from_line(id, line);
  if (!field) return std::nullopt;
  return settled(std::move(*field));
}

model::schema::Field settled(model::schema::Field field) {
  if (field.default_text && field.default_text->empty()) field.default_text.reset();
  return field;
}

}  // namespace quillex::core_services::FieldLine

namespace quillex::model::schema {

namespace {

// Combines hashes in order, as a hasher of several parts.
struct Hasher {
  std::size_t value = 0;
  // The running value is shifted into each step, so the same parts in another order generally give
  // another hash.
  void add(std::size_t part) { value ^= part + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2); }
  // Normalised first, so that "é" as one code point and as e with a combining accent hash alike.
  void add(const std::string& text) { add(std::hash<std::string>{}(platform_text::nfc(text))); }
  void add(const std::optional<std::string>& text) {
    // The presence flag separates an absent text from an empty one.
    add(std::size_t{text.has_value()});
    if (text) add(*text);
  }
  void add(const std::vector<std::string>& texts) {
    // The length goes in first, so the end of a list is not confused with the parts that follow
    // it.
    add(texts.size());
    for (const std::string& text : texts) add(text);
  }
  // 0.0 and -0.0 compare equal, so both add 0.
  void add_rank(double rank) { add(rank == 0 ? std::size_t{0} : std::hash<double>{}(rank)); }
};

}  // namespace

}  // namespace quillex::model::schema

std::size_t std::hash<quillex::model::schema::Field>::operator()(
    const quillex::model::schema::Field& field) const {
  quillex::model::schema::Hasher hasher;
  hasher.add(field.id);
  hasher.add(field.family_id);
  hasher.add(field.label);
  hasher.add(field.type_name);
  hasher.add_rank(field.rank);
  hasher.add(field.role);
  hasher.add(field.choices);
  hasher.add(field.trashed_at);
  hasher.add(std::size_t{field.mandatory});
  hasher.add(field.default_text);
  hasher.add(std::size_t{field.auto_complete});
  hasher.add(static_cast<std::size_t>(field.stars));
  return hasher.value;
}

std::size_t std::hash<quillex::model::schema::Family>::operator()(
    const quillex::model::schema::Family& family) const {
  quillex::model::schema::Hasher hasher;
  hasher.add(family.id);
  hasher.add(family.name);
  hasher.add(family.icon);
  hasher.add(family.color);
  hasher.add(family.category);
  hasher.add_rank(family.rank);
  return hasher.value;
}
