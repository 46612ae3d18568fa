#pragma once

// The conditions of smart lists on the application's side: the operators an editor offers for a field
// type, those that take no value, and the test of a condition on what a card holds, for contents the
// window already has. The core evaluates lists itself when it reads their cards; this test follows it
// except where the application orders values on its own:
// - a number is compared with a typed text only when the whole text, with "," read as ".", is a number
//   ("9,5" is one, "9 " and "9 €" are not);
// - two texts are compared in the platform's text order, and by their instants only when one of them
//   begins with "-" and both are days or both instants: a day is never compared with an instant's day;
// - "contains", "startsWith" and "endsWith" never hold for a card without text in the field.
//
//   bool shown = Filter::matches(list, family, contents, types, today);

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/conversion.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::core_services::Filter {

using Condition = model::lists::Condition;
using FieldContent = model::conversion::FieldContent;
using FieldType = model::schema::FieldType;

// The operators offered for a field type, in the editor's order; none for a field of unknown type.
std::vector<std::string_view> operators(std::optional<FieldType> type);
// The operators that take no value; "between" takes two, every other one.
const std::set<std::string_view>& without_value();
// The key of an operator's label in the string tables: "filter." and its name.
std::string label_key(std::string_view op);

// The order of a card's value against a condition's value; nothing when they do not compare.
std::optional<std::strong_ordering> compare(const json::Value& content, const json::Value& wanted);

// Whether the card's content of the condition's field (nothing when it holds none) meets the condition.
bool matches(const Condition& condition, std::optional<FieldType> type, const FieldContent* content,
             std::string_view today);
// Whether a card of the family belongs to the smart list; a simple list takes no card this way.
bool matches(const model::lists::CardList& list, std::string_view family,
             const platform_text::KeyedMap<FieldContent>& contents,
             const platform_text::KeyedMap<FieldType>& types, std::string_view today);

}  // namespace quillex::core_services::Filter
