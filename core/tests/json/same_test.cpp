/*
 * Pins down when same treats two JSON values as equal and how field finds a member by key. Both
 * look past the byte spelling of text: a composed and a decomposed é match, while a difference in
 * case does not.
 */
#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace quillex::json {
namespace {

const char* const e_acute = "\xC3\xA9";          // U+00E9
const char* const e_combining = "e\xCC\x81";     // U+0065 U+0301
const char* const capital_e_acute = "\xC3\x89";  // U+00C9

}  // namespace

TEST(Same, ComparesByKindNumberAndCanonicalEquivalence) {
  struct Case {
    Value a, b;
    bool expected;
  };
  // 9007199254740993 is 2^53 + 1, which no double can hold; it rounds to 2^53 and so equals the
  // value beside it. Array order counts, and an object with an extra member differs.
  const Case cases[] = {
      {nullptr, nullptr, true},
      {nullptr, false, false},
      {true, true, true},
      {true, false, false},
      {1, 1.0, true},
      {std::uint64_t{1}, std::int64_t{1}, true},
      {0.0, -0.0, true},
      {1, 1.5, false},
      {std::uint64_t{9007199254740993}, 9007199254740992.0, true},  // compared as doubles
      {1, "1", false},
      {e_acute, e_combining, true},
      {e_acute, capital_e_acute, false},
      {array(), object(), false},
      {array({1, e_acute}), array({1.0, e_combining}), true},
      {array({1, 2}), array({2, 1}), false},
      {array({1}), array({1, 1}), false},
      {object({{"a", 1}}), object({{"a", 1}, {"b", 2}}), false},
      {object({{"a", 1}, {"b", 2}}), object({{"a", 1}}), false},
      {object({{"a", object({{"x", e_acute}})}}), object({{"a", object({{"x", e_combining}})}}), true},
      {object({{e_acute, 1}}), object({{e_combining, 1}}), true},
      {object({{e_acute, 1}}), object({{e_combining, 2}}), false},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(same(a, b), expected);
    // Swapping the sides must not change the answer, which matters when one object holds a member
    // the other lacks.
    EXPECT_EQ(same(b, a), expected);
  }
}

TEST(Field, FindsTheKeyOrACanonicallyEquivalentOne) {
  const Value o = object({{e_acute, 1}, {"plain", 2}});
  EXPECT_EQ(*field(o, "plain"), Value(2));
  EXPECT_EQ(*field(o, e_combining), Value(1));
  // The match also works with the decomposed spelling stored and the composed one asked for.
  EXPECT_EQ(*field(object({{e_combining, 3}}), e_acute), Value(3));
  EXPECT_EQ(field(o, capital_e_acute), nullptr);
  EXPECT_EQ(field(o, "Plain"), nullptr);
  EXPECT_EQ(field(object({{"a", 1}}), "b"), nullptr);
  // A value that is not an object gives a null pointer, just like an absent key.
  EXPECT_EQ(field(array({1}), "a"), nullptr);
}

}  // namespace quillex::json
