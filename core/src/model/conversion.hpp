#pragma once

// What a card's field holds, and reading it as another field type.
//
//   FieldContent cell = FieldContent::value("1 234,50 €");
//   if (auto price = convert(cell, FieldType::Text, FieldType::Price)) store(*price);   // 1234.5
//
// Pure functions: a content that cannot be read as the target gives nothing, and the caller decides what
// follows. Every number produced is finite. Texts are compared under canonical equivalence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "model/schema.hpp"

namespace quillex::model::conversion {

using schema::FieldType;

// What one field of one card holds: one JSON value (a "values" line), or the texts of its elements
// (fields of types "tags" and "gallery", "items" lines).
class FieldContent {
 public:
  using Items = std::vector<std::string>;

  static FieldContent value(json::Value value);
  static FieldContent items(Items items);

  const json::Value* as_value() const { return std::get_if<json::Value>(&data_); }
  const Items* as_items() const { return std::get_if<Items>(&data_); }

  // Values as `json::same` compares them; items text by text in order; a value never equals items.
  friend bool operator==(const FieldContent& a, const FieldContent& b);

 private:
  FieldContent() = default;

  std::variant<json::Value, Items> data_;
};

// The content read as the target type, or nothing when it cannot be. The same type gives the content.
std::optional<FieldContent> convert(const FieldContent& content, FieldType from, FieldType to);

// The content as one trimmed, non-empty text: items joined by ", ", true as "Oui", other values by their
// display text. Images and galleries have no text.
std::optional<std::string> text(const FieldContent& content, FieldType type);

// A JSON number as it is; a boolean has none; anything else through its text and `number_of_text`.
std::optional<double> number(const FieldContent& content, FieldType type);

// A number as a person types it: white space (no-break spaces included), "€" and "$" ignored, a decimal
// comma read as a point; the rest must be a plain ASCII number with a finite value.
std::optional<double> number_of_text(std::string_view text);

// The day of a text value: an instant's own day for "dateTime", a day text, or day/month/year with "/",
// "." or "-" between them and a four-character year.
std::optional<std::string> date(const FieldContent& content, FieldType type);

// Whether the text is a day text (YYYY-MM-DD, "-" before a negative year) that names a real day.
bool is_date(std::string_view text);

// YYYY-MM-DD from numbers: the year on four digits, month and day on two, more digits kept, a negative
// number "-" and its magnitude on one digit fewer.
std::string formatted_day(std::int64_t year, std::int64_t month, std::int64_t day);

// The day a value stands for, for the statistics; nothing for a day before year 0. A "date" value shaped
// like a day is taken as it is.
std::optional<std::string> day_of(const FieldContent& content, FieldType type);

// The non-empty pieces of the text between any of the separator scalars.
std::vector<std::string> split_on(std::string_view text, std::u32string_view separators);

// The texts that the statistics count of a content: its elements, the tags a text would give, or its
// one text.
std::vector<std::string> content_texts(const FieldContent& content, FieldType type);

}  // namespace quillex::model::conversion
