// The list editor's rules over the edited copy of a list.

#include "Quillex5/model/browsing/list_editing.hpp"

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app::list_editing {
namespace {

using core_services::Filter::FieldType;

// No field and a type name that from_raw does not know both end as no type, so callers treat them
// alike.
std::optional<FieldType> type_of(const std::optional<Field>& field) {
  return field ? FieldType::from_raw(field->type_name) : std::nullopt;
}

std::vector<std::string> operators_of(const std::optional<Field>& field) {
  std::vector<std::string> names;
  for (const std::string_view op : core_services::Filter::operators(type_of(field))) names.emplace_back(op);
  return names;
}

// Spaces and tabs only, as a name is typed.
std::string_view trim_blanks(std::string_view text) {
  // The result is a view into the text given and must not outlive it. In "\t ab " the first kept
  // character is at 2 and the last at 3, so 2 characters stay. Line feeds are kept.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void set_family(CardList& list, const std::string& family, bool taken) {
  // No family list means that every family is taken, so there is nothing to add to or remove from
  // until set_all_families has written one.
  if (!list.families) return;
  // Erasing first keeps a family in the list at most once; taking one that is already there moves
  // it to the end.
  std::erase(*list.families, family);
  if (taken) list.families->push_back(family);
}

void add_condition(CardList& list, const std::vector<ConditionField>& fields) {
  if (fields.empty()) return;
  const auto ops = operators_of(fields.front().field);
  // "is" stands in when the field's type offers no operator, so that a condition has one in every
  // case. Both values start empty.
  list.conditions.push_back({fields.front().field.id, ops.empty() ? "is" : ops.front(), {}, {}});
}

std::optional<Field> field_of(const Condition& condition, const std::vector<ConditionField>& fields) {
  const auto found =
      std::ranges::find_if(fields, [&](const ConditionField& f) { return f.field.id == condition.field; });
  // The field is copied out, so the result stays good after the offered fields are gone.
  return found == fields.end() ? std::nullopt : std::optional(found->field);
}

std::vector<std::string> operators(const Condition& condition, const std::vector<ConditionField>& fields) {
  return operators_of(field_of(condition, fields));
}

void choose_field(Condition& condition, const std::string& field, const std::vector<ConditionField>& fields) {
  // The field is set before the operators are read, because they are looked up through
  // condition.field; the other way round would give those of the former field.
  condition.field = field;
  const auto ops = operators(condition, fields);
  if (std::ranges::find(ops, condition.op) == ops.end()) condition.op = ops.empty() ? "is" : ops.front();
  // Both values go even when the operator stays or the same field is chosen again, as they were
  // typed for the field named before.
  condition.value.reset();
  condition.value2.reset();
}

// Only the core's own set says no: an operator it does not list there, even an unknown one, counts
// as taking a value.
bool takes_value(std::string_view op) { return !core_services::Filter::without_value().contains(op); }

// A missing field is read as an empty type name and so gets the general prompt.
std::string prompt_key(const std::optional<Field>& field) {
  const std::string type = field ? field->type_name : "";
  if (type == "number" || type == "price" || type == "stars") return "list.promptNumber";
  if (type == "date" || type == "dateTime") return "list.promptDate";
  return "list.promptValue";
}

std::optional<json::Value> read_value(const std::string& typed, const std::optional<Field>& field) {
  const std::string trimmed(trim_blanks(typed));
  if (trimmed.empty()) return std::nullopt;
  const std::string type = field ? field->type_name : "";
  // Types other than these four keep the text as typed, outer blanks included: trimming only
  // decided whether there was anything to store.
  if (type != "number" && type != "price" && type != "date" && type != "stars") return json::Value(typed);
  // The type is one of the four names tested above, and from_raw must know each of them, since its
  // result is dereferenced unchecked.
  const auto converted =
      model::conversion::convert(model::conversion::FieldContent::value(json::Value(trimmed)),
                                 FieldType::Text, *FieldType::from_raw(type));
  if (converted)
    if (const json::Value* value = converted->as_value()) return *value;
  // What does not convert is kept as text rather than lost, so " abc " typed for a number is
  // stored as "abc".
  return json::Value(trimmed);
}

std::string shown_value(const std::optional<json::Value>& value) {
  return value ? core_services::Display::text(JSONValue::from(*value)) : std::string();
}

std::string trimmed_name(const std::string& name) { return std::string(trim_blanks(name)); }

}  // namespace quillex::app::list_editing

namespace quillex::app {

using list_editing::ConditionField;

// Judged by the id alone, so a stored list stays known whatever was edited in the copy.
bool ListEditing::is_new(const CardList& list) const { return !model_->collection().list(list.id); }

std::string ListEditing::title(const CardList& list) const {
  if (is_new(list)) return shared_texts::new_list(list.kind);
  return phrases::filled("common.quoted", {{"text", list.name}});
}

std::vector<ConditionField> ListEditing::condition_fields(const CardList& list) const {
  std::vector<ConditionField> offered;
  const auto& store = model_->collection().store();
  if (!store) return offered;
  for (const Family& family : model_->collection().families()) {
    if (!list.covers(family.id)) continue;
    // A failed read skips this family only; the fields of the others are still offered.
    const auto fields = attempt([&] { return store->fields(family.id, false); });
    if (!fields) continue;
    for (const Field& field : *fields) offered.push_back({field, family.name});
  }
  return offered;
}

void ListEditing::set_all_families(CardList& list, bool all) const {
  if (all) {
    list.families.reset();
    return;
  }
  // Each id is written out so that set_family can then remove one: from a, b and c, unchecking b
  // leaves a and c. A family made later is not in such a list.
  std::vector<std::string> ids;
  for (const Family& family : model_->collection().families()) ids.push_back(family.id);
  list.families = std::move(ids);
}

std::int64_t ListEditing::count(const CardList& list) const {
  const auto& store = model_->collection().store();
  if (!store) return 0;
  // The day comes from the context's clock, the one the rest of the window reads, and not straight
  // from the system.
  const std::string today = today_key(model_->context().scheduling.clock->now());
  const auto cards = attempt([&] { return store->cards(list, today); });
  return cards ? static_cast<std::int64_t>(cards->size()) : 0;
}

// The edited list is taken by value, so trimming its name does not change the caller's copy.
void ListEditing::save(const CardList& original, CardList edited) const {
  edited.name = list_editing::trimmed_name(edited.name);
  model_->lists().save_list(edited, original, true);
}

}  // namespace quillex::app
