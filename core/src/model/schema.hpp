#pragma once

// Families and fields: what the lines of tables "families" and "fields" mean, the fourteen field
// types, the order of families and fields, and the text a stored value shows.
//
//   if (auto field = Field::from_line(id, line); field && field->has_items()) ...
//   sort_by_rank_then_name(fields, [](const Field& f) { return RankAndName{f.rank, f.label}; });
//
// Readers never fail loudly: a line that is not a family or a field gives nothing, and any other key of
// the wrong kind takes its default. Keys are looked up with `json::field`.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "model/views.hpp"

namespace quillex::model::schema {

class FieldType {
 public:
  enum Value : std::uint8_t {
    Text,
    LongText,
    Choice,
    Tags,
    Number,
    Price,
    Date,
    DateTime,
    Checkbox,
    Stars,
    Image,
    Gallery,
    Loan,
    Url,
  };
  static constexpr std::size_t kCount = 14;

  constexpr FieldType(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The type whose name is canonically equivalent to the text; case counts ("Tags" is no type).
  static std::optional<FieldType> from_raw(std::string_view name);
  // The name lines use: "text", "longText", "choice", "tags", "number", "price", "date", "dateTime",
  // "checkbox", "stars", "image", "gallery", "loan", "url".
  std::string_view name() const;
  // Whether a field of the type keeps several elements ("items" lines): tags and gallery.
  bool holds_items() const { return value_ == Tags || value_ == Gallery; }

 private:
  Value value_;
};

struct Field {
  std::string id;
  std::string family_id;
  std::string label;
  // As the line writes it, also when no type of this version has that name.
  std::string type_name;
  double rank = 0;
  std::optional<std::string> role;
  std::vector<std::string> choices;
  // The instant the field went to the trash; nothing when it is not in the trash.
  std::optional<std::string> trashed_at;
  bool mandatory = false;
  bool auto_complete = false;
  // The value a new card gets.
  std::optional<std::string> default_text;
  // How many stars a stars field shows: 1 to 10.
  std::int64_t stars = 5;

  // Nothing unless the line is an object with texts "familyId", "label" and "type".
  static std::optional<Field> from_line(std::string_view id, const json::Value& line);

  // The type, or nothing for a type this version does not know.
  std::optional<FieldType> kind() const { return FieldType::from_raw(type_name); }
  // True for a field of type "tags" or "gallery"; false for every other type, known or not.
  bool has_items() const;

  // Texts compare under canonical equivalence and ranks as numbers (0 equals -0, a NaN rank equals nothing),
  // as the screens compare what they show.
  friend bool operator==(const Field&, const Field&);
};

struct Family {
  std::string id;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  // Chooses the catalogue sources offered when cards are added from the web.
  std::optional<std::string> category;
  double rank = 0;
  // The settings the family line held before views had a table of their own.
  views::ViewSettings display;

  // Nothing unless the line is an object with a text "name".
  static std::optional<Family> from_line(std::string_view id, const json::Value& line);

  // Texts under canonical equivalence, the rank as a number, the view settings as they compare.
  friend bool operator==(const Family&, const Family&);
};

// The texts of an array, in order, other elements skipped; empty for anything else or nothing.
std::vector<std::string> texts_of(const json::Value* value);

// The text a stored value shows in a list, a cell, a sample or an example: "" for null and false, "✓"
// for true, numbers as ECMAScript writes them, texts as they are, arrays joined by ", ", a loan's
// borrower, and the canonical JSON of any other object.
std::string display_text(const json::Value& value);
// The same appended to `out`.
void append_display_text(const json::Value& value, std::string& out);
// The display text of a JSON text that is a non-empty array of texts of printable ASCII without escapes and
// without white space, such as ["paper","new"], read without building its value; nothing for any other
// text, whose display text needs the JSON reader.
std::optional<std::string> plain_texts_display(std::string_view json);

struct RankAndName {
  double rank = 0;
  std::string_view name;
};

// Lower rank first, then names by `platform_text::compare`. A rank that is not a number compares equal
// to every rank.
std::weak_ordering by_rank_then_name(RankAndName a, RankAndName b);

namespace detail {

// A stable bottom-up merge sort of positions that stays in bounds whatever the comparator answers
// (`by_rank_then_name` is not transitive once a rank is NaN).
void stable_order(std::vector<std::size_t>& order, const std::vector<RankAndName>& keys);

}  // namespace detail

// Sorts the items by `by_rank_then_name` of `key(item)`, stably: equal items keep their order.
template <class T, class Key>
void sort_by_rank_then_name(std::vector<T>& items, Key key) {
  std::vector<RankAndName> keys;
  keys.reserve(items.size());
  for (const T& item : items) keys.push_back(key(item));
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  detail::stable_order(order, keys);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

inline void sort_families(std::vector<Family>& families) {
  sort_by_rank_then_name(families, [](const Family& f) { return RankAndName{f.rank, f.name}; });
}
inline void sort_fields(std::vector<Field>& fields) {
  sort_by_rank_then_name(fields, [](const Field& f) { return RankAndName{f.rank, f.label}; });
}

}  // namespace quillex::model::schema
