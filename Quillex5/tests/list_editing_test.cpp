// The list editor's rules on the demo collection and virtual time: smart lists made with its condition rows
// show exactly what the core's rule selects, edited ones follow, and the rows' field, operator and value
// rules hold.
#include "Quillex5/model/browsing/list_editing.hpp"

#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app::testing {
namespace {

using model::lists::ListKind;
using model::lists::ListMatch;

// Checks the list editor against the core by building conditions the way its rows do, then
// comparing three answers: the cards the store selects for the list, the editor's own count, and
// the rows the window shows after saving. The fixture opens a demo collection of 400 cards; saves
// and undos reach the window once the virtual-time scheduler has run until idle, so shown rows are
// read only after that. The last test stays with an unsaved list and checks its family choice, the
// fallback of operators and the reading of typed values.
class ListEditingTest : public WindowTest {
 protected:
  void SetUp() override {
    open(demo("demo", 400));
    keep_undo();
  }

  // A condition on the demo's field of that label, made as the editor's rows make it.
  void condition(CardList& list, const std::string& label, const std::string& op, const std::string& typed,
                 const std::string& typed2 = "") {
    const auto fields = ListEditing(model).condition_fields(list);
    list_editing::add_condition(list, fields);
    const auto found = std::ranges::find_if(fields, [&](const auto& f) { return f.field.label == label; });
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the end iterator
    // from being dereferenced below.
    ASSERT_NE(found, fields.end()) << label;
    auto& made = list.conditions.back();
    // The field comes before the operator and value: it decides which operators are offered, and
    // choosing one clears any value already set.
    list_editing::choose_field(made, found->field.id, fields);
    const auto ops = list_editing::operators(made, fields);
    ASSERT_NE(std::ranges::find(ops, op), ops.end()) << op;
    made.op = op;
    // Operators such as "checked" take no value, so the typed text is ignored and the value stays
    // unset.
    if (list_editing::takes_value(op)) made.value = list_editing::read_value(typed, found->field);
    if (op == "between") made.value2 = list_editing::read_value(typed2, found->field);
  }
  // Asks the store directly, bypassing the window. Today's key comes from the scheduler's virtual
  // clock, so date rules don't depend on the day the test runs.
  std::set<std::string> core_cards(const CardList& list) {
    const auto ids = model->collection().store()->cards(list, today_key(scheduler->now()));
    return {ids.begin(), ids.end()};
  }
  // A set drops the order of the rows, so comparisons concern which cards are shown, not how they
  // are sorted.
  std::set<std::string> shown_set() {
    const auto ids = shown_ids();
    return {ids.begin(), ids.end()};
  }

};

TEST_F(ListEditingTest, ASmartListMadeInTheEditorShowsWhatTheCoresRuleSelects) {
  struct Case {
    std::string name;
    ListMatch match;
    std::vector<std::vector<std::string>> conditions;  // label, operator, value[, value2]
  };
  // The blanks in " 200" and "400 " are deliberate input, as number fields must ignore them. "all"
  // and "any" combine a Note condition with the same Lu condition to exercise both kinds of match.
  const std::vector<Case> cases = {
      {"text", ListMatch::All, {{"Titre", "contains", "la"}}},
      {"number", ListMatch::All, {{"Pages", "between", " 200", "400 "}}},
      {"date", ListMatch::All, {{"Date d'achat", "ge", "2015-01-01"}}},
      {"stars", ListMatch::All, {{"Note", "ge", "3"}}},
      {"tags", ListMatch::All, {{"Genres", "has", "Roman"}}},
      {"loan", ListMatch::All, {{"Prêt", "notLent", ""}}},
      {"all", ListMatch::All, {{"Note", "ge", "2"}, {"Lu", "checked", ""}}},
      {"any", ListMatch::Any, {{"Note", "ge", "5"}, {"Lu", "checked", ""}}},
  };
  // Counts cases selecting between 1 and 399 cards. With 8 cases at least 6 must do so; otherwise
  // matching sets could merely mean that everything, or nothing, was selected.
  std::size_t partial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardList list = model->collection().new_list(ListKind::Smart);
    list.name = " " + c.name + "\t";
    list.match = c.match;
    for (const auto& row : c.conditions)
      condition(list, row[0], row[1], row[2], row.size() > 3 ? row[3] : "");
    // Computed from the list before it is saved, so the count below is also checked on an unsaved
    // list.
    const std::set<std::string> expected = core_cards(list);
    EXPECT_EQ(ListEditing(model).count(list), static_cast<std::int64_t>(expected.size()));
    if (!expected.empty() && expected.size() < 400) ++partial;
    // A new list is passed as both the old and the edited state, and is still stored. For a list
    // already stored, the same call writes nothing.
    ListEditing(model).save(list, list);
    scheduler->run_until_idle();
    ASSERT_TRUE(model->current_list());
    EXPECT_EQ(model->current_list()->name, c.name);
    EXPECT_EQ(shown_set(), expected);
  }
  // The conditions did select: most cases keep some cards and leave others.
  EXPECT_GE(partial, cases.size() - 2);
}

TEST_F(ListEditingTest, EditingAStoredListsConditionsUpdatesItsRowsAsOneUndoStep) {
  CardList list = model->collection().new_list(ListKind::Smart);
  list.name = "Good";
  condition(list, "Note", "ge", "4");
  ListEditing(model).save(list, list);
  scheduler->run_until_idle();
  // A copy, kept as the "before" state for the later save.
  const CardList stored = *model->current_list();
  EXPECT_FALSE(ListEditing(model).is_new(stored));
  EXPECT_EQ(ListEditing(model).title(stored), "“Good”");
  const auto before = shown_set();

  CardList edited = stored;
  const auto fields = ListEditing(model).condition_fields(edited);
  edited.conditions[0].value =
      list_editing::read_value("2", list_editing::field_of(edited.conditions[0], fields));
  // Lowering the threshold from 4 to 2 must add cards, so the count has to grow strictly; the edit
  // is not saved yet.
  EXPECT_GT(ListEditing(model).count(edited), static_cast<std::int64_t>(before.size()));
  ListEditing(model).save(stored, edited);
  scheduler->run_until_idle();
  EXPECT_EQ(shown_set(), core_cards(edited));
  EXPECT_EQ(manager->undo_action_name(), "the list “Good”");
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(shown_set(), before);

  // Saving with no change writes nothing.
  ListEditing(model).save(*model->current_list(), *model->current_list());
  // One undo must have emptied the stack, so a separate step left by the list's creation or by the
  // unchanged save would fail here.
  EXPECT_FALSE(manager->can_undo());
}

TEST_F(ListEditingTest, FamiliesFieldsOperatorsAndTypedValues) {
  CardList list = model->collection().new_list(ListKind::Smart);
  EXPECT_EQ(ListEditing(model).title(list), "New smart list");
  // Off: every family checked; all unchecked: no field offered, no condition added, no card.
  ListEditing(model).set_all_families(list, false);
  // The families are optional: no set means every family, while an empty set means none. Switching
  // "all" off therefore starts from a full set.
  ASSERT_EQ(list.families->size(), model->collection().families().size());
  // Unchecking one family empties the set only because the demo has a single family.
  list_editing::set_family(list, model->collection().families().front().id, false);
  EXPECT_TRUE(list.families->empty());
  EXPECT_TRUE(ListEditing(model).condition_fields(list).empty());
  list_editing::add_condition(list, ListEditing(model).condition_fields(list));
  EXPECT_TRUE(list.conditions.empty());
  EXPECT_EQ(ListEditing(model).count(list), 0);
  ListEditing(model).set_all_families(list, true);
  EXPECT_FALSE(list.families);

  const auto fields = ListEditing(model).condition_fields(list);
  list_editing::add_condition(list, fields);
  ASSERT_EQ(list.conditions.size(), 1U);
  // This reference stays valid only while no condition is added to or removed from the list.
  auto& made = list.conditions[0];
  EXPECT_EQ(made.field, fields.front().field.id);
  EXPECT_EQ(made.op, "contains");
  const auto id_of = [&](const std::string& label) {
    return std::ranges::find_if(fields, [&](const auto& f) { return f.field.label == label; })->field.id;
  };
  // A valid operator stays from one text field to another; a number field takes "eq"; values always go.
  made.op = "startsWith";
  // Set by hand so that the clearing by the next choice of field can be seen.
  made.value = json::Value("x");
  list_editing::choose_field(made, id_of("Éditeur"), fields);
  EXPECT_EQ(made.op, "startsWith");
  EXPECT_FALSE(made.value);
  // "startsWith" is not offered for a number, so the operator falls back to "eq"; for Lu it then
  // becomes "checked".
  list_editing::choose_field(made, id_of("Pages"), fields);
  EXPECT_EQ(made.op, "eq");
  list_editing::choose_field(made, id_of("Lu"), fields);
  EXPECT_EQ(made.op, "checked");
  EXPECT_FALSE(list_editing::takes_value(made.op));
  // An id matching no field gives no field and no operators, rather than an error.
  made.field = "erased";
  EXPECT_FALSE(list_editing::field_of(made, fields));
  EXPECT_TRUE(list_editing::operators(made, fields).empty());

  struct Typed {
    std::string label;
    std::string typed;
    std::optional<json::Value> stored;
  };
  // Text that doesn't fit its field is kept as typed: "7" for Note stays a string while "3"
  // becomes 3.0, and 30 February stays as written. Blank input in a number field gives no value,
  // but a text field keeps its surrounding blanks.
  const std::vector<Typed> typed = {
      {"Pages", "12", json::Value(12.0)},       {"Pages", "  7 ", json::Value(7.0)},
      {"Pages", "abc", json::Value("abc")},     {"Pages", "  ", std::nullopt},
      {"Note", "3", json::Value(3.0)},          {"Note", "7", json::Value("7")},
      {"Titre", " abc ", json::Value(" abc ")}, {"Date d'achat", "2024-02-30", json::Value("2024-02-30")},
  };
  for (const Typed& t : typed) {
    const auto field = list_editing::field_of({id_of(t.label), "eq", {}, {}}, fields);
    EXPECT_EQ(list_editing::read_value(t.typed, field), t.stored) << t.label << " '" << t.typed << "'";
  }
  EXPECT_EQ(list_editing::prompt_key(list_editing::field_of({id_of("Note"), "eq", {}, {}}, fields)),
            "list.promptNumber");
  // Without a field, the prompt falls back to the general one.
  EXPECT_EQ(list_editing::prompt_key(std::nullopt), "list.promptValue");
  EXPECT_EQ(list_editing::trimmed_name(" \t Books "), "Books");
}

}  // namespace
}  // namespace quillex::app::testing
