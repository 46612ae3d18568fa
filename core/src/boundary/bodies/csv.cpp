/*
 * Carries the CSV export across the boundary: requests and separators are lifted into the csv
 * module's types, and its answers or problems are turned back into the interface's.
 */
#include "boundary/generated/bodies.hpp"
#include "boundary/service_values.hpp"
#include "csv/export.hpp"

namespace quillex::boundary::bodies {

namespace {

// Tab leaves the switch and returns below, so each path returns a value and a number outside the
// enumeration also ends as Tab.
csv::CsvSeparator lifted(CsvSeparator separator) {
  switch (separator) {
    case CsvSeparator::Semicolon:
      return csv::CsvSeparator::Semicolon;
    case CsvSeparator::Comma:
      return csv::CsvSeparator::Comma;
    case CsvSeparator::Tab:
      break;
  }
  return csv::CsvSeparator::Tab;
}

}  // namespace

std::expected<CsvWritten, wire::ArchiveProblem> csv_write(
    CsvWriteRequest request, std::shared_ptr<services::ArchiveWriteSource> source) {
  // The braces fill the core's request by position, so their order must follow its fields. The
  // source is dereferenced and must not be null.
  auto written =
      csv::csv_write({std::move(request.destination), std::move(request.name), std::move(request.base),
                      lifted(request.separator), std::move(request.language)},
                     *source);
  if (!written) return std::unexpected(service_values::to_wire(written.error()));
  return CsvWritten{std::move(written->folder), written->families, written->cards, written->images,
                    std::move(written->images_missing)};
}

CsvSeparator csv_default_separator(std::optional<std::string> list_separator, std::string decimal_separator) {
  // A missing list separator stays nullopt, while an empty string is passed as a value. The view
  // refers to the parameter, alive until the return.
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

std::string csv_scratch_folder(std::string destination, std::string collection) {
  return csv::csv_scratch_folder(destination, collection);
}

}  // namespace quillex::boundary::bodies
