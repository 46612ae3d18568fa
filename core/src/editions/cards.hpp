#pragma once

// The cards of a fourth-edition base (one table per mask, one row per card, one column per field) counted
// and converted into the lines "cards", "values", "items" and "listMembers" of the new collection. The base
// is a private copy, opened read-only; every table and column name is quoted, every value bound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editions/project.hpp"
#include "import/reader.hpp"
#include "import/sqlite.hpp"
#include "model/lines.hpp"
#include "model/schema.hpp"

namespace quillex::import::quillex4::cards {

struct Census {
  // Mask name → the ids of its rows.
  platform_text::KeyedMap<std::set<std::int64_t>> tables;
  std::uint64_t trashed = 0;

  bool holds(std::string_view table, std::int64_t row) const;
  std::uint64_t cards() const;
};

struct MaskField {
  std::string db_name;
  // Stored text → its label, for choice fields.
  platform_text::KeyedMap<std::string> choices;
  model::schema::FieldType field_type = model::schema::FieldType::Text;
};

// The name of the image a card's image field shows: (mask, row, db_name) → name, or nothing.
using ImageOf = std::function<std::optional<std::string>(std::string_view, std::int64_t, std::string_view)>;

// "sample-<mask>-<row>".
std::string card_id(std::string_view mask, std::int64_t row);
// (name, mask) of each mask object of the project that has a name.
std::vector<std::pair<std::string, const json::Value*>> masks(const json::Value& project);
std::vector<MaskField> mask_fields(const json::Value& mask, const project::Labels& labels);

// A stored value read as text ("null" and SQL null are none), as a number (a "," read as "."), as a
// Julian day ("YYYY-MM-DD"), or as a whole-number flag.
std::optional<std::string> text_of(const sqlite::SqlValue& value);
std::optional<double> number_of(const sqlite::SqlValue& value);
std::optional<std::string> day_of(const sqlite::SqlValue& value);
bool is_true(const sqlite::SqlValue& value);

ImportResult<Census> census(const json::Value& project, const std::filesystem::path& base);
ImportResult<model::lines::LineState> lines(const json::Value& project, const std::filesystem::path& base,
                                            const project::Labels& labels, const std::string& at,
                                            const std::string& by, const ImageOf& image_of);

}  // namespace quillex::import::quillex4::cards
