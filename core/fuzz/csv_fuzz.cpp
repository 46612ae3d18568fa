// The CSV reader on outside bytes: decoding, records, the header, every cell as every type and the family
// a file gives must end with a value, never a crash or a hang; records written back read as the same cells;
// and a folder source's cells reach no file outside the folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "csv/cells.hpp"
#include "csv/header.hpp"
#include "csv/import.hpp"
#include "csv/records.hpp"
#include "csv/text.hpp"

namespace {

using namespace quillex::csv;

struct NamesOnly : quillex::boundary::ImportPlatform {
  bool may_be_an_image(std::string_view name) override { return name.ends_with(".jpg"); }
};

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "csv: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = text::decode(bytes);
  const char separator = records::separator_of(text);
  const auto read = records::parse(text, separator);

  std::string written;
  for (const records::Record& record : read) records::write_record(record.cells, separator, written);
  const auto again = records::parse(written, separator);
  if (again.size() != read.size()) fault("records written back are not as many");
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (again[i].cells != read[i].cells) fault("a record written back reads otherwise");
  }

  // Cut where the first part's records end at a line end, the parts read on their own give the records of
  // the whole, as the export's read-back counts a file block by block.
  const std::size_t cut = size == 0 ? 0 : text.size() * data[size - 1] / 255;
  records::RecordReader first(std::string_view(text).substr(0, cut), separator);
  std::vector<std::vector<std::string>> parts;
  for (records::Record record; first.next(record);) parts.push_back(record.cells);
  if (first.ends_at_line_end()) {
    records::RecordReader second(std::string_view(text).substr(cut), separator);
    for (records::Record record; second.next(record);) parts.push_back(record.cells);
    if (parts.size() != read.size()) fault("parts cut at a record's end give other records");
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (parts[i] != read[i].cells) fault("a part cut at a record's end reads otherwise");
    }
  }

  // The ends the opening's first pass finds without reading cells cut the text into pieces that read as
  // the whole does: a wrong end would split or join the records the import's parts take.
  std::vector<std::vector<std::string>> pieces;
  records::RecordEnds ends(text, separator, {});
  for (records::RecordReader::Place start = ends.place(); ends.next(); start = ends.place()) {
    records::RecordReader piece(std::string_view(text).substr(0, ends.place().at), separator, start);
    for (records::Record record; piece.next(record);) pieces.push_back(record.cells);
  }
  if (ends.place().at != text.size()) fault("the record ends stop short of the text's end");
  if (pieces.size() != read.size()) fault("the pieces between record ends give other records");
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (pieces[i] != read[i].cells) fault("a piece between record ends reads otherwise");
  }

  const quillex::zone::Zone zone = quillex::zone::Zone::fixed(3600);
  for (std::size_t r = 0; r < read.size() && r < 4; ++r) {
    for (const std::string& cell : read[r].cells) {
      header::parse(cell);
      if (elements::split(elements::join(elements::split(cell), ";")) != elements::split(cell)) {
        fault("elements joined and split again differ");
      }
      for (std::size_t type = 0; type < quillex::model::schema::FieldType::kCount; ++type) {
        cells::read(cell, static_cast<quillex::model::schema::FieldType::Value>(type), 5, zone);
      }
    }
  }

  NamesOnly platform;
  import::ReadingContext context;
  context.zone = zone;
  context.language = "en";
  context.platform = &platform;
  // A folder source reads nothing outside its folder: with no folder, no file of this disk is an image.
  context.origin.folder = "/nonexistent-csv-fuzz";
  context.origin.confined = true;
  import::read_family(context, "fuzz.csv", std::string(bytes));
  for (const import::ImageSource& image : context.images) {
    if (image.kind != import::ImageSource::Kind::Address) fault("an image outside the folder was taken");
  }
  return 0;
}
