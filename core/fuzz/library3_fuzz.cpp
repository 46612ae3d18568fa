// A Delicious Library 3 store is outside input. Its values go through the HTML, price, list and date
// readers, and a store whose cells hold those bytes, of any SQL type, is read and made into lines; input
// that begins with SQLite's header is read as a whole store file. Every path must end with a value or a
// refusal, never a crash or a hang, and the lines must hold together: every card of a family made, every
// value and list member of a card made.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "library3/lines.hpp"
#include "library3/mapping.hpp"
#include "library3/read.hpp"
#include "library3/values.hpp"
#include "platform_text/paths.hpp"
#include "sqlite_cells.hpp"

namespace {

using namespace quillex::import::delicious;
namespace fs = std::filesystem;

// The abort is what libFuzzer sees as a crash, so a broken rule is reported with its input just as
// a memory error would be.
[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "library3: %s\n", what);
  std::abort();
}

// Several fields share a column so that one cell meets several readers: ZTITLE is read as text and
// tags, ZA as number and price, ZB as date, stars and checkbox.
constexpr const char* mapping_text = R"({
  "kinds": [{"type": "Book", "id": "books", "name": {"en": "Books"}, "icon": "book"}],
  "other": {"icon": "box"},
  "fields": [
    {"code": "t", "from": "ZTITLE", "type": "text", "label": {"en": "T"}, "role": "title"},
    {"code": "g", "from": "ZTITLE", "type": "tags", "label": {"en": "G"}},
    {"code": "n", "from": "ZA", "type": "number", "label": {"en": "N"}},
    {"code": "p", "from": "ZA", "type": "price", "label": {"en": "P"}},
    {"code": "d", "from": "ZB", "type": "date", "label": {"en": "D"}},
    {"code": "s", "from": "ZB", "type": "stars", "label": {"en": "S"}},
    {"code": "c", "from": "ZB", "type": "checkbox", "label": {"en": "C"}},
    {"code": "y", "from": "synopsis", "type": "longText", "label": {"en": "Y"}},
    {"code": "u", "from": "userSynopsis", "type": "longText", "label": {"en": "U"}},
    {"code": "l", "from": "loan", "type": "loan", "label": {"en": "L"}},
    {"code": "w", "from": "wishlist", "type": "checkbox", "label": {"en": "W"}}]})";

// The columns declare no type, so SQLite gives them no affinity and a bound integer, real, text or
// blob is stored as it came. The entity numbers 2 and 8 recur in the name and columns of
// Z_2INCLUDEDSHELVES.
constexpr const char* schema = R"(
CREATE TABLE Z_PRIMARYKEY (Z_ENT, Z_NAME);
INSERT INTO Z_PRIMARYKEY VALUES (2, 'PhysicalMedium'), (3, 'WishlistMedium'), (5, 'Synopsis'), (8, 'YourShelf');
CREATE TABLE ZABSTRACTMEDIUM (Z_PK, Z_ENT, ZTYPE, ZCREATIONDATE, ZCOVERIMAGEDATAHOLDER, ZUSERSYNOPSIS, ZTITLE, ZA, ZB);
CREATE TABLE ZABSTRACTSYNOPSIS (Z_PK, Z_ENT, ZCONCEPTUALMEDIUM, ZORDER, ZHTMLSTRING);
CREATE TABLE ZSHELF (Z_PK, Z_ENT, ZNAME, ZFIRSTNAME, ZLASTNAME, ZPREDICATESTRING, ZORDER);
CREATE TABLE ZLOAN (ZPHYSICALMEDIUM, ZBORROWER, ZDUEDATE);
CREATE TABLE Z_2INCLUDEDSHELVES (Z_2INCLUDEDMEDIA, Z_8INCLUDEDSHELVES);
)";

void fill(const fs::path& path, std::string_view bytes) {
  // Each number is the count of placeholders in its statement and must equal the table's columns
  // in the schema: SQLite refuses an INSERT with too few or too many values.
  static constexpr quillex::fuzzing::Insert tables[] = {
      {"INSERT INTO ZABSTRACTMEDIUM VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", 9},
      {"INSERT INTO ZABSTRACTSYNOPSIS VALUES (?, ?, ?, ?, ?)", 5},
      {"INSERT INTO ZSHELF VALUES (?, ?, ?, ?, ?, ?, ?)", 7},
      {"INSERT INTO ZLOAN VALUES (?, ?, ?)", 3},
      {"INSERT INTO Z_2INCLUDEDSHELVES VALUES (?, ?)", 2},
  };
  quillex::fuzzing::fill_file(path.c_str(), schema, tables, 3, bytes);
}

// A missing table is accepted by itself, but a card without a families table, or a line without a
// cards table, is a fault.
void check_lines(const quillex::import::SourceLines& made) {
  const auto* families =
      made.model.contains("families") ? made.model.find("families")->second.as_object() : nullptr;
  const auto* cards = made.cards.contains("cards") ? made.cards.find("cards")->second.as_object() : nullptr;
  if (cards) {
    for (const auto& [id, card] : *cards) {
      if (!families || !families->contains(*card.find("familyId")->as_string())) fault("a card of no family");
    }
  }
  for (const char* table : {"values", "items", "listMembers"}) {
    if (!made.cards.contains(table)) continue;
    for (const auto& [id, line] : *made.cards.find(table)->second.as_object()) {
      if (!cards || !cards->contains(*line.find("cardId")->as_string())) fault("a line of no card");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = quillex::platform_text::utf8_lossy_text(bytes);
  values::plain_text(text);
  values::elements(text);
  // No price at all is a valid answer; only an infinite or NaN one is a fault.
  if (const auto price = values::price(text); price && !std::isfinite(*price))
    fault("a price that is no number");
  // Starting from zero settles the bytes a short input leaves out: three bytes of input fill the
  // first three of the double and the other five stay zero. Longer input can give any bit pattern,
  // NaN and infinities included.
  double seconds = 0;
  std::memcpy(&seconds, bytes.data(), std::min(bytes.size(), sizeof seconds));
  if (values::day(0, seconds).size() < 10) fault("a day too short");

  // Parsed once and shared by every run of the process, so an edit to mapping_text must keep it
  // acceptable to the parser.
  static const auto mapping = *mapping::Mapping::parse(mapping_text);
  // The process id keeps fuzzers running side by side off each other's file.
  static const fs::path path =
      fs::temp_directory_path() / ("quillex-fuzz-library3-" + std::to_string(getpid()));
  // A run ended by fault() never reaches the removal at the end, and a later process may get the
  // same id.
  fs::remove(path);
  // The explicit 16 takes in the header's closing NUL, which a view built from the literal alone
  // would drop.
  if (bytes.starts_with(std::string_view("SQLite format 3\0", 16))) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the store is opened.
    std::ofstream(path, std::ios::binary) << bytes;
  } else {
    fill(path, bytes);
  }
  if (auto library = read::Read::of(path, mapping)) {
    check_lines(lines::lines(*library, mapping, {{1, "cover"}}, "en", 0, "2026-01-01T00:00:00.000Z", "fuzz"));
  }
  fs::remove(path);
  return 0;
}
