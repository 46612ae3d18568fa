#pragma once

// Lists of cards and folders of lists: what the lines of tables "lists" and "folders" mean, and which
// cards a smart list selects.
//
//   if (auto list = CardList::from_line(id, line)) {
//     bool in = filter::matches_list(*list, card_family, field_types, card_contents, "2024-05-01");
//   }
//
// Readers are lenient: only a line without a text "name" is no list (or folder); any other key of the
// wrong kind takes its default, and malformed conditions are dropped. A simple list's members are lines
// of "listMembers", not part of its line.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/conversion.hpp"
#include "model/schema.hpp"
#include "model/views.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::lists {

using schema::FieldType;

// Written "smart" and "simple".
enum class ListKind { Smart, Simple };
// Written "all" and "any".
enum class ListMatch { All, Any };

// One condition of a smart list. Any operator name is kept; one the field's type does not know fails.
struct Condition {
  std::string field;
  std::string op;
  std::optional<json::Value> value;
  // Read only by "between".
  std::optional<json::Value> value2;

  friend bool operator==(const Condition&, const Condition&) = default;
};

struct CardList {
  // The line's id; not written into the line.
  std::string id;
  std::string name;
  std::vector<Condition> conditions;
  // The list's own view settings, used when it has no "views" line.
  views::ViewSettings display;
  // Nothing: every family. Present and empty: no family.
  std::optional<std::vector<std::string>> families;
  std::optional<std::string> folder_id;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  double rank = 0;
  ListKind kind = ListKind::Smart;
  ListMatch match = ListMatch::All;

  // A list with the default view settings, outside the folders, without icon or colour.
  static CardList make(std::string id, std::string name, ListKind kind,
                       std::optional<std::vector<std::string>> families, ListMatch match,
                       std::vector<Condition> conditions, double rank);

  // Nothing unless the line is an object with a text "name".
  static std::optional<CardList> from_line(std::string_view id, const json::Value& line);

  // The JSON object of the list's line; optional keys only when set.
  json::Object line() const;

  // Whether the list can hold cards of the family (canonical equivalence of ids).
  bool covers(std::string_view family_id) const;

  friend bool operator==(const CardList&, const CardList&) = default;
};

struct ListFolder {
  std::string id;
  std::string name;
  // The folder that holds this one; nothing at the top.
  std::optional<std::string> folder_id;
  double rank = 0;

  static std::optional<ListFolder> from_line(std::string_view id, const json::Value& line);
  json::Object line() const;

  friend bool operator==(const ListFolder&, const ListFolder&) = default;
};

namespace filter {

// What a condition is evaluated against: the collection's field types and the card's contents, both by
// field id under canonical equivalence, and the caller's day ("YYYY-MM-DD").
struct Context {
  const platform_text::KeyedMap<FieldType>& types;
  const platform_text::KeyedMap<conversion::FieldContent>& contents;
  std::string_view today;
};

// Whether a card of the family belongs to the smart list; a simple list selects no card this way.
// Evaluation stops as soon as the answer is known.
bool matches_list(const CardList& list, std::string_view family_id,
                  const platform_text::KeyedMap<FieldType>& types,
                  const platform_text::KeyedMap<conversion::FieldContent>& contents, std::string_view today);

// One condition, its field's type and the card's content looked up by the condition's field id.
bool condition_holds(const Context& context, const Condition& condition);

// One condition on the card's content of a field of that type. A field without type holds nothing.
bool matches(const Condition& condition, std::optional<FieldType> type,
             const conversion::FieldContent* content, std::string_view today);

// The order of the card's value against the wanted one: numbers as doubles (a wanted text read as typed),
// days against instants by local day in the system's zone, days before year 0 by their instants, other
// texts in the platform's order. Nothing when they do not compare.
std::optional<std::strong_ordering> compare(const json::Value& content, const json::Value& wanted);

// The form in which conditions compare texts: trimmed, then folded (no case, no accents).
std::string fold(std::string_view text);

// Whether a field of the type can be tested with the operator ("contains" for texts, "has" for tags and
// galleries, "eq" … "between" for numbers and dates, "checked" for checkboxes, "lent" for loans …).
bool allows(FieldType type, std::string_view op);

}  // namespace filter

}  // namespace quillex::model::lists
