/*
 * Checks both kinds of Zone, one with a fixed offset in seconds and one that follows the system's
 * time zone. Each is asked for the offset at a Unix second, the local day of an instant text, and
 * the instant in milliseconds of a local date and time. Tests that depend on a particular system
 * zone run in the SystemZone fixture and call use() before they ask Zone::system().
 */
#include "instant/zone.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <limits>

#include "instant/instant.hpp"
#include "support/system_zone.hpp"

using quillex::zone::Zone;
namespace instant = quillex::instant;

namespace {

using quillex::testing::SystemZone;

// Meant for valid instants only: value() has no fallback for a text that does not parse.
std::int64_t ms(const char* text) { return instant::milliseconds(text).value(); }

// A POSIX rule: UTC+1 in winter and UTC+2 from the last Sunday of March at 02:00 to the last
// Sunday of October at 03:00. Spelled out this way, it needs no zone file on the machine.
constexpr const char* kParisRules = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

TEST(FixedZone, ReadsAndWritesLocalTimesByItsOffset) {
  const Zone plus_two = Zone::fixed(7200);
  // 22:30 UTC plus two hours is 00:30 on the next day.
  EXPECT_EQ(plus_two.day_of_instant("2024-05-01T22:30:00.000Z"), "2024-05-02");
  EXPECT_EQ(plus_two.instant_ms(2024, 5, 2, 0, 30, 0), ms("2024-05-01T22:30:00.000Z"));
  EXPECT_EQ(plus_two.offset(0), 7200);

  const Zone minus_five = Zone::fixed(-5 * 3600);
  EXPECT_EQ(minus_five.day_of_instant("2024-05-01T03:00:00.000Z"), "2024-04-30");
  EXPECT_EQ(minus_five.instant_ms(2024, 4, 30, 22, 0, 0), ms("2024-05-01T03:00:00.000Z"));

  // Before 1970 and before year 0 the day still rounds down.
  EXPECT_EQ(Zone::fixed(0).day_of_instant("1969-12-31T23:59:59.999Z"), "1969-12-31");
  EXPECT_EQ(Zone::fixed(0).day_of_instant("-0001-12-31T23:59:59.999Z"), "-0001-12-31");
  // Year 0000 exists and follows -0001, so one hour added to 23:00 on the last day of -0001 lands
  // on 0000-01-01.
  EXPECT_EQ(Zone::fixed(3600).day_of_instant("-0001-12-31T23:00:00.000Z"), "0000-01-01");
}

TEST(FixedZone, RefusesTextsThatAreNotInstantsAndNeverOverflows) {
  EXPECT_FALSE(Zone::fixed(0).day_of_instant("2024-05-01").has_value());
  EXPECT_FALSE(Zone::system().day_of_instant("2024-02-30T00:00:00.000Z").has_value());
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Results out of range stop at the ends of int64: taking away the greatest offset gives min, and
  // the greatest year gives max.
  EXPECT_EQ(Zone::fixed(max).instant_ms(2024, 1, 1, 0, 0, 0), min);
  EXPECT_EQ(Zone::fixed(0).instant_ms(max, 12, 31, max, max, max), max);
  // With extreme offsets the test asks only that some day comes back, not which one.
  EXPECT_TRUE(Zone::fixed(max).day_of_instant("2024-01-01T00:00:00.000Z").has_value());
  EXPECT_TRUE(Zone::fixed(min).day_of_instant("-9999-01-01T00:00:00.000Z").has_value());
}

TEST_F(SystemZone, FollowsTheSystemsOffsetThroughTheYear) {
  use(kParisRules);
  const Zone zone = Zone::system();
  // offset() takes seconds while ms() gives milliseconds, hence the division by 1000.
  EXPECT_EQ(zone.offset(ms("2024-01-15T12:00:00.000Z") / 1000), 3600);
  EXPECT_EQ(zone.offset(ms("2024-07-15T12:00:00.000Z") / 1000), 7200);
  EXPECT_EQ(zone.day_of_instant("2024-05-01T22:30:00.000Z"), "2024-05-02");
  EXPECT_EQ(zone.day_of_instant("2024-01-01T22:30:00.000Z"), "2024-01-01");
  EXPECT_EQ(zone.day_of_instant("2024-01-01T23:30:00.000Z"), "2024-01-02");
  EXPECT_EQ(zone.instant_ms(2024, 7, 1, 12, 0, 0), ms("2024-07-01T10:00:00.000Z"));
  EXPECT_EQ(zone.instant_ms(2024, 12, 1, 12, 0, 0), ms("2024-12-01T11:00:00.000Z"));
}

TEST_F(SystemZone, SettlesTimesInAGapOrARepeatedHour) {
  use(kParisRules);
  // Both cases below settle on the winter offset of one hour, so 02:30 local becomes 01:30Z each
  // time; the summer offset would give 00:30Z.
  const Zone zone = Zone::system();
  // 02:30 does not exist on 31 March 2024: it is read with the offset before the change.
  EXPECT_EQ(zone.instant_ms(2024, 3, 31, 2, 30, 0), ms("2024-03-31T01:30:00.000Z"));
  // 02:30 happens twice on 27 October 2024: the second one is taken.
  EXPECT_EQ(zone.instant_ms(2024, 10, 27, 2, 30, 0), ms("2024-10-27T01:30:00.000Z"));
}

TEST_F(SystemZone, CountsAFailedConversionAsUtc) {
  use(kParisRules);
  const Zone zone = Zone::system();
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(zone.offset(max), 0);
  EXPECT_EQ(zone.offset(std::numeric_limits<std::int64_t>::min()), 0);
  EXPECT_EQ(zone.offset(100'000'000'000'000'000), 0);  // a year beyond the C library's range
  EXPECT_EQ(zone.instant_ms(max, 1, 1, 0, 0, 0), max);
}

TEST_F(SystemZone, ReadsNamedZonesOfTheSystem) {
  use("UTC");
  EXPECT_EQ(Zone::system().offset(1'700'000'000), 0);
  EXPECT_EQ(Zone::system().day_of_instant("2024-05-01T23:59:59.999Z"), "2024-05-01");
  use("Asia/Kolkata");
  // 19800 seconds are 5 h 30 min, so local midnight falls at 18:30Z and the two instants below,
  // one millisecond apart, lie on different days.
  EXPECT_EQ(Zone::system().offset(1'700'000'000), 19800);
  EXPECT_EQ(Zone::system().day_of_instant("2024-05-01T18:29:59.999Z"), "2024-05-01");
  EXPECT_EQ(Zone::system().day_of_instant("2024-05-01T18:30:00.000Z"), "2024-05-02");
}
