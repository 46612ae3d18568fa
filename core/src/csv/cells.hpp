#pragma once

// One cell of a CSV file and the value of one card's field, in both directions: what the export writes for
// a field reads back as the same value, for every field type. Texts a spreadsheet would run as a formula
// get an apostrophe on the way out and lose it on the way in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instant/zone.hpp"
#include "json/value.hpp"
#include "model/conversion.hpp"
#include "model/schema.hpp"

namespace quillex::csv::cells {

using model::conversion::FieldContent;
using model::schema::FieldType;

struct WriteContext {
  zone::Zone zone = zone::Zone::system();
  // For the words of a checkbox.
  std::string language;
  // The path of an image's copy beside the file, or none when it was not copied.
  std::function<std::optional<std::string>(std::string_view name)> image_path;
  // The decimal mark of numbers.
  char decimal = '.';
};

struct Cell {
  enum class Kind {
    // Nothing to keep.
    Empty,
    // `value`: a text, a number, a boolean or an object.
    Value,
    // `texts`: the field's items (tags).
    Items,
    // `texts`: image references as written (relative paths, absolute paths, web addresses).
    Images,
    // Does not read as its type.
    Refused,
  };

  Kind kind = Kind::Empty;
  json::Value value;
  std::vector<std::string> texts;

  bool operator==(const Cell&) const = default;
};

// The text of a cell before the record's quoting. Never fails: a value that does not suit its type is
// written as its display text, or as an empty cell for the number types.
std::string write(FieldType type, const FieldContent& stored, const WriteContext& context);

// What a cell keeps for a field of the type; `stars` is the field's greatest number of stars, `zone` the
// one in which an instant without offset is read.
Cell read(std::string_view text, FieldType type, std::int64_t stars, const zone::Zone& zone);
// As `read`; a text kept as it stands is taken into the value without a copy. Any other cell is left as it
// was.
Cell read(std::string&& text, FieldType type, std::int64_t stars, const zone::Zone& zone);

// "YYYY-MM-DDTHH:MM:SS[.mmm]±HH:MM" in the zone; milliseconds only when not 0.
std::string instant_text(std::int64_t milliseconds, const zone::Zone& zone);
std::string instant_text(std::int64_t milliseconds, zone::Offsets& offsets);
// The texts of `instant_text` for instants that mostly come a few milliseconds apart, as the cards made
// together do: what stands before and after the milliseconds is made once for each second.
class InstantTexts {
 public:
  explicit InstantTexts(zone::Zone zone) : offsets_(zone) {}
  // `instant_text(milliseconds)` into `out`, in place of what it held.
  void write(std::int64_t milliseconds, std::string& out);
  // The same of a stored instant's text ("YYYY-MM-DDTHH:MM:SS.mmmZ"); `out` emptied and false when it is
  // none. A text of the second read last is not read again: its milliseconds are its last digits.
  bool write(std::string_view stored, std::string& out);

 private:
  zone::Offsets offsets_;
  std::optional<std::int64_t> second_;
  // "YYYY-MM-DDTHH:MM:SS" and "±HH:MM" of that second.
  std::string second_text_;
  std::string offset_text_;
  // The stored text of `second_` up to its milliseconds ("YYYY-MM-DDTHH:MM:SS."), when it came from one.
  std::string stored_second_;
};
// An instant typed with a day (YYYY-MM-DD or D/M/YYYY), optionally a time ("T" or a space before it) and an
// offset ("Z", "+01:00", "-0500"); without offset the time is read in the zone; a day alone is midnight UTC.
std::optional<std::int64_t> instant_of(std::string_view text, const zone::Zone& zone);

// Whether the first character after any leading apostrophes is "=", "+", "-", "@", a tab or a CR.
bool needs_guard(std::string_view text);
std::string guarded(std::string_view text);
std::string unguarded(std::string_view text);

}  // namespace quillex::csv::cells
