#pragma once

// Families and fields as the windows hold them: the core's values, read from a line by the core's reader,
// except that a field's default text is never empty (an empty "default" means none, so a new card gets
// nothing), and hashed as the core compares them: texts under canonical equivalence, ranks as numbers.
//
//   if (auto field = FieldLine::read(id, line)) shown.push_back(*field);
//   if (fields != model.fields) notify();

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "json/value.hpp"
#include "model/schema.hpp"

namespace quillex::core_services::FieldLine {

// The field of a line, nothing unless it is an object with texts "familyId", "label" and "type".
std::optional<model::schema::Field> read(std::string_view id, const json::Value& line);
// The field with an empty default text taken as none.
model::schema::Field settled(model::schema::Field field);

}  // namespace quillex::core_services::FieldLine

template <>
struct std::hash<quillex::model::schema::Field> {
  std::size_t operator()(const quillex::model::schema::Field& field) const;
};

template <>
struct std::hash<quillex::model::schema::Family> {
  // The view settings are left out: families equal in all else hash alike.
  std::size_t operator()(const quillex::model::schema::Family& family) const;
};
