#pragma once

// How lines sit in a collection base: the lines of "cards", "values", "items" and "listMembers" split into
// the column tables, every other line kept whole in `line`, and the conversions between JSON and SQL values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "store/sqlite.hpp"

namespace quillex::store {

// Deeper lines are refused: no batch carries them.
inline constexpr std::size_t max_line_depth = 509;

// What restricts a row reader: the text after " WHERE " (empty: every row) and the values bound to its
// placeholders. The clause is always one of the store's own fixed texts.
struct Condition {
  std::string clause;
  std::vector<sqlite::Value> params;
};

// A card that the base stores: its number when it has rows in the column tables, and its identifier.
struct StoredCard {
  std::optional<std::int64_t> number;
  std::string id;

  friend bool operator==(const StoredCard&, const StoredCard&) = default;
};

// A value or element line of a card as a walk that looks only at what cards hold sees it: a value line's
// value, an element line's text and rank. Its texts are valid until the visit returns.
struct FieldLine {
  enum class Kind { value, element };
  Kind kind = Kind::value;
  std::string_view card;
  std::string_view field;
  // A value line's value, which the visit may take.
  json::Value* value = nullptr;
  // An element line's text, and its rank: 0 when it holds no number there.
  std::string_view text;
  double rank = 0;
  // The numbers of the card and of the field in the base, when the line was read from its columns.
  std::int64_t card_number = 0;
  std::int64_t field_number = 0;
};
using FieldLineVisit = std::function<void(FieldLine&)>;
// The same, for a walk that may stop: false stops it.
using FieldLineWalk = std::function<bool(FieldLine&)>;

// `visit` with the line when it is a value line ("values", with texts under "cardId" and "fieldId" and a
// "value") or an element line ("items", with texts under "cardId", "fieldId" and "text"); nothing for any
// other line.
void visit_field_line(std::string_view table, const json::Value& line, const FieldLineVisit& visit);

// A card line as a walk that sorts cards sees it: its family and its creation instant when they are texts,
// and whether it holds a text under "trashedAt".
struct CardHead {
  std::string_view id;
  std::optional<std::string_view> family;
  std::optional<std::string_view> created;
  bool trashed = false;
  // The card's number in the base, when the head was read from its columns.
  std::int64_t number = 0;
};
using CardHeadVisit = std::function<void(const CardHead&)>;

// `visit` with the head of a line of "cards"; nothing for any other line.
void visit_card_head(std::string_view table, std::string_view id, const json::Value& line,
                     const CardHeadVisit& visit);

// A JSON value as `val` stores it, and whether it is stored as JSON text (`j`): a number as a REAL, a
// string as itself, anything else as its canonical JSON.
std::pair<sqlite::Value, bool> stored(const json::Value& value);
// Back from a stored value; what cannot be read as a value reads as null.
json::Value value_of(const sqlite::Value& value, bool j);
// The same of a row's value column and its `j` column, read in place.
json::Value value_of(const sqlite::RowView& row, int value, int j);

// A row's value column and its `j` column as they stand, no value made: valid while the row is.
struct StoredValue {
  enum class Kind { null, number, text, json };
  Kind kind = Kind::null;
  // A finite number; an integer column is read as a double.
  double number = 0;
  // The text of `text` and of `json` (a value's canonical JSON).
  std::string_view text;

  static StoredValue of(const sqlite::RowView& row, int value, int j) {
    StoredValue stored;
    stored.read(row, value, j);
    return stored;
  }
  // `of` in place, for a walk that keeps one value for its rows rather than copying one in a row.
  void read(const sqlite::RowView& row, int value, int j);
  // The same of the value column's cell as read, and whether the `j` column holds 1.
  void read(const sqlite::RowView::Cell& value, bool j);
  // What `value_of` gives for the same columns.
  json::Value value() const;
};

// A value or element row of a card as read from the column tables, for a walk that makes what it needs
// from the stored cells: valid until the visit returns.
struct ColumnRow {
  FieldLine::Kind kind = FieldLine::Kind::value;
  std::int64_t card = 0;
  std::int64_t field = 0;
  std::string_view field_id;
  // A value row's value.
  StoredValue value;
  // An element row's text and rank, as `FieldLine` has them.
  std::string_view text;
  double rank = 0;
};
using ColumnRowVisit = std::function<void(const ColumnRow&)>;

// The number under `rank`, or nothing when it holds no number.
std::optional<double> rank_of(const json::Object& line);

void set_or_remove(json::Object& object, std::string_view key, std::optional<json::Value> value);

// The text of an instant, made once for a run of lines that share it: lines written together often do.
class InstantText {
 public:
  const std::string& of(std::int64_t milliseconds);

 private:
  std::optional<std::int64_t> milliseconds_;
  std::string text_;
};

// A column line's id, "a.b" or "a.b.c", built in a buffer that a reader keeps across its rows.
std::string_view joined(std::string& buffer, std::string_view a, std::string_view b,
                        std::optional<std::string_view> c = std::nullopt);

// The pieces of an id split on ".", empty pieces dropped; after `limit` pieces the rest of the id, after the
// dot that ends the last piece taken, is one more piece when it is not empty.
std::vector<std::string> id_parts(std::string_view id, std::optional<std::size_t> limit = std::nullopt);

// The identifiers that a column table's line id is made of ("values": card and field; "listMembers": list
// and card; "items": card, field and fingerprint), only when joining them with "." gives the id back
// exactly; nothing for any other id or table. A line's place in its column table is found again only
// through these.
std::optional<std::vector<std::string>> column_parts(std::string_view table, std::string_view id);

// One cut of a column table's line id at its dots: card and field ("values"), list and card ("listMembers"),
// card, field and fingerprint ("items"). Borrows the id.
struct ColumnSplit {
  std::string_view first;
  std::string_view second;
  std::string_view fingerprint;
};
// Every cut of the id into its table's identifiers: the rows whose identifiers joined by "." give the id
// back, which another program may have written with identifiers that hold dots.
std::vector<ColumnSplit> column_splits(std::string_view table, std::string_view id);

// A line kept whole: its body with the mark put back, when the body reads as a JSON object.
std::optional<json::Value> body_of(std::string_view body, std::string_view at, std::string_view by);

// The card a line belongs to: a card's own id, else the text under `cardId`.
std::optional<std::string> card_of(std::string_view table, std::string_view id, const json::Value& line);

// The most numbers bound in one `IN (...)` list: every statement stays far below SQLite's limit on bound
// parameters.
inline constexpr std::size_t max_in_list = 2000;

// n copies of "?", for the caller to join with ", " inside an `IN (...)` of a fixed clause.
std::vector<std::string> placeholders(std::size_t n);
// n copies of "?" joined with ", ".
std::string placeholder_list(std::size_t n);

// The numbers as SQL integer parameters, in order.
std::vector<sqlite::Value> integer_parameters(std::span<const std::int64_t> numbers);

// The most keys that one statement reads or writes through `json_each`.
inline constexpr std::size_t keys_per_statement = 5000;
// A JSON array of the texts, for `json_each`: one parameter binds them all.
std::string json_id_list(std::span<const std::string_view> texts);

}  // namespace quillex::store
