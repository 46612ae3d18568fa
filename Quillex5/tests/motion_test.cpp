// The shared motion on virtual time: an ease-out that is fast first and lands exactly at its end, a value
// that turns back from where it is drawn, and calm landing at once.
#include "Quillex5/model/motion.hpp"

#include <gtest/gtest.h>

#include "Quillex5/model/testing/manual_scheduler.hpp"

namespace quillex::app {
namespace {

TEST(Motion, AnEaseOutIsFastFirstAndLandsExactlyAtItsEnd) {
  const EaseOut ease{0.12};
  EXPECT_EQ(ease.progress(0), 0);
  EXPECT_DOUBLE_EQ(ease.progress(60), 0.875);
  EXPECT_EQ(ease.progress(120), 1);
  EXPECT_EQ(ease.progress(-5), 1) << "a start not yet come";
  EXPECT_EQ(settle(Curve{ease}), 120);
  EXPECT_EQ(progress(Curve{Spring{0.25, 0.85}}, 0), 0);
}

TEST(Motion, AValueTurnsBackFromWhereItIsAndCalmLandsAtOnce) {
  ManualScheduler clock;
  MovingValue level;
  level.go(1, clock.now(), EaseOut{0.12}, false);
  clock.advance(Milliseconds(60));
  EXPECT_DOUBLE_EQ(level.at(clock.now()), 0.875);
  level.go(0, clock.now(), EaseOut{0.12}, false);
  EXPECT_DOUBLE_EQ(level.at(clock.now()), 0.875);
  EXPECT_TRUE(level.moving(clock.now()));
  clock.advance(Milliseconds(120));
  EXPECT_EQ(level.at(clock.now()), 0);
  EXPECT_FALSE(level.moving(clock.now()));
  level.go(1, clock.now(), Spring{0.25, 0.85}, true);
  EXPECT_EQ(level.at(clock.now()), 1);
  EXPECT_FALSE(level.moving(clock.now()));
}

}  // namespace
}  // namespace quillex::app
