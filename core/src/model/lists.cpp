/*
 * Reads card lists and their folders from JSON lines, writes them back, and decides whether a card
 * belongs to a smart list. `matches_list` checks the list's kind and families first, then looks up
 * the type and content of the field each condition names; `matches` picks the test by the type's
 * group, and ordered types go on to `compare`. Nothing is kept between calls: types, contents and
 * today's date come from the caller. The one outside input is the system time zone, consulted when
 * a day is compared with an instant, so that result can differ between devices.
 */
#include "model/lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "instant/instant.hpp"
#include "instant/zone.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "model/line_fields.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::model::lists {

namespace {

using conversion::FieldContent;
using json::field;

// A rank is a JSON number; one that is not finite cannot be written and stands first, as 0.
json::Value rank_value(double rank) { return json::Value(std::isfinite(rank) ? rank : 0.0); }

// False also when the member is absent or not a text, which is how the callers get their defaults
// for unknown words.
bool text_is(const json::Value& line, std::string_view key, std::string_view name) {
  const std::string* text = borrowed_text(line, key);
  return text && platform_text::equal(*text, name);
}

std::optional<json::Value> optional_value(const json::Value& object, std::string_view key) {
  if (const json::Value* value = field(object, key)) return *value;
  return std::nullopt;
}

// Keeps the order of the array. An item without a "field" and "op" text is passed over, so it does
// not block the rest of the list, but it is also gone once the list is written back. The operator
// is not checked here; one that no test knows simply never holds.
std::vector<Condition> conditions_of(const json::Value& line) {
  std::vector<Condition> conditions;
  const json::Value* value = field(line, "conditions");
  const json::Array* items = value ? value->as_array() : nullptr;
  if (!items) return conditions;
  for (const json::Value& item : *items) {
    if (!item.is_object()) continue;
    const std::string* id = borrowed_text(item, "field");
    const std::string* op = borrowed_text(item, "op");
    if (!id || !op) continue;
    conditions.push_back(Condition{*id, *op, optional_value(item, "value"), optional_value(item, "value2")});
  }
  return conditions;
}

json::Value texts_value(const std::vector<std::string>& texts) {
  json::Array items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.emplace_back(text);
  return json::Value(std::move(items));
}

}  // namespace

// Folder, icon, colour and display are not parameters and keep their defaults; a caller sets them
// on the result.
CardList CardList::make(std::string id, std::string name, ListKind kind,
                        std::optional<std::vector<std::string>> families, ListMatch match,
                        std::vector<Condition> conditions, double rank) {
  CardList list;
  list.id = std::move(id);
  list.name = std::move(name);
  list.kind = kind;
  list.families = std::move(families);
  list.match = match;
  list.conditions = std::move(conditions);
  list.rank = rank;
  return list;
}

// Only a non-object or a missing "name" text rejects the line; the other members fall back. The id
// comes from the line's key, not from its content.
std::optional<CardList> CardList::from_line(std::string_view id, const json::Value& line) {
  if (!line.is_object()) return std::nullopt;
  const std::string* name = borrowed_text(line, "name");
  if (!name) return std::nullopt;
  CardList list;
  list.id = id;
  list.name = *name;
  // Anything but "simple" reads as a smart list, and below anything but "any" reads as all, so a
  // line lacking both members is a smart list that needs every condition.
  list.kind = text_is(line, "kind", "simple") ? ListKind::Simple : ListKind::Smart;
  list.rank = rank_of(line);
  list.match = text_is(line, "match", "any") ? ListMatch::Any : ListMatch::All;
  list.conditions = conditions_of(line);
  // Absent and empty differ: without an array `families` stays unset and the list covers every
  // family, while an empty array covers none.
  if (const json::Value* families = field(line, "families"); families && families->is_array()) {
    list.families = schema::texts_of(families);
  }
  list.folder_id = optional_text(line, "folderId");
  list.icon = optional_text(line, "icon");
  list.color = optional_text(line, "color");
  list.display = views::ViewSettings::from_value(field(line, "display"));
  return list;
}

// The id is left out, since it belongs to the key. Optional members are written only when set,
// which keeps "no families named" apart from "an empty choice of families" when the line is read
// again.
json::Object CardList::line() const {
  json::Object out;
  out.emplace("name", name);
  out.emplace("kind", kind == ListKind::Simple ? "simple" : "smart");
  out.emplace("rank", rank_value(rank));
  out.emplace("match", match == ListMatch::Any ? "any" : "all");
  json::Array written;
  written.reserve(conditions.size());
  for (const Condition& condition : conditions) {
    json::Object item;
    item.emplace("field", condition.field);
    item.emplace("op", condition.op);
    if (condition.value) item.emplace("value", *condition.value);
    if (condition.value2) item.emplace("value2", *condition.value2);
    written.emplace_back(std::move(item));
  }
  out.emplace("conditions", std::move(written));
  if (families) out.emplace("families", texts_value(*families));
  if (folder_id) out.emplace("folderId", *folder_id);
  if (icon) out.emplace("icon", *icon);
  if (color) out.emplace("color", *color);
  // Settings with nothing to write leave no "display" member, rather than an empty object.
  if (json::Object settings = display.fields(); !settings.empty())
    out.emplace("display", std::move(settings));
  return out;
}

bool CardList::covers(std::string_view family_id) const {
  if (!families) return true;
  for (const std::string& family : *families) {
    if (platform_text::equal(family, family_id)) return true;
  }
  return false;
}

std::optional<ListFolder> ListFolder::from_line(std::string_view id, const json::Value& line) {
  if (!line.is_object()) return std::nullopt;
  const std::string* name = borrowed_text(line, "name");
  if (!name) return std::nullopt;
  ListFolder folder;
  folder.id = id;
  folder.name = *name;
  folder.folder_id = optional_text(line, "folderId");
  folder.rank = rank_of(line);
  return folder;
}

json::Object ListFolder::line() const {
  json::Object out;
  out.emplace("name", name);
  out.emplace("rank", rank_value(rank));
  if (folder_id) out.emplace("folderId", *folder_id);
  return out;
}

namespace filter {

namespace {

// The groups of field types, each with the operators it knows.
enum class Group { Text, Elements, Ordered, Checkbox, Image, Loan };

// Several types share one test, so a new type needs a place here before its conditions can work.
// The return after the switch only serves a value outside the enumerators.
Group group_of(FieldType type) {
  switch (type) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Choice:
    case FieldType::Url:
      return Group::Text;
    case FieldType::Tags:
    case FieldType::Gallery:
      return Group::Elements;
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Stars:
      return Group::Ordered;
    case FieldType::Checkbox:
      return Group::Checkbox;
    case FieldType::Image:
      return Group::Image;
    case FieldType::Loan:
      return Group::Loan;
  }
  return Group::Text;
}

// Folded in the same way as the card's text, so that the two can be compared. A condition without
// a value gives an empty text.
std::string wanted_text(const Condition& condition) {
  return condition.value ? fold(schema::display_text(*condition.value)) : std::string();
}

// `card` stays unset when there is no content or it has no text form. Then "isNot" and "isEmpty"
// hold, "is" does not, and the searches hold only for an empty wanted text.
bool text_holds(const Condition& condition, const FieldContent* content) {
  std::optional<std::string> card;
  if (content) {
    if (std::optional<std::string> text = conversion::text(*content, FieldType::Text)) card = fold(*text);
  }
  const std::string wanted = wanted_text(condition);
  const std::string_view op = condition.op;
  if (op == "is") return card && platform_text::equal(*card, wanted);
  if (op == "isNot") return !card || !platform_text::equal(*card, wanted);
  if (op == "isEmpty") return !card;
  if (op != "contains" && op != "startsWith" && op != "endsWith") return false;
  // Comes before the check for a missing card text: a search for nothing holds for every card,
  // even one whose field is empty.
  if (wanted.empty()) return true;
  if (!card) return false;
  // The search below goes byte by byte, so both sides need one normal form; otherwise an "é"
  // stored as a single character would not be found where it is stored as "e" plus an accent.
  const std::string haystack = platform_text::nfc(*card);
  const std::string needle = platform_text::nfc(wanted);
  if (op == "contains") return haystack.find(needle) != std::string::npos;
  if (op == "startsWith") return haystack.starts_with(needle);
  return haystack.ends_with(needle);
}

// Compares whole elements, not parts: wanted "red" matches an element "Red " if folding evens out
// case, but not "dark red".
bool elements_hold(const Condition& condition, const FieldContent* content) {
  if (condition.op != "has" || !condition.value || !content) return false;
  const FieldContent::Items* items = content->as_items();
  if (!items) return false;
  const std::string wanted = wanted_text(condition);
  for (const std::string& element : *items) {
    if (platform_text::equal(fold(element), wanted)) return true;
  }
  return false;
}

bool order_holds(const Condition& condition, const FieldContent* content) {
  const json::Value* card = content ? content->as_value() : nullptr;
  if (!card || !condition.value) return false;
  const std::optional<std::strong_ordering> r = compare(*card, *condition.value);
  // Values that cannot be compared fail every operator, not just "eq".
  if (!r) return false;
  const std::string_view op = condition.op;
  if (op == "eq") return *r == 0;
  if (op == "gt") return *r > 0;
  if (op == "lt") return *r < 0;
  if (op == "ge") return *r >= 0;
  if (op == "le") return *r <= 0;
  if (op == "between") {
    // `r` already places the card against the lower bound, and both ends count: with 5 and 10, a
    // card at 5 or 10 holds and 11 does not. The bounds are not swapped, so 10 and 5 hold for
    // nothing.
    if (!condition.value2 || *r < 0) return false;
    const std::optional<std::strong_ordering> r2 = compare(*card, *condition.value2);
    return r2 && *r2 <= 0;
  }
  return false;
}

// Only a JSON true counts; missing content and any other value are unchecked.
bool is_checked(const FieldContent* content) {
  const json::Value* value = content ? content->as_value() : nullptr;
  return value && json::same(*value, json::Value(true));
}

bool has_image(const FieldContent* content) {
  const json::Value* value = content ? content->as_value() : nullptr;
  const std::string* name = value ? value->as_string() : nullptr;
  return name && !name->empty();
}

// A loan counts as lent only with a borrower that is more than whitespace; a return date alone
// changes nothing, since "late" asks for both.
bool loan_holds(const Condition& condition, const FieldContent* content, std::string_view today) {
  const json::Value* loan = content ? content->as_value() : nullptr;
  bool lent = false;
  bool late = false;
  if (loan && loan->is_object()) {
    const json::Value* borrower = field(*loan, "borrower");
    const std::string* name = borrower ? borrower->as_string() : nullptr;
    lent = name && !platform_text::trim_whitespace(*name).empty();
    const json::Value* due = field(*loan, "returnDate");
    const std::string* day = due ? due->as_string() : nullptr;
    // Strictly before today: with today at 2024-05-10, a return date of 2024-05-10 is still on
    // time and 2024-05-09 is late. Without a return date a loan is never late.
    late = day && platform_text::less(*day, today);
  }
  const std::string_view op = condition.op;
  if (op == "notLent") return !lent;
  if (op == "lent") return lent;
  if (op == "onTime") return lent && !late;
  if (op == "late") return lent && late;
  return false;
}

// Needed because `<=>` on doubles gives a partial ordering, which does not convert to the strong
// ordering that `compare` returns.
std::strong_ordering order_of(double a, double b) {
  if (a > b) return std::strong_ordering::greater;
  if (b > a) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

// Kept beside the milliseconds so that a day and an instant are never compared as if both were
// points in time.
enum class TimeKind { Day, Instant };

struct Timed {
  TimeKind kind;
  std::int64_t ms;
};

// A day is read as its midnight in UTC; the choice of zone does not matter, as days are only
// measured against other days.
std::optional<Timed> timed(std::string_view text) {
  if (conversion::is_date(text)) {
    std::string midnight(text);
    midnight += "T00:00:00.000Z";
    if (const auto ms = instant::milliseconds(midnight)) return Timed{TimeKind::Day, *ms};
    return std::nullopt;
  }
  if (const auto ms = instant::milliseconds(text)) return Timed{TimeKind::Instant, *ms};
  return std::nullopt;
}

std::optional<std::strong_ordering> compare_texts(std::string a, std::string b) {
  const bool a_day = conversion::is_date(a);
  const bool b_day = conversion::is_date(b);
  // When just one side is a day, the other is cut down to its day in the system zone. Two hours
  // ahead of UTC, 2024-04-30T23:30:00.000Z becomes 2024-05-01 and equals that day. A text that
  // gives no day stays as it is.
  if (a_day != b_day) {
    std::string& other = a_day ? b : a;
    if (std::optional<std::string> day = zone::Zone::system().day_of_instant(other)) other = std::move(*day);
  }
  // Years before zero sort backwards as text: "-0044" comes before "-0100", though year -100 is
  // earlier. Such texts are compared by milliseconds, and fall through to text order if either
  // cannot be read or their kinds differ.
  if (a.starts_with('-') || b.starts_with('-')) {
    const std::optional<Timed> x = timed(a);
    const std::optional<Timed> y = timed(b);
    if (x && y && x->kind == y->kind) return x->ms <=> y->ms;
  }
  return platform_text::compare(a, b);
}

}  // namespace

std::string fold(std::string_view text) { return folding::fold(platform_text::trim_whitespace(text)); }

// The card's value decides the route: a number accepts a number or a text that reads as one, such
// as a typed "12", while a text accepts only a text. Every other pairing has no order and gives
// nothing.
std::optional<std::strong_ordering> compare(const json::Value& content, const json::Value& wanted) {
  if (const json::Number* a = content.as_number()) {
    if (const json::Number* b = wanted.as_number()) return order_of(a->to_double(), b->to_double());
    if (const std::string* b = wanted.as_string()) {
      const std::optional<double> typed = conversion::number_of_text(*b);
      if (!typed) return std::nullopt;
      return order_of(a->to_double(), *typed);
    }
    return std::nullopt;
  }
  if (const std::string* a = content.as_string()) {
    const std::string* b = wanted.as_string();
    if (!b) return std::nullopt;
    return compare_texts(*a, *b);
  }
  return std::nullopt;
}

// An unknown type fails even the negative operators. That differs from a known type with null
// content, for which "isNot", "isEmpty", "unchecked", "noImage" and "notLent" hold.
bool matches(const Condition& condition, std::optional<FieldType> type, const FieldContent* content,
             std::string_view today) {
  if (!type) return false;
  switch (group_of(*type)) {
    case Group::Text:
      return text_holds(condition, content);
    case Group::Elements:
      return elements_hold(condition, content);
    case Group::Ordered:
      return order_holds(condition, content);
    case Group::Checkbox:
      if (condition.op == "checked") return is_checked(content);
      if (condition.op == "unchecked") return !is_checked(content);
      return false;
    case Group::Image:
      if (condition.op == "hasImage") return has_image(content);
      if (condition.op == "noImage") return !has_image(content);
      return false;
    case Group::Loan:
      return loan_holds(condition, content, today);
  }
  return false;
}

// Tells which operators suit a type; `matches` does not ask it. The names must stay in step with
// those the tests above compare against, or an allowed operator would never hold.
bool allows(FieldType type, std::string_view op) {
  static constexpr std::array<std::string_view, 6> text{"contains", "startsWith", "endsWith",
                                                        "is",       "isNot",      "isEmpty"};
  static constexpr std::array<std::string_view, 6> ordered{"eq", "gt", "lt", "ge", "le", "between"};
  static constexpr std::array<std::string_view, 4> loan{"notLent", "lent", "onTime", "late"};
  const auto among = [&](const auto& names) {
    return std::find(names.begin(), names.end(), op) != names.end();
  };
  // Stands before the switch because a choice shares the text group but permits only two of its
  // operators.
  if (type == FieldType::Choice) return op == "is" || op == "isNot";
  switch (group_of(type)) {
    case Group::Text:
      return among(text);
    case Group::Elements:
      return op == "has";
    case Group::Ordered:
      return among(ordered);
    case Group::Checkbox:
      return op == "checked" || op == "unchecked";
    case Group::Image:
      return op == "hasImage" || op == "noImage";
    case Group::Loan:
      return among(loan);
  }
  return false;
}

// A field missing from `types` makes its condition false: under "any" the other conditions can
// still hold, under "all" the list then matches no card.
bool condition_holds(const Context& context, const Condition& condition) {
  const FieldType* type = context.types.get(condition.field);
  return matches(condition, type ? std::optional<FieldType>(*type) : std::nullopt,
                 context.contents.get(condition.field), context.today);
}

bool matches_list(const CardList& list, std::string_view family_id,
                  const platform_text::KeyedMap<FieldType>& types,
                  const platform_text::KeyedMap<conversion::FieldContent>& contents, std::string_view today) {
  // A simple list never matches by conditions, even if its line carries some.
  if (list.kind == ListKind::Simple) return false;
  if (!list.covers(family_id)) return false;
  const Context context{types, contents, today};
  if (list.match == ListMatch::Any) {
    for (const Condition& condition : list.conditions) {
      if (condition_holds(context, condition)) return true;
    }
    // Reached when nothing held. A list with no conditions takes every card of its families, the
    // same result that "all" gives for an empty loop.
    return list.conditions.empty();
  }
  for (const Condition& condition : list.conditions) {
    if (!condition_holds(context, condition)) return false;
  }
  return true;
}

}  // namespace filter

}  // namespace quillex::model::lists
