// Smart-list conditions on the contents a window holds: the operators offered by type, and the places
// where the application orders values unlike the core (typed numbers read whole, days never read as an
// instant's day, searches failing on an empty field).
#include "QuillexCore/values/filter_values.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/value.hpp"

namespace quillex::core_services {
namespace {

using Filter::Condition;
using Filter::FieldContent;
using Filter::FieldType;

// One row of the table: a field's type and content, the operator and value of the condition, and
// whether the condition must hold.
struct OrderCase {
  FieldType type;
  json::Value content;
  std::string op;
  json::Value value;
  bool holds;
};

TEST(Filter, OrdersValuesTheApplicationsWay) {
  // "9,5" reads as 9.5, so 12 is greater; "9 " and "9 €" are not read as 9, so the same operator
  // fails. Content that is itself the text "12" is compared as text, where "1" comes before "9",
  // hence "12" lt "9" holds. Years before zero need reading as days: as plain texts "-0500" would
  // come after "-0100", the reverse of the order expected. A boolean does not equal even itself on
  // a stars field.
  const OrderCase cases[] = {
      {FieldType::Number, json::Value(std::int64_t{12}), "gt", json::Value("9,5"), true},
      {FieldType::Number, json::Value(std::int64_t{12}), "gt", json::Value("9 "), false},
      {FieldType::Price, json::Value(std::int64_t{12}), "gt", json::Value("9 €"), false},
      {FieldType::Number, json::Value(std::int64_t{12}), "ge", json::Value(std::int64_t{12}), true},
      {FieldType::Number, json::Value(std::int64_t{12}), "gt", json::Value(std::int64_t{12}), false},
      {FieldType::Number, json::Value("12"), "lt", json::Value("9"), true},
      {FieldType::Date, json::Value("2024-05-01"), "lt", json::Value("2024-12-31"), true},
      {FieldType::Date, json::Value("-0500-01-01"), "lt", json::Value("-0100-01-01"), true},
      // A day against an instant is ordered as texts, whatever the instant's local day.
      {FieldType::Date, json::Value("2024-05-01"), "gt", json::Value("-0100-01-01T00:00:00.000Z"), true},
      {FieldType::DateTime, json::Value("2024-05-01"), "eq", json::Value("2024-05-01T10:00:00.000Z"), false},
      {FieldType::DateTime, json::Value("2024-05-01"), "lt", json::Value("2024-05-01T10:00:00.000Z"), true},
      // A day that does not exist reads as no day, so the texts are compared.
      {FieldType::Date, json::Value("-0100-04-31"), "gt", json::Value("-0100-05-01"), false},
      {FieldType::Stars, json::Value(true), "eq", json::Value(true), false},
  };
  for (const OrderCase& c : cases) {
    // The row's value is wrapped as the field's content, and matches takes its address: a null
    // pointer there means that the card has no content for the field, as the text conditions below
    // use it.
    const FieldContent content = FieldContent::value(c.content);
    // No row needs a second value, which between alone takes in these tests. The message prints
    // both sides as canonical JSON, so that the text "12", in quotes, can be told from the number
    // 12.
    EXPECT_EQ(Filter::matches(Condition{"f", c.op, c.value, std::nullopt}, c.type, &content, "2025-01-01"),
              c.holds)
        << json::canonical(c.content) << " " << c.op << " " << json::canonical(c.value);
  }
}

TEST(Filter, BetweenIncludesBothBoundsAndNeedsTheSecond) {
  const Condition between{"f", "between", json::Value(std::int64_t{1}), json::Value(std::int64_t{10})};
  // Both ends belong to the range: 1 and 10 hold, and 11 just below is the first whole number past
  // it.
  for (const std::int64_t n : {1, 10}) {
    const FieldContent content = FieldContent::value(json::Value(n));
    EXPECT_TRUE(Filter::matches(between, FieldType::Number, &content, "2025-01-01"));
  }
  const FieldContent eleven = FieldContent::value(json::Value(std::int64_t{11}));
  EXPECT_FALSE(Filter::matches(between, FieldType::Number, &eleven, "2025-01-01"));
  const FieldContent one = FieldContent::value(json::Value(std::int64_t{1}));
  // The content is 1, which the full range from 1 to 10 accepts above, so the missing second bound
  // alone makes this fail. It is not taken as a range open at the top.
  EXPECT_FALSE(Filter::matches(Condition{"f", "between", json::Value(std::int64_t{1}), std::nullopt},
                               FieldType::Number, &one, "2025-01-01"));
}

TEST(Filter, TextConditionsFoldTrimAndNeedAText) {
  const FieldContent summer = FieldContent::value(json::Value(" l'été dernier "));
  const FieldContent blank = FieldContent::value(json::Value("   "));
  // Case and accents are folded on both sides: "ETE" and "été" both become "ete", which is found
  // in the middle of the text.
  EXPECT_TRUE(
      Filter::matches(Condition{"f", "contains", json::Value("ETE"), {}}, FieldType::Text, &summer, ""));
  // Content made of spaces alone counts as empty, as it is trimmed before the test.
  EXPECT_TRUE(Filter::matches(Condition{"f", "isEmpty", {}, {}}, FieldType::Text, &blank, ""));
  // A field with no content at all is still different from "x", so isNot holds on a null pointer
  // instead of failing for want of a text.
  EXPECT_TRUE(Filter::matches(Condition{"f", "isNot", json::Value("x"), {}}, FieldType::Text, nullptr, ""));
  // An empty search would ordinarily be found in any text, even an empty one. These three
  // operators must instead fail when the content is absent or blank, whatever is searched.
  for (const char* op : {"contains", "startsWith", "endsWith"}) {
    EXPECT_FALSE(Filter::matches(Condition{"f", op, {}, {}}, FieldType::Text, nullptr, "")) << op;
    EXPECT_FALSE(Filter::matches(Condition{"f", op, {}, {}}, FieldType::Text, &blank, "")) << op;
  }
  EXPECT_FALSE(Filter::matches(Condition{"f", "is", json::Value("x"), {}}, std::nullopt, &summer, ""));
}

TEST(Filter, SmartListsTakeCardsOfTheirFamiliesByAnyOrAll) {
  platform_text::KeyedMap<FieldType> types;
  // Types and contents are looked up by the same key, the field "n" that both conditions name.
  types.insert("n", FieldType::Number);
  platform_text::KeyedMap<FieldContent> contents;
  contents.insert("n", FieldContent::value(json::Value(std::int64_t{12})));
  const Condition big{"n", "gt", json::Value("9 "), {}};  // never holds here: the text is not a number
  // Holds for the content 12, so with big it gives one condition that holds and one that fails,
  // enough to tell Any from All.
  const Condition small{"n", "lt", json::Value(std::int64_t{20}), {}};

  auto list = model::lists::CardList::make("l", "L", model::lists::ListKind::Smart, std::nullopt,
                                           model::lists::ListMatch::Any, {}, 0);
  // With no conditions the list takes the card even under Any, where a bare search for one that
  // holds would find none.
  EXPECT_TRUE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
  list.conditions = {big, small};
  EXPECT_TRUE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
  // The same pair under All: small still holds, but big fails and now decides.
  list.match = model::lists::ListMatch::All;
  EXPECT_FALSE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
  list.conditions = {small};
  EXPECT_TRUE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
  // The family is a separate requirement: the condition still holds, but "fam" is not among the
  // list's families, so the card is refused.
  list.families = std::vector<std::string>{"other"};
  EXPECT_FALSE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
  // Lifts the family restriction first, so that the refusal below comes from the list's kind
  // alone.
  list.families.reset();
  list.kind = model::lists::ListKind::Simple;
  EXPECT_FALSE(Filter::matches(list, "fam", contents, types, "2025-01-01"));
}

TEST(Filter, OperatorsOfferedByType) {
  // Vectors compare in order, so these checks pin the sequence in which the operators are offered,
  // not just which ones.
  EXPECT_EQ(Filter::operators(FieldType::Url),
            (std::vector<std::string_view>{"contains", "startsWith", "endsWith", "is", "isNot", "isEmpty"}));
  EXPECT_EQ(Filter::operators(FieldType::Choice), (std::vector<std::string_view>{"is", "isNot"}));
  EXPECT_EQ(Filter::operators(FieldType::Stars),
            (std::vector<std::string_view>{"eq", "gt", "lt", "ge", "le", "between"}));
  EXPECT_TRUE(Filter::operators(std::nullopt).empty());
  // Every operator that takes no value is offered for some type, and the editor's labels follow the names.
  std::set<std::string_view> offered;
  // Walks the types by casting each index below kCount, which relies on the enumerators running
  // from 0 without gaps. The set merges operators shared by several types.
  for (std::size_t t = 0; t < FieldType::kCount; ++t) {
    for (const auto op : Filter::operators(FieldType(static_cast<FieldType::Value>(t)))) offered.insert(op);
  }
  for (const auto op : Filter::without_value()) EXPECT_TRUE(offered.contains(op)) << op;
  // An operator added to or taken from this list fails here until the number is brought up to
  // date.
  EXPECT_EQ(Filter::without_value().size(), 9u);
  EXPECT_EQ(Filter::label_key("onTime"), "filter.onTime");
}

}  // namespace
}  // namespace quillex::core_services
