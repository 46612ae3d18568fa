/*
 * Exercises a JSON value from construction through typed access, equality, lookup and change in
 * place. Access never converts between kinds and answers null or nullopt instead, while equality
 * compares numbers by what they denote, whatever kind stores them. Numbers that are not finite
 * stop the process on construction.
 */
#include "json/value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace quillex::json {

TEST(Value, HoldsEachKindWithItsAccessors) {
  EXPECT_TRUE(Value().is_null());
  EXPECT_TRUE(Value(nullptr).is_null());
  EXPECT_EQ(Value(true).as_bool(), true);
  // as_string gives a pointer, null for another kind. The conditional turns a failure into a
  // mismatch with "" instead of a null dereference.
  EXPECT_EQ(Value("x").as_string() ? *Value("x").as_string() : "", "x");
  EXPECT_EQ(Value(std::string_view("y")).kind(), Value::Kind::String);
  EXPECT_EQ(Value(3).as_number()->kind(), Number::Kind::Signed);
  EXPECT_EQ(Value(3u).as_number()->kind(), Number::Kind::Unsigned);
  EXPECT_EQ(Value(std::uint64_t{3}).as_number()->kind(), Number::Kind::Unsigned);
  EXPECT_EQ(Value(2.5).as_number()->kind(), Number::Kind::Double);
  EXPECT_EQ(Value(2.5).as_double(), 2.5);
  EXPECT_TRUE(array().is_array());
  EXPECT_TRUE(object().is_object());
  // Wrong-kind accessors answer nothing rather than converting.
  EXPECT_EQ(Value("1").as_double(), std::nullopt);
  EXPECT_EQ(Value(1).as_bool(), std::nullopt);
  EXPECT_EQ(Value(true).as_string(), nullptr);
  EXPECT_EQ(Value(1).find("a"), nullptr);
}

TEST(Value, WholeNumbersConvertOnlyWhenExact) {
  EXPECT_EQ(Value(7.0).as_i64(), 7);
  EXPECT_EQ(Value(7.5).as_i64(), std::nullopt);
  EXPECT_EQ(Value(-1).as_u64(), std::nullopt);
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).as_i64(), std::nullopt);
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).as_u64(),
            std::numeric_limits<std::uint64_t>::max());
  // 2^63 is one past the largest int64 but is what that maximum rounds to as a double, so a bound
  // check made in doubles must exclude it. -2^63 is exactly the minimum and converts.
  EXPECT_EQ(Value(9223372036854775808.0).as_i64(), std::nullopt);
  EXPECT_EQ(Value(-9223372036854775808.0).as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Value(18446744073709551616.0).as_u64(), std::nullopt);
}

TEST(Value, NumbersAreEqualWhenTheyDenoteTheSameNumber) {
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value(1u), Value(1));
  EXPECT_EQ(Value(0.0), Value(-0.0));
  // Casting -1 to unsigned would give this very maximum, so a mixed comparison has to look at the
  // sign first.
  EXPECT_NE(Value(-1), Value(std::numeric_limits<std::uint64_t>::max()));
  // 2^53 + 1 has no double; the nearest double is another number.
  EXPECT_NE(Value(std::int64_t{9007199254740993}), Value(9007199254740992.0));
  EXPECT_NE(Value(1), Value(1.5));
  EXPECT_NE(Value(1), Value("1"));
  EXPECT_NE(Value(nullptr), Value(false));
}

TEST(Value, ObjectsKeepOneValuePerKeyInByteOrder) {
  // "b" is given twice and the first value stays: the lookup below finds 1, not 2.
  const Value v = object({{"b", 1}, {"a", array({true, nullptr, "x"})}, {"b", 2}, {"\xC3\xA9", 3}});
  const auto& members = *v.as_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members.begin()->first, "a");
  EXPECT_EQ(std::prev(members.end())->first, "\xC3\xA9");  // bytes above 0x7F come after ASCII
  EXPECT_EQ(*v.find(std::string_view("b")), Value(1));
  EXPECT_EQ(v.find("c"), nullptr);
  // Equality reaches into members and ignores the number kind there too: 1.0 matches 1 and 3u
  // matches 3.
  EXPECT_EQ(v, object({{"a", array({true, nullptr, "x"})}, {"b", 1.0}, {"\xC3\xA9", 3u}}));
  EXPECT_NE(v, object({{"a", array({true, nullptr})}, {"b", 1}, {"\xC3\xA9", 3}}));
}

TEST(Value, CanBeChangedInPlaceAndShared) {
  Value v = object();
  v.as_object()->insert_or_assign("n", 1);
  EXPECT_EQ(v.find("n")->as_i64(), 1);
  *v.find("n") = "text";
  const auto shared = std::make_shared<const Value>(std::move(v));
  EXPECT_EQ(*shared->find("n")->as_string(), "text");
}

// The expected text is a regular expression matched against the dying process's stderr, hence the
// escaped parentheses.
TEST(ValueDeathTest, RefusesANumberThatIsNotFinite) {
  EXPECT_DEATH(Value{std::numeric_limits<double>::infinity()},
               "Infinity is not finite: no JSON holds it \\(docs/sync.md §3\\)");
  EXPECT_DEATH(Value{std::numeric_limits<double>::quiet_NaN()}, "NaN is not finite");
}

TEST(Value, TextAtCopiesOnlyATextMember) {
  const Value v = object({{"a", "x"}, {"n", 1}, {"z", nullptr}});
  EXPECT_EQ(text_at(v, "a"), "x");
  EXPECT_EQ(text_at(*v.as_object(), "a"), "x");
  EXPECT_EQ(text_at(v, "n"), std::nullopt);
  EXPECT_EQ(text_at(v, "z"), std::nullopt);
  EXPECT_EQ(text_at(v, "missing"), std::nullopt);
  // The value is itself the text "a", not an object with such a member, so there is nothing to
  // copy.
  EXPECT_EQ(text_at(Value("a"), "a"), std::nullopt);
}

}  // namespace quillex::json
