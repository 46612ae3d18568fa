#pragma once

// The typed header of a CSV file: one cell per column, a label and, between brackets at its end, the type
// word of either language and its options ("Année [nombre]", "Genre [choix: Roman; Policier]",
// "Note [note: 5]", "[création]").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/words.hpp"

namespace quillex::csv::header {

struct Column {
  // Trimmed; may be empty.
  std::string name;
  // None for a cell without type word.
  std::optional<words::Mark> mark;
  // A stars column's greatest number, 1 to 10.
  std::optional<std::int64_t> stars;
  // A choice column's choices, without empty or repeated ones.
  std::optional<std::vector<std::string>> choices;
  // The options as written when the type takes none or they do not read.
  std::optional<std::string> refused;

  bool operator==(const Column&) const = default;
};

// Never fails: a cell that is not a typed header is a plain column named by the whole trimmed cell.
Column parse(std::string_view cell);

// The header cell of a column: "<name> [<type word>]", "[<type word>]" for an empty name; a choice column
// lists its choices, a stars column its number of stars. No mark writes the text type's word.
std::string write(std::string_view name, std::optional<words::Mark> mark,
                  const std::vector<std::string>& choices, std::optional<std::int64_t> stars,
                  std::string_view language);

}  // namespace quillex::csv::header
