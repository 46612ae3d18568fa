#include "boundary/generated/bodies.hpp"
#include "csv/export.hpp"

namespace quillex::boundary::bodies {

CsvSeparator csv_default_separator(std::optional<std::string> list_separator, std::string decimal_separator) {
  const std::optional<std::string_view> list =
      list_separator ? std::optional<std::string_view>(*list_separator) : std::nullopt;
  switch (csv::csv_default_separator(list, decimal_separator)) {
    case csv::CsvSeparator::Semicolon:
      return CsvSeparator::Semicolon;
    case csv::CsvSeparator::Comma:
      return CsvSeparator::Comma;
    case csv::CsvSeparator::Tab:
      break;
  }
  return CsvSeparator::Tab;
}

std::string csv_folder_name(std::string collection) { return csv::csv_folder_name(collection); }

}  // namespace quillex::boundary::bodies
