/*
 * Checks lists of cards from their stored JSON line to the question whether a card belongs to one.
 * CardList::from_line and ListFolder::from_line read a line leniently, and line gives it back for
 * comparison through written. For conditions, when and Case describe one operator on one content,
 * and expect_cases runs a table of them through matches. The last tests take compare on its own
 * and then matches_list, where types and contents are looked up by field id and the results are
 * joined under All or Any.
 */
#include "model/lists.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "support/json_text.hpp"
#include "support/system_zone.hpp"

namespace quillex::model::lists {
namespace {

using quillex::json::Value;
using quillex::model::conversion::FieldContent;
using quillex::model::lists::filter::matches;
using quillex::platform_text::KeyedMap;

using quillex::testing::parsed;
using quillex::testing::SystemZone;

using T = FieldType;

// Expected lines are compared as text, so they have to be spelled in canonical form, with keys in
// alphabetical order.
std::string written(const quillex::json::Object& line) { return quillex::json::canonical(Value(line)); }

FieldContent v(Value value) { return FieldContent::value(std::move(value)); }
// Elements are kept apart from a single value: the same text "polar" meets has as an element but
// not as a value.
FieldContent items(std::vector<std::string> texts) { return FieldContent::items(std::move(texts)); }

// The field id is a fixed "f", since matches is handed the type and content directly. Leaving a
// value out is not the same as passing JSON null.
Condition when(std::string op, std::optional<Value> value = std::nullopt,
               std::optional<Value> value2 = std::nullopt) {
  return Condition{"f", std::move(op), std::move(value), std::move(value2)};
}

struct Case {
  FieldType type;
  std::optional<FieldContent> content;
  Condition condition;
  bool holds;
};

void expect_cases(const std::vector<Case>& cases, std::string_view today = "2024-06-10") {
  for (const Case& c : cases) {
    const FieldContent* content = c.content ? &*c.content : nullptr;
    EXPECT_EQ(matches(c.condition, c.type, content, today), c.holds)
        << c.type.name() << " " << c.condition.op << " "
        << (c.condition.value ? quillex::json::canonical(*c.condition.value) : "-") << " on "
        << (content && content->as_value() ? quillex::json::canonical(*content->as_value())
                                           : "items or nothing");
  }
}

}  // namespace

TEST(ListLines, AListOfANameOnlyIsASmartListOfEveryCard) {
  const std::optional<CardList> list = CardList::from_line("l1", parsed(R"({"name":"All"})"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->id, "l1");
  EXPECT_EQ(list->kind, ListKind::Smart);
  EXPECT_EQ(list->match, ListMatch::All);
  EXPECT_EQ(list->rank, 0);
  // Having no list of families covers any family, unlike an empty list of them, which covers none.
  EXPECT_FALSE(list->families);
  EXPECT_TRUE(list->conditions.empty());
  EXPECT_TRUE(list->display.is_default());
  EXPECT_TRUE(list->covers("any family"));
  // With no conditions there is nothing to fail under All, so a smart list takes in any card.
  EXPECT_TRUE(filter::matches_list(*list, "fam", {}, {}, "2024-06-10"));
  EXPECT_EQ(written(list->line()), R"({"conditions":[],"kind":"smart","match":"all","name":"All","rank":0})");
}

TEST(ListLines, EveryKeyRoundTrips) {
  const char* full =
      R"({"color":"#ff0000","conditions":[{"field":"f1","op":"between","value":"2024-05-01","value2":"2024-05-31"},)"
      R"({"field":"f2","op":"is","value":null},{"field":"f3","op":"checked"},)"
      R"({"field":"f4","op":"has","value":["x",{"y":1}]}],)"
      R"("display":{"columns":[{"fields":["f1"]}]},"families":["b","a"],"folderId":"d1","icon":"star",)"
      R"("kind":"simple","match":"any","name":"Mine","rank":2.5})";
  const std::optional<CardList> list = CardList::from_line("l1", parsed(full));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->conditions.size(), 4u);
  // A null value and a missing one must be told apart, or "value":null would be lost or added when
  // the line is written back.
  EXPECT_EQ(list->conditions[1].value, Value(nullptr));
  EXPECT_FALSE(list->conditions[2].value);
  EXPECT_EQ(list->families, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(written(list->line()), full);

  // An empty list of families must be written as [], because a line without the key would be read
  // as covering any family.
  const CardList made = CardList::make("l2", "New", ListKind::Smart, std::vector<std::string>{},
                                       ListMatch::Any, {when("isEmpty")}, 1);
  EXPECT_EQ(written(made.line()),
            R"({"conditions":[{"field":"f","op":"isEmpty"}],"families":[],"kind":"smart","match":"any",)"
            R"("name":"New","rank":1})");
  EXPECT_EQ(CardList::from_line("l2", Value(made.line()))->line(), made.line());
}

TEST(ListLines, LenientReading) {
  // Only an object with a text as its name is a list; otherwise there is no result rather than an
  // empty list.
  EXPECT_FALSE(CardList::from_line("l", parsed(R"(["name"])")));
  EXPECT_FALSE(CardList::from_line("l", parsed(R"({"kind":"smart"})")));
  EXPECT_FALSE(CardList::from_line("l", parsed(R"({"name":3})")));

  // Each badly typed value falls back on its own and the list still stands: "Simple" and "ANY"
  // fail on their capitals, and a rank given as text becomes 0. Of the five conditions only the
  // last has both field and op as texts, so it alone is kept.
  const auto odd = CardList::from_line(
      "l",
      parsed(
          R"({"name":"x","kind":"Simple","match":"ANY","rank":"3","families":"f1","folderId":4,)"
          R"("icon":null,"color":[],"display":7,)"
          R"("conditions":[1,{"field":"a"},{"op":"is"},{"field":2,"op":"is"},{"field":"b","op":"lt","value":1}]})"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->kind, ListKind::Smart);
  EXPECT_EQ(odd->match, ListMatch::All);
  EXPECT_EQ(odd->rank, 0);
  EXPECT_FALSE(odd->families);
  EXPECT_FALSE(odd->folder_id);
  EXPECT_FALSE(odd->icon);
  EXPECT_FALSE(odd->color);
  EXPECT_EQ(odd->conditions, (std::vector<Condition>{Condition{"b", "lt", Value(1), std::nullopt}}));

  EXPECT_EQ(CardList::from_line("l", parsed(R"({"name":"x","rank":-7})"))->rank, -7);
  EXPECT_EQ(CardList::from_line("l", parsed(R"({"name":"x","kind":"simple","match":"any"})"))->kind,
            ListKind::Simple);

  // A list of families that holds no text covers none.
  for (const char* line : {R"({"name":"x","families":[]})", R"({"name":"x","families":[1,null]})"}) {
    const auto list = CardList::from_line("l", parsed(line));
    ASSERT_TRUE(list);
    // Members that are not texts are dropped but the list itself stays, so [1,null] covers no
    // family. A "families" that is no list at all is ignored instead and restricts nothing.
    EXPECT_EQ(list->families, std::vector<std::string>{});
    EXPECT_FALSE(list->covers("f1"));
    EXPECT_FALSE(filter::matches_list(*list, "f1", {}, {}, "2024-06-10"));
  }
}

TEST(ListLines, FoldersRoundTrip) {
  const char* nested = R"({"folderId":"top","name":"Inner","rank":3})";
  const auto folder = ListFolder::from_line("d2", parsed(nested));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->id, "d2");
  EXPECT_EQ(written(folder->line()), nested);
  const auto top = ListFolder::from_line("d1", parsed(R"({"name":"Top","rank":"x","folderId":1})"));
  ASSERT_TRUE(top);
  EXPECT_EQ(written(top->line()), R"({"name":"Top","rank":0})");
  EXPECT_FALSE(ListFolder::from_line("d", parsed(R"({"rank":1})")));
  EXPECT_FALSE(ListFolder::from_line("d", parsed("null")));
}

TEST(SmartListConditions, TextOperators) {
  const FieldContent eric = v("  \u00c9ric Dupont ");
  // A missing content or condition value counts as the empty text. So contains and endsWith hold
  // for an empty value, but is does not, even on an empty content, and isNot answers the opposite
  // of is. Elements are joined with ", ", which makes "a" and "b" the text "a, b", and a number is
  // read as its text. A line break is kept as it is, so "one line" is not found across it. has and
  // eq are no text operators and fail although the texts agree.
  expect_cases({
      {T::Text, eric, when("is", "eric dupont"), true},
      {T::Text, eric, when("is", "Eric"), false},
      {T::Text, std::nullopt, when("is"), false},
      {T::Text, v(""), when("is", ""), false},
      {T::Text, eric, when("isNot", "eric"), true},
      {T::Text, eric, when("isNot", "ERIC DUPONT"), false},
      {T::Text, eric, when("isNot"), true},
      {T::Text, std::nullopt, when("isNot"), true},
      {T::Text, eric, when("isEmpty"), false},
      {T::Text, v("  "), when("isEmpty"), true},
      {T::Text, v(nullptr), when("isEmpty"), true},
      {T::Text, std::nullopt, when("isEmpty"), true},
      {T::Text, eric, when("contains", "eric"), true},
      {T::Text, eric, when("contains", "c dup"), true},
      {T::Text, eric, when("contains", "xyz"), false},
      {T::Text, std::nullopt, when("contains"), true},
      {T::Text, v(""), when("contains", "  "), true},
      {T::Text, std::nullopt, when("contains", "a"), false},
      {T::Text, eric, when("startsWith", "\u00e9ric"), true},
      {T::Text, eric, when("startsWith", "dupont"), false},
      {T::Text, eric, when("endsWith", "DUPONT"), true},
      {T::Text, std::nullopt, when("endsWith", ""), true},
      {T::LongText, v("Line one\nLine two"), when("contains", "one line"), false},
      {T::LongText, v("Line one\nLine two"), when("contains", "one\nline"), true},
      {T::Choice, v("Rouge"), when("is", "rouge"), true},
      {T::Url, v("https://Example.com/A"), when("contains", "example.com/a"), true},
      {T::Text, items({"a", "b"}), when("is", "a, b"), true},
      {T::Text, v(12), when("is", 12), true},
      {T::Text, eric, when("has", "eric"), false},
      {T::Text, eric, when("eq", "eric dupont"), false},
  });
}

TEST(SmartListConditions, ElementsOperators) {
  // has trims and folds both sides, so " polar " meets "Polar". A condition without a value finds
  // nothing, even in an empty element, and neither a single value nor a missing content has
  // elements to search.
  expect_cases({
      {T::Tags, items({"rock", " polar "}), when("has", "Polar"), true},
      {T::Tags, items({"rock"}), when("has", "pol"), false},
      {T::Tags, items({"\u00c9t\u00e9"}), when("has", "ete"), true},
      {T::Tags, items({""}), when("has"), false},
      {T::Tags, v("polar"), when("has", "polar"), false},
      {T::Tags, std::nullopt, when("has", "polar"), false},
      {T::Gallery, items({"a.jpg"}), when("has", "A.JPG"), true},
      {T::Tags, items({"rock"}), when("contains", "rock"), false},
  });
}

TEST(SmartListConditions, OrderedOperators) {
  // The condition's value may be a text that reads as a number, "12,50 €" being 12.5, but the
  // content must be a number already, so "12" fails. between takes in both bounds, needs both, and
  // fails when they are reversed. Negative years compare by size: -0044 is later than -0100,
  // though as plain text "-0044" would come first.
  expect_cases({
      {T::Number, v(12), when("eq", 12), true},
      {T::Number, v(12), when("eq", "12"), true},
      {T::Number, v(12), when("eq", 12.0), true},
      {T::Price, v(12.5), when("eq", "12,50 \u20ac"), true},
      {T::Number, v(12), when("gt", 11), true},
      {T::Number, v(12), when("gt", 12), false},
      {T::Number, v(12), when("ge", 12), true},
      {T::Number, v(12), when("lt", "abc"), false},
      {T::Number, v(-3), when("lt", -2.5), true},
      {T::Number, v(12), when("le", 12), true},
      {T::Stars, v(3), when("between", 2, 4), true},
      {T::Stars, v(3), when("between", 2), false},
      {T::Number, v("12"), when("eq", 12), false},
      {T::Date, v("2024-05-01"), when("between", "2024-05-01", "2024-05-31"), true},
      {T::Date, v("2024-05-31"), when("between", "2024-05-01", "2024-05-31"), true},
      {T::Date, v("2024-06-01"), when("between", "2024-05-01", "2024-05-31"), false},
      {T::Date, v("2024-05-01"), when("between", "2024-05-31", "2024-05-01"), false},
      {T::Date, v("-0044-03-15"), when("lt", "0001-01-01"), true},
      {T::Date, v("-0044-03-15"), when("gt", "-0100-01-01"), true},
      {T::DateTime, v("-0044-03-15T10:00:00.000Z"), when("gt", "-0044-03-15T09:00:00.000Z"), true},
      {T::DateTime, v("2024-05-01T10:00:00.000Z"), when("lt", "2024-05-01T11:00:00.000Z"), true},
      {T::Date, v("2024-05-01"), when("ge", "2024-04-30"), true},
  });
  // Whatever the operator: no content, elements, no value, or nothing to compare.
  for (const char* op : {"eq", "gt", "lt", "ge", "le", "between", "is"}) {
    // Most rows give both values, so that between fails on their kind and not for want of a bound.
    expect_cases({
        {T::Number, v(12), when(op, true, true), false},
        {T::Number, v(12), when(op, nullptr, nullptr), false},
        {T::Number, v(true), when(op, 1, 1), false},
        {T::Number, std::nullopt, when(op, 12, 12), false},
        {T::Number, items({"12"}), when(op, 12, 12), false},
        {T::Number, v(12), when(op, std::nullopt, 12), false},
        {T::Date, v("2024-05-01"), when(op, 20240501, 20240501), false},
    });
  }
}

TEST(SmartListConditions, CheckboxImageAndLoanOperators) {
  const Value on_time = parsed(R"({"borrower":"Ann","returnDate":"2024-06-10"})");
  const Value late = parsed(R"({"borrower":"Ann","returnDate":"2024-06-09"})");
  // checked wants a JSON true and unchecked is its opposite, so 1 and a missing content count as
  // unchecked. hasImage wants a non-empty text and does not trim it: " " is an image, "" and 3 are
  // not. A loan is lent only with a borrower that is not blank; without one it is not late even
  // after its date. With a return date that is missing or given as a number, it is not late
  // either.
  expect_cases({
      {T::Checkbox, v(true), when("checked"), true},
      {T::Checkbox, v(1), when("checked"), false},
      {T::Checkbox, v(1), when("unchecked"), true},
      {T::Checkbox, v("true"), when("checked"), false},
      {T::Checkbox, std::nullopt, when("unchecked"), true},
      {T::Checkbox, v(true), when("isEmpty"), false},
      {T::Image, v("a.jpg"), when("hasImage"), true},
      {T::Image, v(" "), when("hasImage"), true},
      {T::Image, v(""), when("noImage"), true},
      {T::Image, v(3), when("noImage"), true},
      {T::Image, std::nullopt, when("noImage"), true},
      {T::Image, items({"a.jpg"}), when("hasImage"), false},
      {T::Loan, v(parsed(R"({"borrower":"  "})")), when("notLent"), true},
      {T::Loan, v(parsed(R"({"borrower":"  "})")), when("lent"), false},
      {T::Loan, v(on_time), when("lent"), true},
      {T::Loan, v(on_time), when("onTime"), true},
      {T::Loan, v(on_time), when("late"), false},
      {T::Loan, v(late), when("late"), true},
      {T::Loan, v(late), when("onTime"), false},
      {T::Loan, v(parsed(R"({"borrower":"Ann"})")), when("onTime"), true},
      {T::Loan, v(parsed(R"({"borrower":"Ann","returnDate":20240101})")), when("late"), false},
      {T::Loan, v(parsed(R"({"returnDate":"2000-01-01"})")), when("late"), false},
      {T::Loan, v("Ann"), when("notLent"), true},
      {T::Loan, v("Ann"), when("lent"), false},
      {T::Loan, std::nullopt, when("notLent"), true},
      {T::Loan, v(on_time), when("is", "Ann"), false},
  });
  // A loan due today is on time, and late from the next day on.
  const FieldContent due = v(on_time);
  EXPECT_TRUE(matches(when("onTime"), T::Loan, &due, "2024-06-10"));
  EXPECT_TRUE(matches(when("late"), T::Loan, &due, "2024-06-11"));
}

TEST_F(SystemZone, DaysMeetInstantsByLocalDay) {
  // In a POSIX zone setting the sign counts west of UTC, so "XST-2" is two hours ahead of it.
  use("XST-2");
  const FieldContent day = v("2024-05-01");
  // 23:30 UTC is already the next day two hours east of UTC.
  EXPECT_TRUE(matches(when("lt", "2024-05-01T23:30:00.000Z"), T::Date, &day, "2024-06-10"));
  EXPECT_FALSE(matches(when("eq", "2024-05-01T23:30:00.000Z"), T::Date, &day, "2024-06-10"));
  const FieldContent instant = v("2024-05-01T23:30:00.000Z");
  // It works the other way round too: the instant is brought to its local day, 2 May, and matched
  // as a whole day, so both bounds of between may be that day.
  EXPECT_TRUE(matches(when("eq", "2024-05-02"), T::DateTime, &instant, "2024-06-10"));
  EXPECT_TRUE(matches(when("between", "2024-05-02", "2024-05-02"), T::DateTime, &instant, "2024-06-10"));

  use("UTC0");
  EXPECT_TRUE(matches(when("eq", "2024-05-01T23:30:00.000Z"), T::Date, &day, "2024-06-10"));
  EXPECT_TRUE(matches(when("lt", "2024-05-02"), T::DateTime, &instant, "2024-06-10"));
}

TEST(SmartListConditions, Compare) {
  EXPECT_EQ(filter::compare(Value(2), Value(10)), std::strong_ordering::less);
  // The left side sets the kind: with a number there, the text "1 000" is read as 1000. A text on
  // the left is not turned into a number, so "2" against 10 has no order.
  EXPECT_EQ(filter::compare(Value(2), Value("1 000")), std::strong_ordering::less);
  EXPECT_EQ(filter::compare(Value(0.0), Value(-0.0)), std::strong_ordering::equal);
  EXPECT_EQ(filter::compare(Value(2), Value("two")), std::nullopt);
  EXPECT_EQ(filter::compare(Value(2), Value(true)), std::nullopt);
  EXPECT_EQ(filter::compare(Value("b"), Value("a")), std::strong_ordering::greater);
  EXPECT_EQ(filter::compare(Value("\u00e9"), Value("e\u0301")), std::strong_ordering::equal);
  EXPECT_EQ(filter::compare(Value("2"), Value(10)), std::nullopt);
  EXPECT_EQ(filter::compare(Value(true), Value(true)), std::nullopt);
  EXPECT_EQ(filter::compare(quillex::json::array({1}), quillex::json::array({1})), std::nullopt);
  // A text beginning with "-" that is neither a day nor an instant compares as a text.
  EXPECT_EQ(filter::compare(Value("-b"), Value("-a")), std::strong_ordering::greater);
  EXPECT_EQ(filter::fold("  \u00c9ric\u00a0"), "eric");
}

TEST(SmartLists, MatchAllAnyFamiliesAndIds) {
  KeyedMap<FieldType> types;
  types.insert("caf\u00e9", T::Text);
  types.insert("n", T::Number);
  KeyedMap<FieldContent> contents;
  contents.insert("caf\u00e9", v("Noir"));
  contents.insert("n", v(3));
  const std::string_view today = "2024-06-10";

  // The condition's field id in another normalization form finds both the type and the content.
  const Condition noir{"cafe\u0301", "is", Value("noir"), std::nullopt};
  const Condition big{"n", "gt", Value(10), std::nullopt};
  // No type is known for "gone", and such a condition fails even with isEmpty, which a missing
  // content would otherwise satisfy.
  const Condition erased{"gone", "isEmpty", std::nullopt, std::nullopt};
  const filter::Context context{types, contents, today};
  EXPECT_TRUE(filter::condition_holds(context, noir));
  EXPECT_FALSE(filter::condition_holds(context, big));
  EXPECT_FALSE(filter::condition_holds(context, erased));

  CardList list = CardList::make("l", "L", ListKind::Smart, std::nullopt, ListMatch::All, {noir, big}, 0);
  EXPECT_FALSE(filter::matches_list(list, "f1", types, contents, today));
  list.match = ListMatch::Any;
  EXPECT_TRUE(filter::matches_list(list, "f1", types, contents, today));
  list.conditions = {erased, big};
  EXPECT_FALSE(filter::matches_list(list, "f1", types, contents, today));
  list.conditions = {noir};
  list.match = ListMatch::All;
  EXPECT_TRUE(filter::matches_list(list, "f1", types, contents, today));
  // A condition on a field without a type is not skipped: it makes the whole list fail under All.
  list.conditions.push_back(erased);
  EXPECT_FALSE(filter::matches_list(list, "f1", types, contents, today));

  list.conditions = {noir};
  list.families = std::vector<std::string>{"fam\u00e9"};
  EXPECT_TRUE(filter::matches_list(list, "fame\u0301", types, contents, today));
  EXPECT_FALSE(filter::matches_list(list, "other", types, contents, today));

  list.families.reset();
  // Conditions do not count for a simple list: it turns the card down both while noir holds and
  // once no condition is left, where a smart list would take it in.
  list.kind = ListKind::Simple;
  EXPECT_FALSE(filter::matches_list(list, "f1", types, contents, today));
  list.conditions.clear();
  EXPECT_FALSE(filter::matches_list(list, "f1", types, contents, today));
}

}  // namespace quillex::model::lists
