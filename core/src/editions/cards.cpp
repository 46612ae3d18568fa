/*
 * Turns the rows of the fourth-edition tables, read through SQLite, into model lines, or merely
 * counts them. Both entry points walk the named masks of the project and read the table bearing
 * the mask's name. For one row, convert_mask writes the card line, then its list memberships, and
 * hands over to convert_fields for values and tags, all into one LineState passed by reference.
 * Line ids are built from mask, row and field names, so they meet the families, fields and lists
 * that conversion makes from the same project. An SQLite error ends the whole run and drops the
 * lines gathered so far.
 */
#include "editions/cards.hpp"

#include <cmath>
#include <limits>

#include "editions/conversion.hpp"
#include "editions/list_entries.hpp"
#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::import::quillex4::cards {

namespace {

using model::lines::LineState;
using model::schema::FieldType;
using Row = platform_text::KeyedMap<sqlite::SqlValue>;

constexpr std::int64_t unix_epoch_julian_day = 2'440'588;
constexpr std::int64_t day_ms = 86'400'000;

// A whole number held by an integer, a real whose truncation fits 64 bits, or a text that reads as one.
std::optional<std::int64_t> whole_of(const sqlite::SqlValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    const double cut = std::trunc(*real);
    // The bounds are -2^63 and 2^63: the first is itself a valid 64-bit integer and passes, the
    // second is one too large and is refused. Casting a double outside that range would be
    // undefined behaviour, so the test has to come before the cast.
    if (!std::isfinite(cut) || cut < -9223372036854775808.0 || cut >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(cut);
  }
  if (const auto* text = std::get_if<std::string>(&value)) return platform_text::parse_i64(*text);
  return std::nullopt;
}

// When this is false, census and lines return an empty result without opening the base at all.
bool has_mask_set(const json::Value& project) {
  const json::Value* set = project.find("mask_data_set");
  return set && set->is_object();
}

// A null pointer means that the column was not selected; a SQL NULL comes back as a cell holding
// monostate. Callers test the pointer first.
const sqlite::SqlValue* cell(const Row& row, std::string_view column) { return row.get(column); }

// Nothing means that no "values" line is written, so an empty cell and an absent field look the
// same afterwards. Image, Loan and Tags fields are treated in convert_fields and would end in the
// default branch here.
std::optional<json::Value> typed_value(const MaskField& field, const sqlite::SqlValue& stored) {
  if (std::holds_alternative<std::monostate>(stored)) return std::nullopt;
  const auto text = text_of(stored);
  switch (field.field_type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::DateTime:
      if (text && !text->empty()) return json::Value(*text);
      return std::nullopt;
    case FieldType::Choice:
      if (!text || text->empty()) return std::nullopt;
      // The value written is the label, not the stored key, and it matches the "choices" of the
      // field line because both come from conversion::choice_labels. A key without label is kept
      // as it stands.
      if (const std::string* shown = field.choices.get(*text)) return json::Value(*shown);
      return json::Value(*text);
    case FieldType::Number:
      if (auto number = number_of(stored)) return json::Value(*number);
      return std::nullopt;
    case FieldType::Price:
      // A price of 0 counts as not filled in, whereas a Number field keeps its 0.
      if (auto number = number_of(stored); number && *number != 0) return json::Value(*number);
      return std::nullopt;
    case FieldType::Date:
      if (auto day = day_of(stored)) return json::Value(*day);
      return std::nullopt;
    case FieldType::Checkbox:
      // is_true reads whole numbers only, so the word "true" needs its own comparison, in any
      // case. An unchecked box yields no value rather than false.
      if (is_true(stored) || (text && platform_text::lowercased(*text) == "true")) return json::Value(true);
      return std::nullopt;
    case FieldType::Stars:
      // The stored scale is twenty to a star: 80 becomes 4, and 50 becomes 2.5. Zero and negative
      // numbers give no value.
      if (auto number = number_of(stored); number && *number > 0) return json::Value(*number / 20);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Holds references to the strings given to lines, so it must not outlive that call.
struct Marks {
  const std::string& at;
  const std::string& by;
};

void put(LineState& lines, std::string_view table, const std::string& id, json::Object line,
         const Marks& marks) {
  line.insert_or_assign("updatedAt", marks.at);
  line.insert_or_assign("updatedBy", marks.by);
  lines.put(table, id, std::move(line));
}

// Columns are looked up in lower case while ids keep the spelling of db_name: field "Title" of
// mask "book" in row 7 is read from column "title" and written under "sample-book-7|book.Title".
void convert_fields(const std::string& mask, std::int64_t row_id, const std::string& card,
                    const std::vector<MaskField>& fields, const Row& row, const ImageOf& image_of,
                    const Marks& marks, LineState& lines) {
  for (const MaskField& field : fields) {
    const std::string field_id = mask + "." + field.db_name;
    const std::string column = platform_text::lowercased(field.db_name);
    std::optional<json::Value> value;
    if (field.field_type == FieldType::Image) {
      if (auto name = image_of(mask, row_id, field.db_name)) value = json::Value(std::move(*name));
    } else if (field.field_type == FieldType::Loan) {
      const sqlite::SqlValue* borrower = cell(row, column);
      // The borrower decides whether there is a loan: without a name the two dates are not even
      // read. A date that day_of refuses is left out and the loan stays.
      if (auto name = borrower ? text_of(*borrower) : std::nullopt; name && !name->empty()) {
        json::Object loan{{"borrower", *name}};
        if (const auto* start = cell(row, column + "___2")) {
          if (auto day = day_of(*start)) loan.emplace("loanDate", *day);
        }
        if (const auto* end = cell(row, column + "___3")) {
          if (auto day = day_of(*end)) loan.emplace("returnDate", *day);
        }
        value = json::Value(std::move(loan));
      }
    } else if (const sqlite::SqlValue* stored = cell(row, column)) {
      if (field.field_type == FieldType::Tags) {
        const auto text = text_of(*stored);
        if (!text) continue;
        const auto pieces = platform_text::split_omitting(*text, U';');
        // Ranks start at 1, since the counter is raised before it is written. The line id holds a
        // fingerprint of the tag instead of its rank, so it doesn't change when the tags are
        // reordered.
        std::uint64_t rank = 0;
        for (const std::string& tag : list_entries(pieces)) {
          put(lines, "items", card + "|" + field_id + "|" + fingerprint::of(tag),
              {{"cardId", card}, {"fieldId", field_id}, {"text", tag}, {"rank", ++rank}}, marks);
        }
        // Tags live in "items" alone, so the "values" line below is skipped.
        continue;
      }
      value = typed_value(field, *stored);
    }
    if (value) {
      put(lines, "values", card + "|" + field_id,
          {{"cardId", card}, {"fieldId", field_id}, {"value", std::move(*value)}}, marks);
    }
  }
}

ImportResult<void> convert_mask(sqlite::Database& base, const std::string& mask, const json::Value& object,
                                const std::vector<std::pair<std::string, std::string>>& simple,
                                const project::Labels& labels, const ImageOf& image_of, const Marks& marks,
                                LineState& lines) {
  auto columns = sqlite::columns(base, mask);
  if (!columns) return std::unexpected(std::move(columns.error()));
  // A table without an "id" column gives no cards and is not an error; census passes over it in
  // the same way.
  if (!columns->contains("id")) return {};
  std::vector<std::pair<std::string, std::string>> list_columns;
  for (const auto& pair : simple) {
    // The pairs cover the whole project, so those whose column this table lacks are dropped here.
    if (columns->contains(pair.first)) list_columns.push_back(pair);
  }
  const std::vector<MaskField> fields = mask_fields(object, labels);
  std::vector<std::string> chosen;
  // Lets through only columns that the table has, so a field described in the project but absent
  // from the base cannot end up in the SELECT.
  const auto choose = [&](const std::string& column) {
    if (columns->contains(column)) chosen.push_back(column);
  };
  for (const char* reserved : {"id", "reserved_trash_tag", "reserved_date_creation"}) choose(reserved);
  for (const MaskField& field : fields) {
    const std::string column = platform_text::lowercased(field.db_name);
    choose(column);
    if (field.field_type == FieldType::Loan) {
      choose(column + "___2");
      choose(column + "___3");
    }
  }
  for (const auto& [column, list] : list_columns) choose(column);
  std::string statement = "SELECT ";
  // The order of `chosen` is also the order of the values in a result row; the loop that fills
  // `row` pairs the two by index.
  for (std::size_t i = 0; i < chosen.size(); ++i)
    statement += (i ? ", " : "") + sqlite::identifier(chosen[i]);
  statement += " FROM " + sqlite::identifier(mask) + " ORDER BY " + sqlite::identifier("id");
  auto rows = sqlite::rows(base, statement);
  if (!rows) return std::unexpected(std::move(rows.error()));
  for (const auto& values : *rows) {
    Row row;
    for (std::size_t i = 0; i < chosen.size() && i < values.size(); ++i) {
      // Two fields whose names differ only in case choose the same column twice; the first copy is
      // kept.
      if (!row.contains(chosen[i])) row.insert(chosen[i], values[i]);
    }
    const sqlite::SqlValue* id = cell(row, "id");
    const auto* row_id = id ? std::get_if<std::int64_t>(id) : nullptr;
    // A row whose id is not stored as an integer is skipped, because card ids and image lookups
    // need the number. census applies the same test, so both see the same cards.
    if (!row_id) continue;
    const std::string card = card_id(mask, *row_id);
    json::Object card_line{{"familyId", mask}};
    if (const auto* created = cell(row, "reserved_date_creation")) {
      const auto* seconds = std::get_if<std::int64_t>(created);
      // The column holds seconds and instant::text takes milliseconds. The upper limit keeps the
      // product by 1000 within 64 bits; zero, negative or non-integer times leave the card without
      // "createdAt".
      if (seconds && *seconds >= 1 && *seconds <= std::numeric_limits<std::int64_t>::max() / 1000) {
        card_line.emplace("createdAt", instant::text(*seconds * 1000));
      }
    }
    if (const auto* trash = cell(row, "reserved_trash_tag"); trash && is_true(*trash)) {
      // The base has just a flag for the trash, so the moment given for the conversion stands in
      // as the trashing time.
      card_line.emplace("trashedAt", marks.at);
    }
    put(lines, "cards", card, std::move(card_line), marks);
    for (const auto& [column, list] : list_columns) {
      const auto* member = cell(row, column);
      if (!member || !is_true(*member)) continue;
      // The row id serves as rank, so the members of a list follow the order of the ids in the
      // table.
      put(lines, "listMembers", list + "." + card,
          {{"listId", list}, {"cardId", card}, {"rank", static_cast<double>(*row_id)}}, marks);
    }
    convert_fields(mask, *row_id, card, fields, row, image_of, marks, lines);
  }
  return {};
}

}  // namespace

bool Census::holds(std::string_view table, std::int64_t row) const {
  const auto* rows = tables.get(table);
  return rows && rows->contains(row);
}

// Trashed rows are included in the sum; `trashed` counts them separately.
std::uint64_t Census::cards() const {
  std::uint64_t out = 0;
  for (const auto& [table, rows] : tables) out += rows.size();
  return out;
}

std::string card_id(std::string_view mask, std::int64_t row) {
  return "sample-" + std::string(mask) + "-" + std::to_string(row);
}

// The pairs point at the mask objects instead of copying them, so the project must outlive the
// result. A name that occurs twice is returned twice.
std::vector<std::pair<std::string, const json::Value*>> masks(const json::Value& project) {
  std::vector<std::pair<std::string, const json::Value*>> out;
  for (const json::Value& mask : project::list(project::field(project.find("mask_data_set"), "masks"))) {
    if (!mask.is_object()) continue;
    if (auto name = project::text(mask.find("name"))) out.emplace_back(std::move(*name), &mask);
  }
  return out;
}

std::vector<MaskField> mask_fields(const json::Value& mask, const project::Labels& labels) {
  std::vector<MaskField> out;
  for (const json::Value& item : project::list(mask.find("items"))) {
    if (!item.is_object()) continue;
    const auto db_name = project::text(item.find("db_name"));
    const auto type = conversion::field_type(&item);
    // These are the same conditions under which conversion writes a "fields" line. They must stay
    // alike, or values would refer to fields that don't exist.
    if (!db_name || db_name->empty() || !type) continue;
    MaskField field{*db_name, {}, *type};
    if (*type == FieldType::Choice) {
      for (auto& [key, shown] : conversion::choice_labels(item, labels)) {
        if (!field.choices.contains(key)) field.choices.insert(key, std::move(shown));
      }
    }
    out.push_back(std::move(field));
  }
  return out;
}

std::optional<std::string> text_of(const sqlite::SqlValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    // Non-finite reals are spelled out here, before the JSON number writer is reached.
    if (std::isnan(*real)) return "NaN";
    if (std::isinf(*real)) return *real > 0 ? "inf" : "-inf";
    return json::ecmascript_number(*real);
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    // The whitespace is ignored for this comparison only; any other text is returned untrimmed.
    if (platform_text::trim_whitespace(*text) == "null") return std::nullopt;
    return *text;
  }
  return std::nullopt;
}

std::optional<double> number_of(const sqlite::SqlValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    if (std::isfinite(*real)) return *real;
    return std::nullopt;
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    // "12,50" is read as 12.5.
    auto number = platform_text::parse_double(platform_text::ns_replacing(*text, ",", "."));
    if (number && std::isfinite(*number)) return number;
  }
  return std::nullopt;
}

std::optional<std::string> day_of(const sqlite::SqlValue& value) {
  const auto day = whole_of(value);
  if (!day || *day < 1) return std::nullopt;
  std::int64_t ms = 0;
  // The day is at least 1, so the subtraction cannot overflow and the product alone needs the
  // check. Day 2460311 less 2440588 is 19723 days after the Unix epoch, which gives "2024-01-01".
  // A fraction of a day was already cut off by whole_of.
  if (__builtin_mul_overflow(*day - unix_epoch_julian_day, day_ms, &ms)) return std::nullopt;
  const std::string text = instant::text(ms);
  return text.substr(0, text.find('T'));
}

// The value is truncated first, so a real of 0.5 counts as false, as does a text that is not a
// whole number.
bool is_true(const sqlite::SqlValue& value) {
  const auto whole = whole_of(value);
  return whole && *whole != 0;
}

ImportResult<Census> census(const json::Value& project, const std::filesystem::path& base) {
  Census out;
  if (!has_mask_set(project)) return out;
  auto opened = sqlite::open(base, sqlite::Database::Opening::read_only);
  if (!opened) return std::unexpected(std::move(opened.error()));
  platform_text::KeyedSet<> seen;
  for (const auto& [mask, object] : masks(project)) {
    // A mask name met again is skipped: its ids would merge in the set, but its trashed rows would
    // be counted twice.
    if (!seen.insert(mask)) continue;
    auto columns = sqlite::columns(*opened, mask);
    if (!columns) return std::unexpected(std::move(columns.error()));
    if (!columns->contains("id")) continue;
    const bool trash = columns->contains("reserved_trash_tag");
    auto rows = sqlite::rows(*opened, "SELECT " + sqlite::identifier("id") +
                                          (trash ? ", " + sqlite::identifier("reserved_trash_tag") : "") +
                                          " FROM " + sqlite::identifier(mask));
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (const auto& row : *rows) {
      const auto* id = row.empty() ? nullptr : std::get_if<std::int64_t>(&row[0]);
      if (!id) continue;
      out.tables.index_or_insert(mask).insert(*id);
      if (trash && row.size() > 1 && is_true(row[1])) ++out.trashed;
    }
  }
  return out;
}

ImportResult<LineState> lines(const json::Value& project, const std::filesystem::path& base,
                              const project::Labels& labels, const std::string& at, const std::string& by,
                              const ImageOf& image_of) {
  LineState out;
  if (!has_mask_set(project)) return out;
  auto opened = sqlite::open(base, sqlite::Database::Opening::read_only);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Worked out once for all masks; convert_mask then picks the lists that concern its table.
  const auto simple = conversion::simple_lists(project);
  const Marks marks{at, by};
  for (const auto& [mask, object] : masks(project)) {
    if (auto converted = convert_mask(*opened, mask, *object, simple, labels, image_of, marks, out);
        !converted) {
      return std::unexpected(std::move(converted.error()));
    }
  }
  return out;
}

}  // namespace quillex::import::quillex4::cards
