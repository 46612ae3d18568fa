/*
 * Reads parsed JSON lines into Field and Family values, compares them, renders JSON values as
 * display text and sorts positions by rank, then name. The from_line readers refuse a line only
 * when it is not an object or lacks a required text; the rest falls back to defaults. A field
 * keeps its type as the text it was given, so an unknown type does not stop the reading. Equality
 * and name order go through platform_text rather than comparing bytes.
 */
#include "model/schema.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/line_fields.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::model::schema {

namespace {

using json::field;

// The position of a name is the numeric value of its type: from_raw casts the index found and
// name() indexes with the value, so "choice" at index 2 is the type of value 2. The order must
// follow that of FieldType::Value.
constexpr std::array<std::string_view, FieldType::kCount> kTypeNames = {
    "text",     "longText", "choice", "tags",  "number",  "price", "date",
    "dateTime", "checkbox", "stars",  "image", "gallery", "loan",  "url",
};

// Keeps an absent flag apart from a false one, leaving the default to the caller.
std::optional<bool> flag_at(const json::Value& object, std::string_view key) {
  const json::Value* value = field(object, key);
  return value ? value->as_bool() : std::nullopt;
}

// These overloads let the operators below treat an accented letter and its decomposed form as
// equal, which std::string's own comparison would not.
bool same(const std::string& a, const std::string& b) { return platform_text::equal(a, b); }

// Two absent texts are equal, but an absent one differs from an empty one. Comparing has_value
// first ensures `b` is read only when it holds a text.
bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return platform_text::equal_texts(a, b);
}

}  // namespace

// Members are listed by hand: one added to Field and not here would let two different fields
// compare equal.
bool operator==(const Field& a, const Field& b) {
  return same(a.id, b.id) && same(a.family_id, b.family_id) && same(a.label, b.label) &&
         same(a.type_name, b.type_name) && a.rank == b.rank && same(a.role, b.role) &&
         same(a.choices, b.choices) && same(a.trashed_at, b.trashed_at) && a.mandatory == b.mandatory &&
         same(a.default_text, b.default_text) && a.auto_complete == b.auto_complete && a.stars == b.stars;
}

bool operator==(const Family& a, const Family& b) {
  return same(a.id, b.id) && same(a.name, b.name) && same(a.icon, b.icon) && same(a.color, b.color) &&
         same(a.category, b.category) && a.rank == b.rank && a.display == b.display;
}

std::optional<FieldType> FieldType::from_raw(std::string_view name) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (platform_text::equal(name, kTypeNames[i])) return FieldType(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view FieldType::name() const { return kTypeNames[value_]; }

// False also when the field's type is not a known one.
bool Field::has_items() const {
  const std::optional<FieldType> type = kind();
  return type && type->holds_items();
}

// The borrowed texts belong to `line`; they are copied into the field, which can then outlive it.
std::optional<Field> Field::from_line(std::string_view id, const json::Value& line) {
  if (!line.is_object()) return std::nullopt;
  const std::string* family_id = borrowed_text(line, "familyId");
  if (!family_id) return std::nullopt;
  const std::string* label = borrowed_text(line, "label");
  if (!label) return std::nullopt;
  const std::string* type_name = borrowed_text(line, "type");
  if (!type_name) return std::nullopt;

  Field out;
  out.id = id;
  out.family_id = *family_id;
  out.label = *label;
  out.type_name = *type_name;
  out.rank = rank_of(line);
  out.role = optional_text(line, "role");
  out.choices = texts_of(field(line, "choices"));
  out.trashed_at = optional_text(line, "trashedAt");
  const json::Value* options = field(line, "options");
  if (options && options->is_object()) {
    out.mandatory = flag_at(*options, "mandatory").value_or(false);
    out.auto_complete = flag_at(*options, "autoComplete").value_or(false);
    out.default_text = optional_text(*options, "default");
    // Cut toward zero first, so 10.9 shows 10 stars and 0.5 keeps the default.
    if (const json::Value* stars = field(*options, "stars")) {
      const std::optional<double> count = stars->as_double();
      const double whole = count ? std::trunc(*count) : 0.0;
      // The range is tested on the double, before the cast, because converting one that does not
      // fit the integer is undefined. A count of 11 keeps the default.
      if (whole >= 1.0 && whole <= 10.0) out.stars = static_cast<std::int64_t>(whole);
    }
  }
  return out;
}

// The name is the only required text. `display` is handed over even when absent, so
// ViewSettings::from_value decides what that gives.
std::optional<Family> Family::from_line(std::string_view id, const json::Value& line) {
  if (!line.is_object()) return std::nullopt;
  const std::string* name = borrowed_text(line, "name");
  if (!name) return std::nullopt;
  Family out;
  out.id = id;
  out.name = *name;
  out.icon = optional_text(line, "icon");
  out.color = optional_text(line, "color");
  out.category = optional_text(line, "category");
  out.rank = rank_of(line);
  out.display = views::ViewSettings::from_value(field(line, "display"));
  return out;
}

// Lenient: a missing value or one that is not an array gives no texts, and other items are
// skipped, so ["a", 3, "b"] gives a and b.
std::vector<std::string> texts_of(const json::Value* value) {
  std::vector<std::string> texts;
  const json::Array* items = value ? value->as_array() : nullptr;
  if (!items) return texts;
  for (const json::Value& item : *items) {
    if (const std::string* text = item.as_string()) texts.push_back(*text);
  }
  return texts;
}

// Appends to `out` so that nested values need no strings of their own. Null and false add nothing.
void append_display_text(const json::Value& value, std::string& out) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return;
    case json::Value::Kind::Bool:
      if (*value.as_bool()) out += "\u2713";
      return;
    case json::Value::Kind::Number:
      out += json::ecmascript_number(value.as_number()->to_double());
      return;
    case json::Value::Kind::String:
      out += *value.as_string();
      return;
    case json::Value::Kind::Array: {
      // The separator depends on position, not on what an item shows: ["a", null, "b"] gives "a, ,
      // b". Nested arrays flatten, so ["a", ["b", "c"]] gives "a, b, c".
      bool first = true;
      for (const json::Value& item : *value.as_array()) {
        if (!first) out += ", ";
        first = false;
        append_display_text(item, out);
      }
      return;
    }
    case json::Value::Kind::Object:
      // An object with a borrower shows that text alone; any other is written as JSON.
      if (const std::string* borrower = borrowed_text(value, "borrower")) {
        out += *borrower;
      } else {
        json::write(value, out);
      }
      return;
  }
}

std::string display_text(const json::Value& value) {
  std::string out;
  append_display_text(value, out);
  return out;
}

// Takes the display text straight from raw JSON, without parsing, for a compact array of printable
// ASCII texts without escapes: ["ab","cd"] gives "ab, cd". No result means the text is not in this
// form, not that it is invalid; a space after a comma is enough.
std::optional<std::string> plain_texts_display(std::string_view json) {
  // The shortest form accepted is [""], of four bytes, so an empty array gives no result.
  if (json.size() < 4 || json.front() != '[' || json.back() != ']') return std::nullopt;
  std::string out;
  out.reserve(json.size());
  for (std::size_t at = 1;; ++at) {  // at: the opening quote of an element
    if (json[at] != '"') return std::nullopt;
    const std::size_t start = at + 1;
    for (at = start; at < json.size() && json[at] != '"'; ++at) {
      const char c = json[at];
      // Bytes from 0x80 up are refused whether char is signed or not: they are negative and below
      // 0x20, or above 0x7E.
      if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
    }
    // Refuses a text never closed, and ensures a byte follows the closing quote for the tests
    // below.
    if (at + 1 >= json.size()) return std::nullopt;
    // The first text starts at 2, after the bracket and quote; any later start needs a separator.
    if (start > 2) out += ", ";
    out.append(json, start, at - start);
    ++at;  // the byte after the closing quote
    if (json[at] == ']') return at + 1 == json.size() ? std::optional(std::move(out)) : std::nullopt;
    // The last byte is a bracket, so a comma has a byte after it and the next round reads within
    // the text.
    if (json[at] != ',') return std::nullopt;
  }
}

// The name decides only between equal ranks. The ordering is weak because names that compare equal
// may still differ in their bytes.
std::weak_ordering by_rank_then_name(RankAndName a, RankAndName b) {
  if (a.rank < b.rank) return std::weak_ordering::less;
  if (a.rank > b.rank) return std::weak_ordering::greater;
  return platform_text::compare(a.name, b.name);
}

namespace detail {

// A bottom-up merge sort of indexes into `keys`, which stay in place; each value in `order` must
// be a valid index. Sorted runs double in width at each pass: five items take passes of width 1, 2
// and 4.
void stable_order(std::vector<std::size_t>& order, const std::vector<RankAndName>& keys) {
  const std::size_t n = order.size();
  std::vector<std::size_t> merged(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t start = 0; start < n; start += 2 * width) {
      // Both bounds are cut at `n`. With five items and width 2, the run starting at 4 has middle
      // and end at 5, so it is copied alone.
      const std::size_t middle = std::min(start + width, n);
      const std::size_t end = std::min(start + 2 * width, n);
      std::size_t left = start;
      std::size_t right = middle;
      std::size_t at = start;
      while (left < middle && right < end) {
        // The right one goes first only when strictly before: equal items keep their order.
        if (by_rank_then_name(keys[order[right]], keys[order[left]]) < 0) {
          merged[at++] = order[right++];
        } else {
          merged[at++] = order[left++];
        }
      }
      while (left < middle) merged[at++] = order[left++];
      while (right < end) merged[at++] = order[right++];
    }
    // The pass has filled every position of `merged`, so it becomes the input of the next, and the
    // old order becomes the buffer.
    order.swap(merged);
  }
}

}  // namespace detail

}  // namespace quillex::model::schema
