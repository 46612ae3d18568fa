/*
 * Pins the number parsers and writers to literal results, each test calling the functions directly
 * with no state shared between tests. The parsers return an optional that is empty when the text
 * is refused, so accepting tests look at the value and refusing tests ask only whether there is
 * one. The writers are compared as exact strings, or as a digit string with a power of ten. Where
 * a test walks a table, the failing entry is streamed into the message, because the line number
 * alone would not tell which one broke.
 */
#include "platform_text/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillex::platform_text {

TEST(ParseDouble, AcceptsTheDecimalForms) {
  // The values are compared exactly, without a tolerance, so a result one rounding step off fails.
  // Too small is not an error: 1e-400 lies below the smallest subnormal, about 4.9e-324, and reads
  // as 0.
  const std::pair<const char*, double> cases[] = {
      {"1", 1},
      {"-1.5", -1.5},
      {"+2", 2},
      {".5", 0.5},
      {"5.", 5},
      {"1e5", 1e5},
      {"1E+05", 1e5},
      {"007.25", 7.25},
      {"0.1", 0.1},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 4.9e-324},
      {"1e-400", 0},
      {"0.0000e99999", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& [text, expected] : cases) {
    const auto value = parse_double(text);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, expected) << text;
  }
}

TEST(ParseDouble, KeepsTheSignOfZeroAndUnderflow) {
  // -0.0 == 0.0 is true, so an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(*parse_double("-0")));
  EXPECT_TRUE(std::signbit(*parse_double("-1e-400")));
  EXPECT_FALSE(std::signbit(*parse_double("1e-400")));
}

TEST(ParseDouble, RefusesEverythingElse) {
  // Overflow is refused where underflow is not: 9e308 has a valid form but exceeds the largest
  // double, about 1.798e308.
  for (const char* text : {"",
                           "-",
                           "+",
                           ".",
                           ".e1",
                           "1e",
                           "1.5e+",
                           " 1",
                           "1 ",
                           "0x10",
                           "inf",
                           "nan",
                           "Infinity",
                           "1,5",
                           "1e999",
                           "-1e999",
                           "1e99999999999999999999",
                           "9e308",
                           "+-1",
                           "1..2",
                           "é1",
                           "1_000"}) {
    EXPECT_FALSE(parse_double(text).has_value()) << text;
  }
}

TEST(ParseI64, ReadsTheWholeRangeAndNothingBeyond) {
  EXPECT_EQ(parse_i64("007"), 7);
  EXPECT_EQ(parse_i64("+5"), 5);
  EXPECT_EQ(parse_i64("-0"), 0);
  // The magnitude 9223372036854775808 is one more than the largest int64, so reading the digits as
  // a positive int64 and negating afterwards would overflow here.
  EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_i64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parse_int("42"), 42);
  for (const char* text : {"", "-", "+", "+-5", "1.0", "9223372036854775808", "-9223372036854775809", "5 ",
                           "99999999999999999999999"}) {
    EXPECT_FALSE(parse_i64(text).has_value()) << text;
  }
}

TEST(ShortestDigits, GivesTheShortestRoundTrippingDigits) {
  // The exponent belongs to the first digit: 123.456 is 1.23456e2, hence "123456" and 2. Trailing
  // zeros go into the exponent (100 is "1" and 2), and the sign is not part of the digits.
  const struct {
    double value;
    const char* digits;
    std::int64_t exponent;
  } cases[] = {
      {0.1, "1", -1},  {123.456, "123456", 2},
      {1e21, "1", 21}, {5e-324, "5", -324},
      {0, "0", 0},     {-2.5, "25", 0},
      {100, "1", 2},   {1.7976931348623157e308, "17976931348623157", 308},
  };
  for (const auto& c : cases) {
    const auto result = shortest_digits(c.value);
    EXPECT_EQ(result.digits, c.digits) << c.value;
    EXPECT_EQ(result.exponent, c.exponent) << c.value;
  }
}

TEST(Padded, CountsTheSignInTheWidthAndNeverCuts) {
  EXPECT_EQ(padded(5, 3), "005");
  // The minus takes one of the three places, which leaves room for a single zero.
  EXPECT_EQ(padded(-5, 3), "-05");
  EXPECT_EQ(padded(-5, 0), "-5");
  EXPECT_EQ(padded(12345, 2), "12345");
  EXPECT_EQ(padded(0, 0), "0");
  // The smallest int64 has no positive counterpart, so its digits cannot be had by plain negation.
  EXPECT_EQ(padded(std::numeric_limits<std::int64_t>::min(), 1), "-9223372036854775808");
}

TEST(Decimal, WritesEveryIntegerTypeAcrossItsRange) {
  EXPECT_EQ(decimal(0), "0");
  EXPECT_EQ(decimal(-42), "-42");
  EXPECT_EQ(decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

}  // namespace quillex::platform_text
