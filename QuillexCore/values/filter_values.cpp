/*
 * Tests what a card holds against a smart list. The list test goes through the conditions and
 * stops at the first that decides; each goes to the condition test, which compares ordered types
 * such as numbers and dates here and leaves the others to the core, after turning down text
 * searches on a field without text. Values that cannot be compared give no order, and an ordered
 * condition without one does not hold.
 */
#include "QuillexCore/values/filter_values.hpp"

#include <algorithm>

#include "instant/instant.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::core_services::Filter {

namespace {

// Conditions on these types are answered by order_holds and never reach the core; they are the
// types for which operators() offers "eq" to "between", so the two lists have to change together.
bool is_ordered(FieldType type) {
  return type == FieldType::Number || type == FieldType::Price || type == FieldType::Date ||
         type == FieldType::DateTime || type == FieldType::Stars;
}

bool is_textual(FieldType type) {
  return type == FieldType::Text || type == FieldType::LongText || type == FieldType::Choice ||
         type == FieldType::Url;
}

std::strong_ordering order_of(double a, double b) {
  if (a > b) return std::strong_ordering::greater;
  if (b > a) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

// Each comma becomes a point, so "1,234" is read as 1.234 and not as a thousand and more.
std::optional<double> number_of_typed(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return platform_text::parse_double(text);
}

struct Timed {
  bool day = false;
  std::int64_t milliseconds = 0;
};

// A day ("YYYY-MM-DD", "-" before a negative year) that exists, or else an instant.
std::optional<Timed> timed(std::string_view text) {
  if (text.size() == 10 || (text.size() == 11 && text.starts_with('-'))) {
    const auto midnight = instant::milliseconds(std::string(text) + "T00:00:00.000Z");
    // Writing the instant back must give the same day: were "2023-02-30" taken as 2 March, the
    // text would start with "2023-03-02" and the day is refused.
    if (!midnight || !instant::text(*midnight).starts_with(text)) return std::nullopt;
    return Timed{true, *midnight};
  }
  const auto at = instant::milliseconds(text);
  if (!at) return std::nullopt;
  return Timed{false, *at};
}

std::optional<std::strong_ordering> compare_texts(std::string_view a, std::string_view b) {
  // Read character by character, "-0044-03-15" comes before "-0100-01-01", though year -100 is the
  // earlier, so a minus calls for the instants. If either text is no time, or one is a day and the
  // other an instant, text order decides after all.
  if (a.starts_with('-') || b.starts_with('-')) {
    const auto x = timed(a);
    const auto y = timed(b);
    if (x && y && x->day == y->day) return x->milliseconds <=> y->milliseconds;
  }
  return platform_text::compare(a, b);
}

bool order_holds(const Condition& condition, const FieldContent* content) {
  const json::Value* card = content ? content->as_value() : nullptr;
  if (!card || !condition.value) return false;
  const auto r = compare(*card, *condition.value);
  if (!r) return false;
  const std::string_view op = condition.op;
  if (op == "eq") return *r == 0;
  if (op == "gt") return *r > 0;
  if (op == "lt") return *r < 0;
  if (op == "ge") return *r >= 0;
  if (op == "le") return *r <= 0;
  // Both bounds count: 5 is between 3 and 5. Bounds given as 9 and 3 match nothing, and an unknown
  // operator ends here as false.
  if (op != "between" || !condition.value2 || *r < 0) return false;
  const auto upper = compare(*card, *condition.value2);
  return upper && *upper <= 0;
}

bool is_search(std::string_view op) { return op == "contains" || op == "startsWith" || op == "endsWith"; }

}  // namespace

std::vector<std::string_view> operators(std::optional<FieldType> type) {
  if (!type) return {};
  switch (*type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Url:
      return {"contains", "startsWith", "endsWith", "is", "isNot", "isEmpty"};
    case FieldType::Choice:
      return {"is", "isNot"};
    case FieldType::Tags:
    case FieldType::Gallery:
      return {"has"};
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Stars:
      return {"eq", "gt", "lt", "ge", "le", "between"};
    case FieldType::Checkbox:
      return {"checked", "unchecked"};
    case FieldType::Image:
      return {"hasImage", "noImage"};
    case FieldType::Loan:
      return {"notLent", "lent", "onTime", "late"};
  }
  return {};
}

const std::set<std::string_view>& without_value() {
  static const std::set<std::string_view> names = {"isEmpty", "checked", "unchecked", "notLent", "lent",
                                                   "onTime",  "late",    "hasImage",  "noImage"};
  return names;
}

std::string label_key(std::string_view op) { return "filter." + std::string(op); }

std::optional<std::strong_ordering> compare(const json::Value& content, const json::Value& wanted) {
  // The card's side decides the kind: a number also takes a typed text such as "9,5", but a text
  // against a number does not compare.
  if (const json::Number* a = content.as_number()) {
    if (const json::Number* b = wanted.as_number()) return order_of(a->to_double(), b->to_double());
    const std::string* typed = wanted.as_string();
    const auto b = typed ? number_of_typed(*typed) : std::nullopt;
    if (!b) return std::nullopt;
    return order_of(a->to_double(), *b);
  }
  const std::string* a = content.as_string();
  const std::string* b = wanted.as_string();
  if (!a || !b) return std::nullopt;
  return compare_texts(*a, *b);
}

bool matches(const Condition& condition, std::optional<FieldType> type, const FieldContent* content,
             std::string_view today) {
  if (type && is_ordered(*type)) return order_holds(condition, content);
  if (type && is_textual(*type) && is_search(condition.op) &&
      !(content && model::conversion::text(*content, FieldType::Text))) {
    return false;
  }
  return model::lists::filter::matches(condition, type, content, today);
}

bool matches(const model::lists::CardList& list, std::string_view family,
             const platform_text::KeyedMap<FieldContent>& contents,
             const platform_text::KeyedMap<FieldType>& types, std::string_view today) {
  if (list.kind == model::lists::ListKind::Simple || !list.covers(family)) return false;
  const bool any = list.match == model::lists::ListMatch::Any;
  for (const Condition& condition : list.conditions) {
    const FieldType* type = types.get(condition.field);
    const bool holds = matches(condition, type ? std::optional<FieldType>(*type) : std::nullopt,
                               contents.get(condition.field), today);
    // Under Any the first condition that holds settles it as true, otherwise the first that fails
    // settles it as false. A loop that runs out means that none held or that all did; a list
    // without conditions takes every card of a family it covers.
    if (holds == any) return any;
  }
  return list.conditions.empty() || !any;
}

}  // namespace quillex::core_services::Filter
