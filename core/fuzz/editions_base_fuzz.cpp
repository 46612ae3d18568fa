// An older edition's SQLite base is outside input: a mask table whose cells hold the input's bytes, of any
// SQL type, in every kind of column (text, tags, choice, long text, number, price, date, checkbox, stars,
// image, loan and its two extra columns, the trash tag, the creation date), is counted and made into lines;
// input that begins with SQLite's header is read as a whole base file. Every path ends with lines or a
// refusal, never a crash or a hang, and the lines hold together: every value, element and list member
// belongs to a card that was made, and no more cards are made than the count says.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "editions/cards.hpp"
#include "json/reader.hpp"
#include "sqlite_cells.hpp"

namespace {

namespace fs = std::filesystem;
namespace cards = quillex::import::quillex4::cards;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "editions_base: %s\n", what);
  std::abort();
}

constexpr std::string_view project_text = R"({"mask_data_set": {"masks": [{"name": "book", "items": [
  {"reserved_class": "MaskItem_String_Data", "db_name": "Title"},
  {"reserved_class": "MaskItem_String_Data", "type_string_field": "1", "db_name": "Tags"},
  {"reserved_class": "MaskItem_String_Data", "type_string_field": "2", "db_name": "Kind",
   "list_values": "[a, b]", "list_values_map": [{"KEY": "a", "VAL": "Roman"}]},
  {"reserved_class": "MaskItem_String_Data", "type_string_field": "3", "db_name": "Notes"},
  {"reserved_class": "MaskItem_Number_Data", "db_name": "Pages"},
  {"reserved_class": "MaskItem_Price_Data", "db_name": "Price"},
  {"reserved_class": "MaskItem_Date_Data", "db_name": "Day"},
  {"reserved_class": "MaskItem_CheckBox_Data", "db_name": "Read"},
  {"reserved_class": "MaskItem_Star_Data", "db_name": "Stars"},
  {"reserved_class": "MaskItem_Image_Data", "db_name": "Cover"},
  {"reserved_class": "MaskItem_Loan_Data", "db_name": "Loan"}]}]}})";

constexpr const char* schema =
    "CREATE TABLE book (id, reserved_trash_tag, reserved_date_creation, title, tags, kind, notes, pages, "
    "price, day, read, stars, cover, loan, loan___2, loan___3)";

void fill(const fs::path& path, std::string_view bytes) {
  static constexpr quillex::fuzzing::Insert rows[] = {
      {"INSERT INTO book VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 16}};
  quillex::fuzzing::fill_file(path.c_str(), schema, rows, 4, bytes);
}

void check_lines(const quillex::model::lines::LineState& made, std::uint64_t counted) {
  const auto* made_cards = made.table("cards");
  if ((made_cards ? made_cards->size() : 0) > counted) fault("more cards than counted");
  for (const char* table : {"values", "items", "listMembers"}) {
    const auto* lines = made.table(table);
    if (lines == nullptr) continue;
    for (auto [id, line] : *lines) {
      const auto* card = line ? line->find("cardId") : nullptr;
      const auto* text = card ? card->as_string() : nullptr;
      if (!text || !made_cards || !made_cards->contains(*text)) fault("a line of no card");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const quillex::json::Value project = *quillex::json::decode(project_text);
  static const fs::path path =
      fs::temp_directory_path() / ("quillex-fuzz-editions-base-" + std::to_string(::getpid()));
  fs::remove(path);
  if (bytes.starts_with(std::string_view("SQLite format 3\0", 16))) {
    std::ofstream(path, std::ios::binary) << bytes;
  } else {
    fill(path, bytes);
  }
  const auto census = cards::census(project, path);
  const auto image_of = [](std::string_view, std::int64_t row,
                           std::string_view) -> std::optional<std::string> {
    if (row % 2 == 0) return std::nullopt;
    return std::string(64, 'a');
  };
  const auto lines = cards::lines(project, path, {}, "2026-01-01T00:00:00.000Z", "fuzz", image_of);
  if (census && lines) check_lines(*lines, census->cards());
  fs::remove(path);
  return 0;
}
