#pragma once

// The list editor's rules, over a private copy of the list that nothing writes until it is saved: the
// title, the fields a condition may name, the families a smart list takes, adding a condition, choosing a
// condition's field (its operator kept when still valid, its values cleared), reading a typed value as the
// field's type stores it, and how many cards the edited list selects by the core's own rule.
//
// What needs the window (its lists, families and store) is `ListEditing`'s; the rest are rules of the copy.
//
//   ListEditing editing(model);
//   CardList edited = original;
//   list_editing::add_condition(edited, editing.condition_fields(edited));
//   found = editing.count(edited);
//   editing.save(original, edited);
//
// Main thread only; the count reads the window's store synchronously.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::list_editing {

using Condition = model::lists::Condition;

// A field a condition may name, with its family's name.
struct ConditionField {
  Field field;
  std::string family;
};

void set_family(CardList& list, const std::string& family, bool taken);
// Appends a condition on the first field offered with that field's first operator; none offered, nothing.
void add_condition(CardList& list, const std::vector<ConditionField>& fields);
// The condition's field among those offered, if it still is.
std::optional<Field> field_of(const Condition& condition, const std::vector<ConditionField>& fields);
// The operators offered for the condition's field; none for an erased field or an unknown type.
std::vector<std::string> operators(const Condition& condition, const std::vector<ConditionField>& fields);
// Names that field; an operator the field's type does not offer becomes its first one; values go.
void choose_field(Condition& condition, const std::string& field, const std::vector<ConditionField>& fields);
// Whether the operator takes a value, and a second one.
bool takes_value(std::string_view op);
// The key of the value fields' prompt for the field's type.
std::string prompt_key(const std::optional<Field>& field);
// What a typed value stores: nothing for blanks; a number, rating or date read as such for those types
// (else the trimmed text); the text as typed for any other type.
std::optional<json::Value> read_value(const std::string& typed, const std::optional<Field>& field);
// A stored value as its field shows it.
std::string shown_value(const std::optional<json::Value>& value);
// The name as the Save button sees it: trimmed of spaces and tabs.
std::string trimmed_name(const std::string& name);

}  // namespace quillex::app::list_editing

namespace quillex::app {

// The list editor's reads and its saving through the window. It holds the window model, so that the views
// holding it keep the model while they live.
class ListEditing {
 public:
  explicit ListEditing(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  // The window's families, in its order.
  const std::vector<Family>& families() const { return model_->collection().families(); }
  // Whether the list is not among the window's lists yet.
  bool is_new(const CardList& list) const;
  // "New simple list", "New smart list", or the edited name quoted.
  std::string title(const CardList& list) const;
  // The fields of the families the list covers, family by family in the window's order; a family whose
  // fields cannot be read gives none.
  std::vector<list_editing::ConditionField> condition_fields(const CardList& list) const;
  // Off: every family, each checked; on: all families, the family list gone.
  void set_all_families(CardList& list, bool all) const;
  // The cards the edited list selects now; 0 without a store or when the read fails.
  std::int64_t count(const CardList& list) const;
  // The name trimmed of spaces and tabs, then saved: a new list whole and chosen, a stored one as what
  // differs.
  void save(const CardList& original, CardList edited) const;

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace quillex::app
