#pragma once

#include <cstdint>
#include <string>

namespace quillex::csv {

// Why a line, a value or the options of a column of a CSV file are refused.
struct CsvRefusalKind {
  // In the order in which they cross the exported interface.
  enum class Case {
    // A line with more cells than the header: the whole line.
    TooManyCells,
    // A value that does not read as its type.
    NotOfType,
    // An image whose path or address leads nowhere.
    ImageNotFound,
    // A file that is no image.
    NotAnImage,
    // Options in the brackets of the header that the type does not take, or that do not read.
    OptionRefused,
  };

  Case kind = Case::TooManyCells;
  // `NotOfType` only: the type as the lines name it, or "creation" for the cards' date of creation.
  std::string type_name;

  bool operator==(const CsvRefusalKind&) const = default;
};

struct CsvRefusal {
  // The CSV file, for a source of several.
  std::string file;
  // From 1; the header's line for options.
  std::uint64_t line = 0;
  // The column's label; empty for a whole line.
  std::string column;
  // What the cell held (the options' text for options).
  std::string text;
  CsvRefusalKind kind;
  // What the preview says of it, in the language of the source.
  std::string message;

  bool operator==(const CsvRefusal&) const = default;
};

}  // namespace quillex::csv
