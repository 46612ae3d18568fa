/*
 * Pins the conversions between a count of milliseconds since 1970, its UTC text and the civil
 * calendar. text writes any 64-bit count, while milliseconds reads back only the one exact
 * spelling of years -9999 to 9999, so the two are inverses within that range alone. Beneath them
 * days_from_civil and civil_from_days convert whole days, and they are checked up to the ends of
 * the 64-bit range. PartialDate is tested here as well because its day text follows the same form.
 */
#include "instant/instant.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "connectors/record.hpp"

namespace quillex::instant {

TEST(InstantText, WritesTheCountAroundTheEpoch) {
  EXPECT_EQ(instant::text(0), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch belongs to the previous day, so the split into days and time
  // has to round down, not towards zero.
  EXPECT_EQ(instant::text(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(instant::text(1'714'559'430'123), "2024-05-01T10:30:30.123Z");
  EXPECT_EQ(instant::text(951'782'400'000), "2000-02-29T00:00:00.000Z");
}

TEST(InstantText, WritesYearsBeyondFourDigitsAndBelowZero) {
  // The year 0000 exists in this calendar, and the year before it is -0001.
  EXPECT_EQ(instant::text(*instant::milliseconds("0000-01-01T00:00:00.000Z") - 1),
            "-0001-12-31T23:59:59.999Z");
  EXPECT_EQ(instant::text(253'402'300'800'000), "10000-01-01T00:00:00.000Z");
  // A five-digit year can be written but not read back.
  EXPECT_FALSE(instant::milliseconds("10000-01-01T00:00:00.000Z").has_value());
  // Every count has a text, even at the ends of the 64-bit range.
  EXPECT_EQ(instant::text(std::numeric_limits<std::int64_t>::max()), "292278994-08-17T07:12:55.807Z");
  // The smallest count has no positive counterpart in 64 bits, so it cannot be handled by negating
  // it first.
  EXPECT_EQ(instant::text(std::numeric_limits<std::int64_t>::min()), "-292275055-05-16T16:47:04.192Z");
}

TEST(InstantMilliseconds, ReadsBackEveryTextOfTheYearsMinus9999To9999) {
  const std::int64_t first = *instant::milliseconds("-9999-01-01T00:00:00.000Z");
  const std::int64_t last = *instant::milliseconds("9999-12-31T23:59:59.999Z");
  EXPECT_EQ(instant::text(first), "-9999-01-01T00:00:00.000Z");
  EXPECT_EQ(instant::text(last), "9999-12-31T23:59:59.999Z");
  // A step that is prime to days, hours and seconds visits every kind of day and time of the range.
  const std::int64_t step = 1'234'567'891;
  int checked = 0;
  for (std::int64_t ms = first; ms <= last; ms += step) {
    const std::string text = instant::text(ms);
    ASSERT_EQ(instant::milliseconds(text), ms) << text;
    ++checked;
  }
  // The range is about 6.31e14 ms, which the step of some 14.3 days cuts into roughly 511,000
  // probes; the floor shows that the loop really crossed it.
  EXPECT_GT(checked, 500'000);
  // One millisecond outside either end still has a text, but that text is refused.
  EXPECT_FALSE(instant::milliseconds(instant::text(first - 1)).has_value());
  EXPECT_FALSE(instant::milliseconds(instant::text(last + 1)).has_value());
}

TEST(InstantMilliseconds, AcceptsRealDays) {
  EXPECT_EQ(instant::milliseconds("2024-02-29T12:00:00.000Z"), 1'709'208'000'000);
  EXPECT_EQ(instant::milliseconds("0000-01-01T00:00:00.000Z"), -62'167'219'200'000);
  EXPECT_EQ(instant::milliseconds("-0001-12-31T23:59:59.999Z"), -62'167'219'200'001);
  EXPECT_EQ(instant::milliseconds("1969-12-31T23:59:59.999Z"), -1);
}

TEST(InstantMilliseconds, RefusesEveryOtherText) {
  // The year -0000 is refused because it would be a second spelling of 0000. The signs and blanks
  // in place of digits catch a number reader that is more lenient than the format.
  for (const char* text : {
           "",
           "-",
           "2024-02-30T00:00:00.000Z",
           "2023-02-29T00:00:00.000Z",
           "2024-04-31T00:00:00.000Z",
           "2024-01-01T24:00:00.000Z",
           "2024-01-01T00:60:00.000Z",
           "2024-01-01T00:00:60.000Z",
           "2024-00-01T00:00:00.000Z",
           "2024-13-01T00:00:00.000Z",
           "2024-01-00T00:00:00.000Z",
           "2024-01-01t00:00:00.000Z",
           "2024-01-01T00:00:00.000z",
           "-0000-01-01T00:00:00.000Z",
           "2024-01-01T00:00:00Z",
           "2024-1-01T00:00:00.000Z",
           "+024-01-01T00:00:00.000Z",
           "2024-01-01T00:00:00.000Z ",
           " 2024-01-01T00:00:00.000Z",
           "2024-01-01T00:00:00,000Z",
           "2024-01-01 00:00:00.000Z",
           "--2024-01-01T00:00:00.000Z",
           "2024-01-01T00:00:00.00+Z",
           "2024-01-01T0 :00:00.000Z",
           "2024-01-01T00:00:00.000+00:00",
       }) {
    EXPECT_FALSE(instant::milliseconds(text).has_value()) << text;
  }
}

TEST(InstantOfContract, ReadsSecondPrecisionInstants) {
  EXPECT_EQ(instant::of_contract("2024-05-01T10:20:30Z"), instant::milliseconds("2024-05-01T10:20:30.000Z"));
  // Milliseconds and a negative year are refused here, although instant::milliseconds accepts
  // both.
  for (const char* text : {"2024-05-01T10:20:30X", "2024-05-01T10:20:30.000Z", "2024-05-01T10:20:3Z",
                           "2024-02-30T10:20:30Z", "-2024-05-01T10:20:30Z", ""}) {
    EXPECT_FALSE(instant::of_contract(text).has_value()) << text;
  }
}

TEST(InstantNow, IsAnInstantTextOfThePresent) {
  const std::string before = instant::now();
  const auto ms = instant::milliseconds(before);
  ASSERT_TRUE(ms.has_value()) << before;
  EXPECT_GT(*ms, *instant::milliseconds("2024-01-01T00:00:00.000Z"));
  // Texts with four-digit years sort in time order, as their fields have fixed widths and run from
  // the largest unit to the smallest. Both calls may fall within one millisecond, so equality is
  // allowed.
  EXPECT_LE(before, instant::now());
}

TEST(InstantCivil, CountsDaysBothWays) {
  // Days count from 1970-01-01 as 0. For 2000-03-01 that is 30 * 365 = 10950, plus 7 leap days
  // from 1972 to 1996, plus 60 days for January and February 2000: 11017.
  const struct {
    std::int64_t year, month, day, days;
  } cases[] = {
      {1970, 1, 1, 0},        {1969, 12, 31, -1},      {2000, 3, 1, 11017},
      {2024, 2, 29, 19782},   {0, 1, 1, -719528},      {-1, 12, 31, -719529},
      {1600, 2, 29, -135081}, {-4800, 3, 1, -2472632}, {9999, 12, 31, 2932896},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instant::days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(instant::civil_from_days(c.days), (instant::Civil{c.year, c.month, c.day})) << c.days;
  }
  // Covers about 2,738 years on either side of 1970.
  for (std::int64_t days = -1'000'000; days <= 1'000'000; days += 7) {
    const auto civil = instant::civil_from_days(days);
    ASSERT_EQ(instant::days_from_civil(civil.year, civil.month, civil.day), days);
  }
}

TEST(InstantCivil, NeverOverflowsOnFarDates) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // A date whose day count does not fit in 64 bits gives the nearest limit instead of wrapping.
  EXPECT_EQ(instant::days_from_civil(max, 12, 31), max);
  EXPECT_EQ(instant::days_from_civil(min, 1, 1), min);
  EXPECT_EQ(instant::days_from_civil(2024, max, 1), max);
  // 2024-01-01 is day 19723 and days of the month count from 1, so the sum is 19723 + min - 1.
  // That still fits, so it must be exact and not clamped.
  EXPECT_EQ(instant::days_from_civil(2024, 1, min), min + 19722);
  // The year -1000 starts before 1970, so its negative day count pushes the sum below the minimum,
  // and the result is clamped.
  EXPECT_EQ(instant::days_from_civil(-1000, 1, min), min);
  // Far but in range: the wide path agrees with the exact count.
  const std::int64_t far = 5'000'000'000'000'000;
  const auto civil = instant::civil_from_days(instant::days_from_civil(far, 3, 1));
  EXPECT_EQ(civil, (instant::Civil{far, 3, 1}));
  // The largest count of days, about 9.22e18, divided by 365.2425 days a year gives some 2.5e16
  // years, so the year fits easily.
  EXPECT_EQ(instant::civil_from_days(max), (instant::Civil{25'252'734'927'768'524, 7, 27}));
  EXPECT_EQ(instant::civil_from_days(min), (instant::Civil{-25'252'734'927'764'585, 6, 7}));
}

TEST(InstantDayText, WritesTheDatePart) {
  EXPECT_EQ(instant::day_text(2024, 5, 1), "2024-05-01");
  EXPECT_EQ(instant::day_text(7, 12, 9), "0007-12-09");
  // The sign stands before the four padded digits and takes none of their places.
  EXPECT_EQ(instant::day_text(-44, 3, 15), "-0044-03-15");
  EXPECT_EQ(instant::day_text(12345, 1, 1), "12345-01-01");
}

TEST(PartialDate, HasADayTextOnlyForAKnownRealDay) {
  using quillex::connectors::record::PartialDate;
  EXPECT_EQ((PartialDate{2024, 5, 1}.day_text()), "2024-05-01");
  EXPECT_EQ((PartialDate{987, 2, 3}.day_text()), "0987-02-03");
  EXPECT_EQ((PartialDate{2024, 2, 29}.day_text()), "2024-02-29");
  EXPECT_FALSE((PartialDate{2024, 2, std::nullopt}.day_text()).has_value());
  EXPECT_FALSE((PartialDate{2024, std::nullopt, 3}.day_text()).has_value());
  EXPECT_FALSE((PartialDate{2024, 2, 30}.day_text()).has_value());
  EXPECT_FALSE((PartialDate{2024, 13, 1}.day_text()).has_value());
  // A five-digit year has no day text here, although instant::day_text writes one.
  EXPECT_FALSE((PartialDate{12024, 1, 1}.day_text()).has_value());
}

}  // namespace quillex::instant
