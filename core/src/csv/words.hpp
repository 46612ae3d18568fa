#pragma once

// The words the core writes into CSV files and into the preview of an import, from the interface string
// tables compiled into the core ("strings/fr.json", "strings/en.json": one object from dotted key to text
// per language). French is the table of a language beginning with "fr", English that of every other.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "csv/refusal.hpp"
#include "foundation/placeholders.hpp"
#include "json/value.hpp"
#include "model/schema.hpp"

namespace quillex::csv::words {

using model::schema::FieldType;

struct Tables {
  json::Object french;
  json::Object english;
};

// The two tables, read once at first use (other threads wait) and kept for the process. A document
// that is not a JSON object stops the core.
const Tables& tables();

// The text under the key in the language. A key that is missing, or whose value is not a text, stops the
// core.
const std::string& text(std::string_view key, std::string_view language);
// The text with each "{name}" of the pairs replaced by its value, in one pass: a value holding a place
// stays as it is.
std::string filled(std::string_view key, std::string_view language, std::initializer_list<PlaceValue> values);

// "fieldType.<type>": "Nombre", "Date and time".
const std::string& type_label(FieldType type, std::string_view language);
// The label in lower case, the word of a header: "nombre", "date and time".
std::string type_name(FieldType type, std::string_view language);
const std::string& checked(std::string_view language);
const std::string& unchecked(std::string_view language);
// The type word of the column of the cards' creation.
const std::string& creation(std::string_view language);
// A count as a reader of the language writes it, its thousands grouped: "16,385", "16 385" (with a narrow
// no-break space in French).
std::string count(std::uint64_t value, std::string_view language);
// The name given to a column without label: "Column 3".
std::string column(std::uint64_t number, std::string_view language);

// What a type word of a header stands for: a field type, or (no type) the column of the cards' creation.
struct Mark {
  std::optional<FieldType> type;

  bool is_creation() const { return !type; }
  bool operator==(const Mark&) const = default;
};

// The mark of a type word of either language, compared squeezed; none for any other word.
std::optional<Mark> mark(std::string_view word);
// Folded without case or accents, every white space removed.
std::string squeezed(std::string_view text);

// What the preview says of a refusal, naming its file when `with_file`.
std::string refusal(const CsvRefusal& refusal, bool with_file, std::string_view language);

}  // namespace quillex::csv::words
