#include "core/StaticGrowth.h"

#include <gtest/gtest.h>

using core::StaticGrowth;
using platform::Json;

// Levels 2–5 add one growth step each, 6–10 two, 11–15 three, …
TEST(StaticGrowth, StatAtLevelFollowsTheStepsOfFive) {
  const Json row = {{"att", 20}, {"lv_att", 10}, {"def", 5}, {"lv_def", 0.6}};
  struct Case {
    int lv;
    double att;
  } cases[] = {{1, 20},
               {5, 20 + 40},
               {6, 20 + 40 + 20},
               {7, 20 + 80},
               {10, 20 + 40 + 100},
               {11, 20 + 40 + 100 + 30},
               // levels 2–5 one step, then five levels each at 2 … 10 steps
               {50, 20 + 10 * (4 + 5 * (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10))}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(StaticGrowth::StatAt(row, "att", c.lv), c.att) << c.lv;
  EXPECT_NEAR(StaticGrowth::StatAt(row, "def", 6), 5 + 0.6 * 6, 1e-9) << "fractional growth";
  EXPECT_DOUBLE_EQ(StaticGrowth::StatAt(row, "life", 9), 0) << "a missing stat is 0";
}
